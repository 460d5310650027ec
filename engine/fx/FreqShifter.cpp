#include "engine/fx/FreqShifter.h"

#include "engine/fx/FxMath.h"

#include <cmath>

namespace tx
{
namespace
{
// Two allpass chains whose phase responses differ by 90 degrees over the audio band
// (once chain A is delayed by one sample). Each second-order section is
// (a^2 - z^-2) / (1 - a^2 z^-2): with the coefficient itself in place of its square the
// difference strays up to 13 degrees from 90 above 1 kHz and the image returns at -20 dB.
constexpr float kA[FreqShifter::kSections] = {0.6923878f, 0.93606544f, 0.9882295f, 0.99874884f};
constexpr float kB[FreqShifter::kSections] = {0.40219212f, 0.8561711f, 0.97229093f, 0.9952885f};
constexpr float kChainA[FreqShifter::kSections] = {kA[0] * kA[0], kA[1] * kA[1], kA[2] * kA[2], kA[3] * kA[3]};
constexpr float kChainB[FreqShifter::kSections] = {kB[0] * kB[0], kB[1] * kB[1], kB[2] * kB[2], kB[3] * kB[3]};

// Four second-order allpass sections y[n] = c (x[n] + y[n-2]) - x[n-2] in series.
inline float runChain(float* m, const float* coefficients, float x)
{
    for (int k = 0; k < FreqShifter::kSections; ++k)
    {
        float* s = m + 4 * k;  // x1, x2, y1, y2
        const float y = coefficients[k] * (x + s[3]) - s[1];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        x = y;
    }
    return x;
}
} // namespace

void FreqShifter::prepare(float rate) { sampleRate = rate; }

void FreqShifter::reset() {}

void FreqShifter::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float shift = ctx.params[fxp::fshShift];
    const float fb = ctx.params[fxp::fshFeedback];
    const float mix = ctx.params[fxp::fshMix];
    const float step = shift / sampleRate;
    const float* table = sineTable();
    float* io[2] = {left, right};
    // Working copies: the outputs are floats too, so members would be reloaded after
    // every store.
    float ma[2][4 * kSections], mb[2][4 * kSections];
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 4 * kSections; ++k)
        {
            ma[j][k] = chainA[j][k];
            mb[j][k] = chainB[j][k];
        }
    float prev[2] = {prevA[0], prevA[1]};
    float fbk[2] = {feedback[0], feedback[1]};
    // Without feedback no sample waits for the saturated output of the one before, so
    // the samples overlap; only the last output is saturated, for the next run's
    // feedback. (The input then passes without adding a zero, which could only turn an
    // input of -0 into +0.)
    const bool feeding = fb != 0.0f;
    float ph = phase;
    for (int i = 0; i < count; ++i)
    {
        ph = wrapPhase(ph + step);  // either direction of shift
        const float c = cosCycles(table, ph);
        const float s = sinCycles(table, ph);
        for (int j = 0; j < 2; ++j)
        {
            const float x = io[j][i];
            const float v = feeding ? x + fb * fbk[j] : x;
            const float a = runChain(ma[j], kChainA, v);
            const float b = runChain(mb[j], kChainB, v);
            const float out = b * s + prev[j] * c;
            prev[j] = a;
            if (feeding || i == count - 1)
                fbk[j] = fastTanh(out);
            io[j][i] = x + (out - x) * mix;
        }
    }
    phase = ph;
    for (int j = 0; j < 2; ++j)
    {
        prevA[j] = flushTiny(prev[j]);
        feedback[j] = flushTiny(fbk[j]);
        for (int k = 0; k < 4 * kSections; ++k)
        {
            chainA[j][k] = flushTiny(ma[j][k]);
            chainB[j][k] = flushTiny(mb[j][k]);
        }
    }
}
} // namespace tx
