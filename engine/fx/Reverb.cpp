/*
 * Feeds a mono sum of the input through a predelay and a series of allpass diffusers into a
 * network of eight delay lines that feed each other. For each sample, process reads all lines,
 * feedLines damps, attenuates and mixes their outputs and adds the diffused input, and the results
 * are pushed back. The stereo output is drawn from the damped line signals. Delay taps and local
 * copies carry the state through the loop and must be written back after it, or the next call
 * would not continue from here.
 */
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
// The swing is 6 samples either way; lineDelays keeps 24 samples free at the end of each line,
// which covers it.
constexpr float kModulationDepth = 6.0f;  // samples
constexpr float kModulationHz = 0.7f;

#if !TX_FX_SSE2
// The 8-point fast Walsh-Hadamard transform, unscaled.
void hadamard8(float* o)
{
    // Strides 1, 2 and 4 combine every input with every other: a lone 1 in slot 0 comes out as 1
    // in all eight slots.
    for (int stride = 1; stride < Reverb::kLines; stride *= 2)
        for (int i = 0; i < Reverb::kLines; i += 2 * stride)
            for (int j = i; j < i + stride; ++j)
            {
                const float a = o[j], b = o[j + stride];
                o[j] = a + b;
                o[j + stride] = a - b;
            }
}
#endif

// The lines' damping, decay, mixing and input for one sample: dm[k] follows o[k], and
// fed[k] is what line k takes in. Four lines at a time where the target has SSE2, with
// the same operations in the same order as the one-line form, so the same bits.
void feedLines(const float* o, float* dm, const float* gains, float dampStep, float v, float* fed)
{
#if TX_FX_SSE2
    static_assert(Reverb::kLines == 8, "two vectors of four lines");
    const __m128 step = _mm_set1_ps(dampStep);
    __m128 d0 = _mm_loadu_ps(dm), d1 = _mm_loadu_ps(dm + 4);
    // One-pole low-pass: each memory moves towards its line's output by dampStep of the
    // difference.
    d0 = flushTiny4(_mm_add_ps(d0, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(o), d0), step)));
    d1 = flushTiny4(_mm_add_ps(d1, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(o + 4), d1), step)));
    _mm_storeu_ps(dm, d0);
    _mm_storeu_ps(dm + 4, d1);
    __m128 h0 = _mm_mul_ps(d0, _mm_loadu_ps(gains));
    __m128 h1 = _mm_mul_ps(d1, _mm_loadu_ps(gains + 4));
    // The Walsh-Hadamard butterflies: a + b in the lower slot of each pair, a - b (as
    // a + -b, the same value) in the upper.
    const __m128 flipOdd = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 flipHigh = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    // For (a, b, c, d) the swapped copy (b, a, d, c) plus (a, -b, c, -d) gives (a + b, a - b, c +
    // d, c - d), the stride 1 stage.
    h0 = _mm_add_ps(_mm_shuffle_ps(h0, h0, _MM_SHUFFLE(2, 3, 0, 1)), _mm_xor_ps(h0, flipOdd));
    h1 = _mm_add_ps(_mm_shuffle_ps(h1, h1, _MM_SHUFFLE(2, 3, 0, 1)), _mm_xor_ps(h1, flipOdd));
    // Stride 2: swapping the halves gives (a + c, b + d, a - c, b - d).
    h0 = _mm_add_ps(_mm_shuffle_ps(h0, h0, _MM_SHUFFLE(1, 0, 3, 2)), _mm_xor_ps(h0, flipHigh));
    h1 = _mm_add_ps(_mm_shuffle_ps(h1, h1, _MM_SHUFFLE(1, 0, 3, 2)), _mm_xor_ps(h1, flipHigh));
    // Stride 4 pairs the two vectors, so it needs no shuffle.
    const __m128 sum = _mm_add_ps(h0, h1), difference = _mm_sub_ps(h0, h1);
    // This is 1 / sqrt(8), which makes the transform preserve energy. The mixing then neither adds
    // to nor drains the tail, and its length is left to the gains and the damping.
    const __m128 scale = _mm_set1_ps(0.35355338f);
    const __m128 input = _mm_xor_ps(_mm_set1_ps(v), flipOdd);  // v into even lines, -v into odd
    _mm_storeu_ps(fed, flushTiny4(_mm_add_ps(_mm_mul_ps(scale, sum), input)));
    _mm_storeu_ps(fed + 4, flushTiny4(_mm_add_ps(_mm_mul_ps(scale, difference), input)));
#else
    float h[Reverb::kLines];
    for (int k = 0; k < Reverb::kLines; ++k)
    {
        dm[k] = flushTiny(dm[k] + (o[k] - dm[k]) * dampStep);
        h[k] = dm[k] * gains[k];
    }
    hadamard8(h);
    for (int k = 0; k < Reverb::kLines; ++k)
        fed[k] = flushTiny(0.35355338f * h[k] + ((k & 1) == 0 ? v : -v));
#endif
}
} // namespace

void Reverb::prepare(float rate)
{
    sampleRate = float(safeSampleRate(rate));
    // The sizes cover the longest settings: at full size the slowest line needs 2 * 73.7 = 147.4
    // ms of its 200, and the longest diffuser 0.7 * 2 * 12.7 = 17.8 ms of its 20.
    for (auto& line : lines)
        line.resize(int(0.2f * sampleRate) + 4);
    predelay.resize(int(0.21f * sampleRate) + 4);
    for (auto& line : diffusers)
        line.resize(int(0.02f * sampleRate) + 4);
}

// The damping memories and the modulation phase are kept.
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
    // The lower bound keeps decaySamples, a divisor below, above zero.
    const float decay = clampParam(ctx.param(fxp::revDecay), 0.05f, 1000.0f);
    const float dampHz = clampParam(ctx.param(fxp::revDamp), 1.0f, 1.0e6f);
    const float predelayMs = clampParam(ctx.param(fxp::revPredelay), 0.0f, 1.0e6f);
    const float width = clampParam(ctx.param(fxp::revWidth), 0.0f, 1.0f);
    const float mix = clampParam(ctx.param(fxp::revMix), 0.0f, 1.0f);

    // The exponential keeps the step between 0 and 1 however high the cut-off, so the low-pass
    // cannot overshoot. At 5 kHz and a 48 kHz rate it is about 0.48.
    const float dampStep = 1.0f - std::exp(-kTwoPi * dampHz / sampleRate);
    const float pre = std::min(std::max(1.0f, predelayMs / 1000.0f * sampleRate), float(predelay.size() - 2));
    const float scale = 0.4f + 1.6f * size;
    float delays[kLines];
    lineDelays(size, delays);
    const float decaySamples = sampleRate * decay;
    float gains[kLines];
    // Each line loses 60 dB over the decay time, whatever its length. A delay of 4800 samples with
    // a 2 s decay at 48 kHz gets 10^-0.15, about 0.708, and its 20 passes multiply to 0.001.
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
            // An allpass spreads the signal in time without colouring its spectrum: an impulse
            // leaves as 0.6 at once and 0.64 one delay later, followed by a fading tail. The same
            // kDiffusion must appear in both formulas for the response to stay flat.
            const float z = tap.read();
            const float w = flushTiny(v - kDiffusion * z);
            tap.push(w);
            v = kDiffusion * w + z;
        }
        ph = wrapPhase(ph + phaseStep);
        const float m = kModulationDepth * sinCycles(sine, ph);

        float o[kLines];
        // All lines are read before any is written, because each line's new input depends on all
        // eight outputs of this sample.
        for (int k = 0; k < kLines; ++k)
            o[k] = lineTaps[k].read();
        // Lines 0 and 4 are modulated against metallic ringing.
        o[0] = lineTaps[0].readAt(delays[0] + m);
        o[4] = lineTaps[4].readAt(delays[4] + m);
        float fed[kLines];
        feedLines(o, dm, gains, dampStep, v, fed);
        for (int k = 0; k < kLines; ++k)
            lineTaps[k].push(fed[k]);

        // The input enters even and odd lines with opposite signs, so the two groups differ enough
        // to serve as two channels.
        const float even = 0.3f * (dm[0] + dm[2] + dm[4] + dm[6]);
        const float odd = 0.3f * (dm[1] + dm[3] + dm[5] + dm[7]);
        const float mid = 0.5f * (even + odd);
        // At width 1 the sums below reduce to even on the left and odd on the right; at width 0
        // both sides get mid.
        const float side = 0.5f * (even - odd) * width;
        left[i] = L + (mid + side - L) * mix;
        right[i] = R + (mid - side - R) * mix;
    }
    // The memories and phase go back to the members, and each tap is closed on the line it was
    // opened on.
    std::copy(dm, dm + kLines, damp);
    phase = ph;
    preTap.close(predelay);
    for (int j = 0; j < kDiffusers; ++j)
        diffuserTaps[j].close(diffusers[j]);
    for (int k = 0; k < kLines; ++k)
        lineTaps[k].close(lines[k]);
}
} // namespace tx
