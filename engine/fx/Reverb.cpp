#include "engine/fx/Reverb.h"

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

// Mutually prime-ish lengths in ms, so the network's echoes do not pile up.
constexpr float kLineMs[Reverb::kLines] = {31.7f, 37.3f, 41.9f, 47.3f, 53.9f, 59.3f, 67.1f, 73.7f};
constexpr float kDiffuserMs[Reverb::kDiffusers] = {4.7f, 3.6f, 12.7f, 9.3f};
constexpr float kDiffusion = 0.6f;
constexpr float kModulationDepth = 6.0f;  // samples
constexpr float kModulationHz = 0.7f;

// The 8-point fast Walsh-Hadamard transform, unscaled.
void hadamard8(float* o)
{
    for (int stride = 1; stride < Reverb::kLines; stride *= 2)
        for (int i = 0; i < Reverb::kLines; i += 2 * stride)
            for (int j = i; j < i + stride; ++j)
            {
                const float a = o[j], b = o[j + stride];
                o[j] = a + b;
                o[j + stride] = a - b;
            }
}
} // namespace

void Reverb::prepare(float rate)
{
    sampleRate = float(safeSampleRate(rate));
    for (auto& line : lines)
        line.resize(int(0.2f * sampleRate) + 4);
    predelay.resize(int(0.21f * sampleRate) + 4);
    for (auto& line : diffusers)
        line.resize(int(0.02f * sampleRate) + 4);
}

void Reverb::reset()
{
    for (auto& line : lines)
        line.clear();
    predelay.clear();
    for (auto& line : diffusers)
        line.clear();
}

void Reverb::lineDelays(float size, float* out) const
{
    const float scale = 0.4f + 1.6f * clampParam(size, 0.0f, 1.0f);
    for (int k = 0; k < kLines; ++k)
        out[k] = std::max(1.0f, std::min(float(lines[k].size() - 24), scale * kLineMs[k] / 1000.0f * sampleRate));
}

void Reverb::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (lines[0].size() == 0 || predelay.size() == 0 || diffusers[0].size() == 0)
        return;  // not prepared: pass the input unchanged
    const float size = clampParam(ctx.param(fxp::revSize), 0.0f, 1.0f);
    const float decay = clampParam(ctx.param(fxp::revDecay), 0.05f, 1000.0f);
    const float dampHz = clampParam(ctx.param(fxp::revDamp), 1.0f, 1.0e6f);
    const float predelayMs = clampParam(ctx.param(fxp::revPredelay), 0.0f, 1.0e6f);
    const float width = clampParam(ctx.param(fxp::revWidth), 0.0f, 1.0f);
    const float mix = clampParam(ctx.param(fxp::revMix), 0.0f, 1.0f);

    const float dampStep = 1.0f - std::exp(-kTwoPi * dampHz / sampleRate);
    const float pre = std::min(std::max(1.0f, predelayMs / 1000.0f * sampleRate), float(predelay.size() - 2));
    const float scale = 0.4f + 1.6f * size;
    float delays[kLines];
    lineDelays(size, delays);
    const float decaySamples = sampleRate * decay;
    float gains[kLines];
    for (int k = 0; k < kLines; ++k)
        gains[k] = std::pow(10.0f, -3.0f * delays[k] / decaySamples);
    float diffuse[kDiffusers];
    for (int j = 0; j < kDiffusers; ++j)
        diffuse[j] = std::min(0.7f * scale * sampleRate * kDiffuserMs[j] / 1000.0f + 1.0f, float(diffusers[j].size() - 2));
    const float phaseStep = kModulationHz / sampleRate;
    const float* sine = sineTable();

    DelayTap preTap(predelay, pre);
    DelayTap diffuserTaps[kDiffusers] = {{diffusers[0], diffuse[0]}, {diffusers[1], diffuse[1]},
                                         {diffusers[2], diffuse[2]}, {diffusers[3], diffuse[3]}};
    DelayTap lineTaps[kLines] = {{lines[0], delays[0]}, {lines[1], delays[1]}, {lines[2], delays[2]},
                                 {lines[3], delays[3]}, {lines[4], delays[4]}, {lines[5], delays[5]},
                                 {lines[6], delays[6]}, {lines[7], delays[7]}};
    // Local copies: the compiler cannot keep members in registers across the line writes.
    float dm[kLines];
    std::copy(damp, damp + kLines, dm);
    float ph = phase;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        preTap.push(0.5f * (L + R));
        float v = preTap.readAt(pre);
        for (auto& tap : diffuserTaps)
        {
            const float z = tap.read();
            const float w = flushTiny(v - kDiffusion * z);
            tap.push(w);
            v = kDiffusion * w + z;
        }
        ph = wrapPhase(ph + phaseStep);
        const float m = kModulationDepth * sinCycles(sine, ph);

        float o[kLines];
        for (int k = 0; k < kLines; ++k)
            o[k] = lineTaps[k].read();
        // Lines 0 and 4 are modulated against metallic ringing.
        o[0] = lineTaps[0].readAt(delays[0] + m);
        o[4] = lineTaps[4].readAt(delays[4] + m);
        for (int k = 0; k < kLines; ++k)
        {
            dm[k] = flushTiny(dm[k] + (o[k] - dm[k]) * dampStep);
            o[k] = dm[k] * gains[k];
        }
        hadamard8(o);
        for (int k = 0; k < kLines; ++k)
            lineTaps[k].push(flushTiny(0.35355338f * o[k] + ((k & 1) == 0 ? v : -v)));

        const float even = 0.3f * (dm[0] + dm[2] + dm[4] + dm[6]);
        const float odd = 0.3f * (dm[1] + dm[3] + dm[5] + dm[7]);
        const float mid = 0.5f * (even + odd);
        const float side = 0.5f * (even - odd) * width;
        left[i] = L + (mid + side - L) * mix;
        right[i] = R + (mid - side - R) * mix;
    }
    std::copy(dm, dm + kLines, damp);
    phase = ph;
    preTap.close(predelay);
    for (int j = 0; j < kDiffusers; ++j)
        diffuserTaps[j].close(diffusers[j]);
    for (int k = 0; k < kLines; ++k)
        lineTaps[k].close(lines[k]);
}
} // namespace tx
