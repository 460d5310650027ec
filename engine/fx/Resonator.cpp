#include "engine/fx/Resonator.h"

#include "engine/fx/Biquad.h"
#include "engine/fx/DelayTap.h"
#include "engine/fx/FxMath.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
float clampParam(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }

// The longest comb a line can hold, leaving room for the interpolated read.
float longestDelay(const DelayLine& line) { return std::max(2.0f, float(line.size() - 6)); }
} // namespace

void Resonator::prepare(float rate)
{
    rate = float(safeSampleRate(rate));
    const float previousRate = sampleRate;
    sampleRate = rate;
    for (auto& line : lines)
        line.resize(int(0.1f * rate) + 4);
    // A rate change keeps each tuned comb at the same pitch, and inside its new line.
    const float ratio = previousRate > 0.0f ? rate / previousRate : 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kCombs; ++k)
        {
            float& d = delay[c][k];
            d = (d > 0.0f && std::isfinite(d * ratio)) ? std::min(std::max(d * ratio, 2.0f), combLimit(c * kCombs + k)) : 0.0f;
        }
}

void Resonator::reset()
{
    for (auto& line : lines)
        line.clear();
}

float Resonator::combLimit(int line) const { return longestDelay(lines[line]); }

void Resonator::retune(const FxContext& ctx, float multiplier, float spreadRatio)
{
    const int held = std::min(ctx.noteCount, kNoteStackSize);
    for (int k = 0; k < kCombs; ++k)
    {
        const int note = ctx.notes[k % held];
        const float f = 440.0f * std::pow(2.0f, float(note - 69) / 12.0f) * multiplier;
        const float target[2] = {std::min(std::max(sampleRate / f, 2.0f), combLimit(k)),
                                 std::min(std::max(sampleRate / (f * spreadRatio), 2.0f), combLimit(kCombs + k))};
        for (int c = 0; c < 2; ++c)
        {
            float& d = delay[c][k];
            if (!(d > 0.0f))
                d = target[c];
            else
                d += (target[c] - d) * 0.25f;
        }
    }
}

void Resonator::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (lines[0].size() == 0)
        return;  // not prepared: pass the input unchanged
    const int octave = int(clampParam(ctx.param(fxp::resOctave), 0.0f, 2.0f));
    const float multiplier = octave == 0 ? 0.5f : (octave == 1 ? 1.0f : 2.0f);
    const float g = 0.85f + 0.149f * clampParam(ctx.param(fxp::resDecay), 0.0f, 1.0f);
    const float d = 0.15f + 0.84f * clampParam(ctx.param(fxp::resBright), 0.0f, 1.0f);
    const float spreadRatio = std::pow(2.0f, clampParam(ctx.param(fxp::resSpread), 0.0f, 1.0f) * 15.0f / 1200.0f);
    const float mix = clampParam(ctx.param(fxp::resMix), 0.0f, 1.0f);

    const int heard = ctx.noteCount < 1 ? kCombs : std::min(ctx.noteCount, kCombs);
    if (ctx.noteCount >= 1 && ctx.notes != nullptr)
        retune(ctx, multiplier, spreadRatio);

    const float excite = (1.0f - g) * 2.5f;
    const float inverseHeard = 1.0f / float(heard);
    float wet[kFxChunk];
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        for (int start = 0; start < count; start += kFxChunk)
        {
            const int n = std::min(kFxChunk, count - start);
            std::fill(wet, wet + n, 0.0f);
            // The combs do not feed each other, so each runs through the chunk on its own.
            for (int k = 0; k < kCombs; ++k)
                runComb(c, k, x + start, n, excite, g, d, k < heard ? wet : nullptr);
            for (int i = 0; i < n; ++i)
                x[start + i] += (wet[i] * inverseHeard - x[start + i]) * mix;
        }
    }
}

void Resonator::runComb(int c, int k, const float* x, int n, float excite, float g, float d, float* heardSum)
{
    const float D = delay[c][k];
    if (!(D > 0.0f))
        return;  // an untuned comb stays silent and untouched
    DelayLine& line = lines[c * kCombs + k];
    DelayTap tap(line, D);
    float m = damp[c][k];
    for (int i = 0; i < n; ++i)
    {
        const float y = tap.read();
        m = flushTiny(m + (y - m) * d);
        tap.push(flushTiny(fastTanh(excite * x[i] + g * m)));
        if (heardSum != nullptr)
            heardSum[i] += y;
    }
    damp[c][k] = m;
    tap.close(line);
}
} // namespace tx
