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

// The shaper over a block of upsampled values, in place. The tanh runs four values at a
// time; every value gets exactly the operations of the one-value form.
template <int Mode>
void shapeBlock(float* u, int n, float gain, float comp, float fold)
{
    float arg[2 * kFxChunk];
    switch (Mode)
    {
    case Distortion::kHard:
        for (int i = 0; i < n; ++i)
            u[i] = std::min(std::max(gain * u[i], -1.0f), 1.0f) * comp;
        return;
    case Distortion::kFold:
        for (int i = 0; i < n; ++i)
            u[i] = 0.8f * std::sin(fold * u[i] * kHalfPi);
        return;
    case Distortion::kTube:
        for (int i = 0; i < n; ++i)
            arg[i] = u[i] > 0.0f ? gain * u[i] : 0.45f * gain * u[i];
        fastTanhBlock(arg, arg, n);
        for (int i = 0; i < n; ++i)
            u[i] = (u[i] > 0.0f ? arg[i] : arg[i] / 0.7f) * comp;
        return;
    case Distortion::kRectify:
        for (int i = 0; i < n; ++i)
            arg[i] = gain * u[i];
        fastTanhBlock(arg, arg, n);
        for (int i = 0; i < n; ++i)
            u[i] = std::fabs(arg[i]) * comp * 1.6f;
        return;
    default:
        for (int i = 0; i < n; ++i)
            arg[i] = gain * u[i];
        fastTanhBlock(arg, arg, n);
        for (int i = 0; i < n; ++i)
            u[i] = arg[i] * comp;
        return;
    }
}

// One channel (at most kFxChunk samples) through the 2x-oversampled shaper: upsample
// the chunk, shape both values of every sample, decimate.
template <int Mode>
void oversampled(HalfbandUpsampler& up, HalfbandDecimator& down, const float* x, float* wet, int count,
                 float gain, float comp, float fold)
{
    float u[2 * kFxChunk];  // sample i's two upsampled values at 2i and 2i + 1
    up.upsampleBlock<kFxChunk>(x, count, u);
    shapeBlock<Mode>(u, 2 * count, gain, comp, fold);
    down.downsampleBlock<kFxChunk>(u, count, wet);
}
} // namespace

void AlignedDry::design(const HalfbandFir& halfband)
{
    constexpr int n = HalfbandFir::kTaps;
    first = kLength;
    last = -1;
    for (int j = 0; j < kLength; ++j)
    {
        const int t = 2 * j + 1;
        float g = 0.0f;
        for (int k = std::max(0, t - (n - 1)); k <= std::min(n - 1, t); ++k)
            g += halfband.taps[k] * halfband.taps[t - k];
        weights[j] = 2.0f * g;
        if (weights[j] != 0.0f)
        {
            first = std::min(first, j);
            last = std::max(last, j);
        }
    }
    if (last < first)
        first = last = 0;
    clear();
}

float AlignedDry::process(float x)
{
    push(x);
    const float* h = history + pos;  // h[j] = x[n - j]
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int j = first;
    for (; j + 3 <= last; j += 4)
    {
        s0 += weights[j] * h[j];
        s1 += weights[j + 1] * h[j + 1];
        s2 += weights[j + 2] * h[j + 2];
        s3 += weights[j + 3] * h[j + 3];
    }
    for (; j <= last; ++j)
        s0 += weights[j] * h[j];
    return (s0 + s1) + (s2 + s3);
}

void AlignedDry::clear()
{
    for (float& h : history)
        h = 0.0f;
    pos = 0;
}

Distortion::Distortion()
{
    HalfbandFir halfband;
    designHalfbandFir(halfband);
    for (int c = 0; c < 2; ++c)
    {
        upFir[c].design(halfband);
        downFir[c].design(halfband);
        dry[c].design(halfband);
    }
}

void Distortion::prepare(float rate) { sampleRate = rate; }

void Distortion::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        upFir[c].clear();
        downFir[c].clear();
        dry[c].clear();
    }
}

void Distortion::process(float* left, float* right, int count, const FxContext& ctx)
{
    for (int c = 0; c < count; c += kFxChunk)
        processChunk(left + c, right + c, std::min(kFxChunk, count - c), ctx);
}

void Distortion::processChunk(float* left, float* right, int count, const FxContext& ctx)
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

    // Per-sample decisions shared by both channels: the crusher's new samples and the
    // dry signal's alignment. The oversampled path lags by 22.5 samples; the dry signal
    // follows it whenever some of the wet signal is heard, and is the untouched input
    // at mix 0.
    bool take[kFxChunk];
    float align[kFxChunk];
    const float alignTarget = (!crush && mix > 0.0f) ? 1.0f : 0.0f;
    const float alignStep = 1.0f / (kAlignRampSeconds * sr);
    for (int i = 0; i < count; ++i)
    {
        take[i] = false;
        if (crush)
        {
            crushCounter += 1.0f;
            if (crushCounter >= hold)
            {
                crushCounter -= hold;
                take[i] = true;
            }
        }
        if (dryAlign != alignTarget)
            dryAlign = alignTarget > dryAlign ? std::min(alignTarget, dryAlign + alignStep)
                                              : std::max(alignTarget, dryAlign - alignStep);
        align[i] = dryAlign;
    }

    float* io[2] = {left, right};
    float wet[kFxChunk];
    for (int c = 0; c < 2; ++c)
    {
        float* x = io[c];
        if (crush)
        {
            float held = crushHeld[c];
            for (int i = 0; i < count; ++i)
            {
                if (take[i] || drive < 0.01f)
                    held = std::round(x[i] * q) / q;
                wet[i] = held;
            }
            crushHeld[c] = held;
        }
        else
        {
            switch (mode)
            {
            case kHard: oversampled<kHard>(upFir[c], downFir[c], x, wet, count, gain, comp, fold); break;
            case kFold: oversampled<kFold>(upFir[c], downFir[c], x, wet, count, gain, comp, fold); break;
            case kTube: oversampled<kTube>(upFir[c], downFir[c], x, wet, count, gain, comp, fold); break;
            case kRectify: oversampled<kRectify>(upFir[c], downFir[c], x, wet, count, gain, comp, fold); break;
            default: oversampled<kSoft>(upFir[c], downFir[c], x, wet, count, gain, comp, fold); break;
            }
        }
        if (dcBlock)
        {
            float in = dcIn[c], out = dcOut[c];
            for (int i = 0; i < count; ++i)
            {
                const float y = wet[i] - in + 0.995f * out;
                in = wet[i];
                out = y;
                wet[i] = y;
            }
            dcIn[c] = flushTiny(in);
            dcOut[c] = flushTiny(out);
        }
        float lp = tone[c];
        for (int i = 0; i < count; ++i)
        {
            lp += (wet[i] - lp) * (1.0f - t);
            wet[i] = lp;
        }
        tone[c] = flushTiny(lp);
        AlignedDry& d = dry[c];
        if (mix == 1.0f)
        {
            // The dry signal is not heard; its history still follows the input.
            for (int i = 0; i < count; ++i)
            {
                d.push(x[i]);
                x[i] = wet[i];
            }
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            const float in = x[i];
            const float plain = in + (d.process(in) - in) * align[i];
            x[i] = plain + (wet[i] - plain) * mix;
        }
    }
}
} // namespace tx
