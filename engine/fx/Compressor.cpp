#include "engine/fx/Compressor.h"

#include "engine/fx/FxMath.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
float clampParam(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }

// 20 log10(x) = (20 log10 2) log2(x); the base-2 functions are the cheap ones.
constexpr float kDbPerOctave = 6.0205999f;

float levelDb(float e) { return kDbPerOctave * std::log2(std::max(1e-9f, e)); }

float dbToGain(float db) { return std::exp2(db * (1.0f / kDbPerOctave)); }

void follow(float& e, float v, float ka, float kr) { e = flushTiny(e + (v - e) * (v > e ? ka : kr)); }

constexpr float kOttUpperDb = -30.0f;   // downward compression above
constexpr float kOttLowerDb = -42.0f;   // upward compression below
constexpr float kOttFloorDb = -80.0f;   // nothing below this is raised
constexpr float kOttFadeDb = 10.0f;     // the boost fades in over this span above the floor
} // namespace

void Compressor::prepare(float rate)
{
    sampleRate = float(safeSampleRate(rate));
    const float butterworthQ = 0.70710678f;
    for (int c = 0; c < 2; ++c)
        for (int stage = 0; stage < 2; ++stage)
        {
            designLowPass(split[2 * (0 + c) + stage], sampleRate, kLowSplitHz, butterworthQ);
            designHighPass(split[2 * (2 + c) + stage], sampleRate, kLowSplitHz, butterworthQ);
            designLowPass(split[2 * (4 + c) + stage], sampleRate, kHighSplitHz, butterworthQ);
            designHighPass(split[2 * (6 + c) + stage], sampleRate, kHighSplitHz, butterworthQ);
        }
    designed = true;
}

// Followers and filter states run on through a reset.
void Compressor::reset() {}

float Compressor::ottGainDb(float l, float amount)
{
    amount = clampParam(amount, 0.0f, 1.0f);
    if (l > kOttUpperDb)
        return (1.0f - 1.0f / (7.0f * amount + 1.0f)) * (kOttUpperDb - l);
    if (l > kOttFloorDb && l < kOttLowerDb)
    {
        const float boost = std::min(20.0f * amount, (1.0f - 1.0f / (3.0f * amount + 1.0f)) * (kOttLowerDb - l));
        // Fading the boost in above the floor keeps the gain continuous there, so a
        // decaying tail does not drop by the whole boost when it crosses the floor.
        return boost * std::min(1.0f, (l - kOttFloorDb) / kOttFadeDb);
    }
    return 0.0f;
}

void Compressor::splitPair(int pair, const float* x, float* y, int n)
{
    // Local copies: the output could alias the members, which would keep the states in memory.
    Biquad a = split[2 * pair];
    Biquad b = split[2 * pair + 1];
    for (int i = 0; i < n; ++i)
    {
        y[i] = b.process(a.process(x[i]));
        a.flushTiny();
        b.flushTiny();
    }
    split[2 * pair] = a;
    split[2 * pair + 1] = b;
}

void Compressor::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (!designed)
        return;  // not prepared: pass the input unchanged
    const int mode = int(clampParam(ctx.param(fxp::cmpMode), 0.0f, 1.0f));
    const float amount = clampParam(ctx.param(fxp::cmpAmount), 0.0f, 1.0f);
    const float time = clampParam(ctx.param(fxp::cmpTime), 0.0f, 1.0f);
    const float makeup = dbToGain(clampParam(ctx.param(fxp::cmpGain), -60.0f, 60.0f));
    const float mix = clampParam(ctx.param(fxp::cmpMix), 0.0f, 1.0f);
    const float attack = 0.03f * time + 0.0005f;
    const float release = 0.4f * time + 0.02f;
    const float ka = 1.0f - std::exp(-1.0f / (std::max(1e-5f, attack) * sampleRate));
    const float kr = 1.0f - std::exp(-1.0f / (std::max(1e-5f, release) * sampleRate));
    if (mode == 0)
        processClean(left, right, count, amount, makeup, mix, ka, kr);
    else
        processOtt(left, right, count, amount, makeup, mix, ka, kr);
}

void Compressor::processClean(float* left, float* right, int count, float amount, float makeup, float mix, float ka,
                              float kr)
{
    const float threshold = -36.0f * amount;
    for (int i = 0; i < count; ++i)
    {
        follow(env[0], std::max(std::fabs(left[i]), std::fabs(right[i])), ka, kr);
        const float l = levelDb(env[0]);
        // 4:1 above the threshold, no knee.
        const float gain = (l > threshold ? dbToGain((threshold - l) * 0.75f) : 1.0f) * makeup;
        left[i] += (left[i] * gain - left[i]) * mix;
        right[i] += (right[i] * gain - right[i]) * mix;
    }
}

void Compressor::processOtt(float* left, float* right, int count, float amount, float makeup, float mix, float ka,
                            float kr)
{
    float* channels[2] = {left, right};
    for (int start = 0; start < count; start += kFxChunk)
    {
        const int n = std::min(kFxChunk, count - start);
        // The split does not depend on the gains, so each filter pair runs through the
        // chunk on its own: low, mid and high of left and right.
        float band[3][2][kFxChunk];
        float rest[kFxChunk];
        for (int c = 0; c < 2; ++c)
        {
            const float* x = channels[c] + start;
            splitPair(0 + c, x, band[0][c], n);
            splitPair(2 + c, x, rest, n);
            splitPair(4 + c, rest, band[1][c], n);
            splitPair(6 + c, rest, band[2][c], n);
        }
        for (int i = 0; i < n; ++i)
        {
            float gain[3];
            for (int b = 0; b < 3; ++b)
            {
                follow(env[b], std::max(std::fabs(band[b][0][i]), std::fabs(band[b][1][i])), ka, kr);
                const float db = ottGainDb(levelDb(env[b]), amount);
                gain[b] = db == 0.0f ? 1.0f : dbToGain(db);
            }
            for (int c = 0; c < 2; ++c)
            {
                float& x = channels[c][start + i];
                const float wet = (band[0][c][i] * gain[0] + band[1][c][i] * gain[1] + band[2][c][i] * gain[2]) * makeup;
                x += (wet - x) * mix;
            }
        }
    }
}
} // namespace tx
