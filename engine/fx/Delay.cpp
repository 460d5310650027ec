/*
 * Runs a two-line echo in place on a stereo block. Each call turns the parameters into one target
 * length and a set of filter steps; then every sample reads both taps, filters and saturates them
 * into feedback, and writes input plus feedback to the lines. The glide position and filter
 * memories carry over between calls, so blocks join without a jump.
 */
#include "engine/fx/Delay.h"

#include "engine/fx/Biquad.h"
#include "engine/fx/FxMath.h"
#include "params/MusicalTables.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
// Any non-finite value, even plus infinity, becomes lo.
float clampParam(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }
} // namespace

void Delay::prepare(float rate)
{
    sampleRate = float(safeSampleRate(rate));
    for (auto& line : lines)
        line.resize(int(2.6f * sampleRate) + 4);
    reset();
}

void Delay::reset()
{
    for (auto& line : lines)
        line.clear();
    smoothed = 0.0f;
}

float Delay::targetSamples(const FxContext& ctx) const
{
    float seconds;
    if (ctx.param(fxp::dlySync) > 0.5f)
    {
        const int division = int(clampParam(ctx.param(fxp::dlyDiv), -1.0f, 99.0f));
        // A tempo below 20 (or not a number) counts as 20.
        const float bpm = std::isfinite(ctx.bpm) ? std::max(20.0f, ctx.bpm) : 20.0f;
        // A bar counts as four beats: at 120 bpm it lasts 2 s, so a quarter bar gives 0.5 s.
        seconds = delayDivisionBars(division) * 60.0f / bpm * 4.0f;
    }
    else
        seconds = clampParam(ctx.param(fxp::dlyTime), 0.0f, 1.0e6f) / 1000.0f;
    const float longest = std::max(1.0f, float(lines[0].size() - 6));
    // Taps are read before the write, so a delay under 1 sample would blend in the oldest sample,
    // still sitting at the write index.
    return clampParam(sampleRate * seconds, 1.0f, longest);
}

void Delay::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (lines[0].size() == 0 || lines[1].size() == 0)
        return;  // not prepared: pass the input unchanged
    const float target = targetSamples(ctx);
    const float fb = clampParam(ctx.param(fxp::dlyFeedback), 0.0f, 0.95f);
    const bool pingPong = ctx.param(fxp::dlyPingpong) > 0.5f;
    const float tone = clampParam(ctx.param(fxp::dlyTone), 1.0f, 1.0e6f);
    const float mix = clampParam(ctx.param(fxp::dlyMix), 0.0f, 1.0f);
    // The negated test also catches a NaN, which would otherwise stay in the glide for good.
    if (!(smoothed > 0.0f && smoothed <= float(lines[0].size())))
        smoothed = target;

    const float toneStep = 1.0f - std::exp(-kTwoPi * tone / sampleRate);
    const float highStep = 1.0f - std::exp(-kTwoPi * 90.0f / sampleRate);
    const float glideStep = 1.0f - std::exp(-1.0f / (0.08f * sampleRate));

    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        smoothed += (target - smoothed) * glideStep;
        const float tap[2] = {lines[0].readBack(smoothed), lines[1].readBack(smoothed)};
        float back[2];
        for (int c = 0; c < 2; ++c)
        {
            lowPass[c] = flushTiny(lowPass[c] + (tap[c] - lowPass[c]) * toneStep);
            highPass[c] = flushTiny(highPass[c] + (lowPass[c] - highPass[c]) * highStep);
            back[c] = flushTiny(fastTanh((lowPass[c] - highPass[c]) * fb));
        }
        if (pingPong)
        {
            // The echo starts on the left and crosses sides on every repeat.
            lines[0].write(0.5f * (L + R) + back[1]);
            // With a 0.5 s delay, a click sounds left at 0.5 s, right at 1 s, left at 1.5 s.
            lines[1].write(back[0]);
        }
        else
        {
            lines[0].write(L + back[0]);
            lines[1].write(R + back[1]);
        }
        left[i] = L + (tap[0] - L) * mix;
        right[i] = R + (tap[1] - R) * mix;
    }
}
} // namespace tx
