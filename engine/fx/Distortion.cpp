#include "engine/fx/Distortion.h"

#include "engine/fx/FxMath.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
constexpr float kHalfPi = 1.57079632679489661923f;
// Time over which the dry signal moves between plain and aligned when the wet path
// starts or stops delaying (mix leaving or reaching 0, or the crusher mode).
constexpr float kAlignRampSeconds = 0.005f;

// The base-rate response of zero-stuffing, the up filter and the down filter taken at
// the output phase: y[n] = sum_j 2 (h*h)[2j + 1] x[n - j], j = 0..45.
void designAlignedDry(HalfbandFir& dry, const HalfbandFir& halfband)
{
    constexpr int n = HalfbandFir::kTaps;
    float taps[n] = {};  // by age of the input: taps[j] weighs x[n - j]
    for (int j = 0; j < n - 1; ++j)
    {
        const int t = 2 * j + 1;
        float g = 0.0f;
        for (int k = std::max(0, t - (n - 1)); k <= std::min(n - 1, t); ++k)
            g += halfband.taps[k] * halfband.taps[t - k];
        taps[j] = 2.0f * g;
    }
    // HalfbandFir weighs its history oldest first: entry k holds x[n - 46 + k].
    for (int k = 0; k < n; ++k)
        dry.taps[k] = taps[n - 1 - k];
    dry.clear();
}

inline float shape(int mode, float u, float gain, float comp, float fold)
{
    switch (mode)
    {
    case Distortion::kHard: return std::min(std::max(gain * u, -1.0f), 1.0f) * comp;
    case Distortion::kFold: return 0.8f * std::sin(fold * u * kHalfPi);
    case Distortion::kTube:
        return (u > 0.0f ? std::tanh(gain * u) : std::tanh(0.45f * gain * u) / 0.7f) * comp;
    case Distortion::kRectify: return std::fabs(std::tanh(gain * u)) * comp * 1.6f;
    default: return std::tanh(gain * u) * comp;
    }
}
} // namespace

Distortion::Distortion()
{
    for (HalfbandFir& fir : upFir)
        designHalfbandFir(fir);
    for (HalfbandFir& fir : downFir)
        designHalfbandFir(fir);
    for (HalfbandFir& fir : dryFir)
        designAlignedDry(fir, upFir[0]);
}

void Distortion::prepare(float rate) { sampleRate = rate; }

void Distortion::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        upFir[c].clear();
        downFir[c].clear();
        dryFir[c].clear();
    }
}

void Distortion::process(float* left, float* right, int count, const FxContext& ctx)
{
    int mode = int(finiteOr(ctx.params[fxp::distMode], 0.0f));
    if (mode < kSoft || mode > kRectify)
        mode = kSoft;
    const float drive = ctx.params[fxp::distDrive];
    const float toneHz = ctx.params[fxp::distTone];
    const float mix = ctx.params[fxp::distMix];
    const float sr = sampleRate;

    const float gain = std::pow(10.0f, drive * 36.0f / 20.0f);
    const float comp = 1.0f / (1.2f * drive + 1.0f);
    const float t = std::exp(-kTwoPi * toneHz / sr);
    const float q = std::exp2(16.0f - 13.0f * drive);
    const float hold = 23.0f * drive + 1.0f;
    const float fold = 9.0f * drive + 1.0f;
    const bool crush = mode == kCrush;
    const bool dcBlock = mode == kTube || mode == kRectify;

    // The oversampled path lags by 22.5 samples; the dry signal follows it whenever
    // some of the wet signal is heard, and is the untouched input at mix 0.
    const float alignTarget = (!crush && mix > 0.0f) ? 1.0f : 0.0f;
    const float alignStep = 1.0f / (kAlignRampSeconds * sr);

    float* io[2] = {left, right};
    for (int i = 0; i < count; ++i)
    {
        bool take = false;
        if (crush)
        {
            crushCounter += 1.0f;
            if (crushCounter >= hold)
            {
                crushCounter -= hold;
                take = true;
            }
        }
        if (dryAlign != alignTarget)
            dryAlign = alignTarget > dryAlign ? std::min(alignTarget, dryAlign + alignStep)
                                              : std::max(alignTarget, dryAlign - alignStep);
        for (int c = 0; c < 2; ++c)
        {
            const float x = io[c][i];
            const float aligned = dryFir[c].process(x);
            float v;
            if (crush)
            {
                if (take || drive < 0.01f)
                    crushHeld[c] = std::round(x * q) / q;
                v = crushHeld[c];
            }
            else
            {
                const float u1 = upFir[c].process(2.0f * x);
                const float u2 = upFir[c].process(0.0f);
                const float s1 = shape(mode, u1, gain, comp, fold);
                const float s2 = shape(mode, u2, gain, comp, fold);
                downFir[c].process(s1);
                v = downFir[c].process(s2);
            }
            if (dcBlock)
            {
                const float y = v - dcIn[c] + 0.995f * dcOut[c];
                dcIn[c] = v;
                dcOut[c] = y;
                v = y;
            }
            tone[c] += (v - tone[c]) * (1.0f - t);
            const float dry = x + (aligned - x) * dryAlign;
            io[c][i] = dry + (tone[c] - dry) * mix;
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        tone[c] = flushTiny(tone[c]);
        dcIn[c] = flushTiny(dcIn[c]);
        dcOut[c] = flushTiny(dcOut[c]);
    }
}
} // namespace tx
