#pragma once

// A 47-tap half-band low-pass, the building block of the distortion's 2x oversampling.
// The history holds the last 47 inputs twice, so the convolution reads one contiguous run.
//
// In a half-band filter every second tap is zero (all even distances from the centre
// but the centre itself). The 2x helpers below (HalfbandUpsampler, HalfbandDecimator)
// therefore keep only the 24 taps at odd distances and the centre tap, with histories
// that hold just the samples those taps meet: the same results as process(), at a
// quarter of the work.
#include "engine/fx/FxMath.h"

#include <cmath>

namespace tx
{
// The products a[k] * b[k] for k < n (a multiple of four) summed in four running sums,
// one per k mod 4, added as (s0 + s1) + (s2 + s3). One vector register where the target
// has SSE2; the same bits either way. The values should not have been stored just
// before, one at a time, or the vector loads wait for them.
inline float laneDot(const float* a, const float* b, int n)
{
#if TX_FX_SSE2
    __m128 acc = _mm_setzero_ps();
    for (int k = 0; k < n; k += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + k), _mm_loadu_ps(b + k)));
    alignas(16) float s[4];
    _mm_store_ps(s, acc);
    return (s[0] + s[1]) + (s[2] + s[3]);
#else
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int k = 0; k < n; k += 4)
    {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    return (s0 + s1) + (s2 + s3);
#endif
}

struct HalfbandFir
{
    static constexpr int kTaps = 47;
    static constexpr int kCentre = kTaps / 2;  // 23

    float taps[kTaps] = {};
    float history[2 * kTaps] = {};
    int pos = 0;  // 0..kTaps - 1

    void push(float x)
    {
        history[pos] = x;
        history[pos + kTaps] = x;
        if (++pos >= kTaps)
            pos = 0;
    }

    // The 47 most recent inputs, oldest first.
    const float* recent() const { return history + pos; }

    float process(float x)
    {
        push(x);
        const float* h = recent();
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            sum += taps[k] * h[k];
        return sum;
    }

    void clear()
    {
        for (float& h : history)
            h = 0.0f;
        pos = 0;
    }
};

// Blackman-windowed sinc with its cut-off at a quarter of the (oversampled) rate,
// normalised to unity gain at DC; clears the history. The sinc's zeros at even
// distances from the centre are exact.
inline void designHalfbandFir(HalfbandFir& fir)
{
    constexpr int n = HalfbandFir::kTaps;
    const float pi = 3.14159265358979f;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const int m = i - HalfbandFir::kCentre;
        float sinc = 0.0f;  // sin(m pi / 2) is 0 for even m
        if (m == 0)
            sinc = 0.5f;
        else if (m % 2 != 0)
            sinc = (((m % 4) + 4) % 4 == 1 ? 1.0f : -1.0f) / (float(m) * pi);
        const float window = 0.42f - 0.5f * std::cos(2.0f * pi * float(i) / float(n - 1))
                             + 0.08f * std::cos(4.0f * pi * float(i) / float(n - 1));
        fir.taps[i] = window * sinc;
        sum += fir.taps[i];
    }
    for (float& t : fir.taps)
        t /= sum;
    fir.clear();
}

// The last 24 values of a stream, stored twice so that the 24 read oldest first lie in
// one contiguous run.
struct Ring24
{
    static constexpr int kSize = 24;
    float h[2 * kSize] = {};
    int pos = 0;  // the next slot; also where the oldest value starts

    void push(float x)
    {
        h[pos] = x;
        h[pos + kSize] = x;
        pos = pos + 1 == kSize ? 0 : pos + 1;
    }
    const float* oldestFirst() const { return h + pos; }
    void clear()
    {
        for (float& v : h)
            v = 0.0f;
        pos = 0;
    }
};

// The two phases of a designed half-band filter.
struct HalfbandPhases
{
    static constexpr int kOdd = Ring24::kSize;  // taps at odd distances from the centre
    float odd[kOdd] = {};                       // taps[0], taps[2], ..., taps[46]
    float centre = 0.0f;                        // taps[23]

    void take(const HalfbandFir& fir)
    {
        for (int j = 0; j < kOdd; ++j)
            odd[j] = fir.taps[2 * j];
        centre = fir.taps[HalfbandFir::kCentre];
    }

    // The odd-distance taps against 24 values, oldest first, in four running sums.
    float oddSum(const float* v) const
    {
        static_assert(kOdd % 4 == 0, "whole groups of four");
        return laneDot(odd, v, kOdd);
    }
};

// Zero-stuffed 2x upsampling through a half-band filter: for each input x the same two
// values as process(2x) and process(0) of the full filter.
struct HalfbandUpsampler
{
    HalfbandPhases phases;
    Ring24 inputs;  // twice the input, oldest first; the stuffed zeros are not kept

    void design(const HalfbandFir& fir)
    {
        phases.take(fir);
        inputs.clear();
    }
    void upsample(float x, float& first, float& second)
    {
        inputs.push(2.0f * x);
        const float* v = inputs.oldestFirst();
        first = phases.oddSum(v);                         // the centre meets a stuffed zero
        second = phases.centre * v[Ring24::kSize - 12];  // the input 11 samples back
    }

    // upsample() of x[0..n), the two values of x[i] into u[2i] and u[2i + 1]. The inputs
    // are laid out in one run first, so the sums read values stored well before.
    template <int MaxN>
    void upsampleBlock(const float* x, int n, float* u)
    {
        constexpr int kOld = Ring24::kSize - 1;
        float run[kOld + MaxN];
        const float* v = inputs.oldestFirst();
        for (int k = 0; k < kOld; ++k)
            run[k] = v[k + 1];
        for (int i = 0; i < n; ++i)
            run[kOld + i] = 2.0f * x[i];
        for (int i = 0; i < n; ++i)
        {
            u[2 * i] = phases.oddSum(run + i);
            u[2 * i + 1] = phases.centre * run[i + Ring24::kSize - 12];
        }
        for (int i = 0; i < n; ++i)
            inputs.push(run[kOld + i]);
    }
    void clear() { inputs.clear(); }
};

// 2x decimation through a half-band filter: for each pair (a, b) the same value as
// process(a), whose result is dropped, then process(b) of the full filter.
struct HalfbandDecimator
{
    HalfbandPhases phases;
    Ring24 evens;  // the b values, oldest first
    Ring24 odds;   // the a values, oldest first

    void design(const HalfbandFir& fir)
    {
        phases.take(fir);
        clear();
    }
    float downsample(float a, float b)
    {
        evens.push(b);
        odds.push(a);
        return phases.oddSum(evens.oldestFirst()) + phases.centre * odds.oldestFirst()[Ring24::kSize - 12];
    }

    // downsample() of the pairs (u[2i], u[2i + 1]) for i < n, into out[i]; laid out in
    // runs first like the upsampler's block.
    template <int MaxN>
    void downsampleBlock(const float* u, int n, float* out)
    {
        constexpr int kOld = Ring24::kSize - 1;
        float evenRun[kOld + MaxN], oddRun[kOld + MaxN];
        const float* e = evens.oldestFirst();
        const float* o = odds.oldestFirst();
        for (int k = 0; k < kOld; ++k)
        {
            evenRun[k] = e[k + 1];
            oddRun[k] = o[k + 1];
        }
        for (int i = 0; i < n; ++i)
        {
            oddRun[kOld + i] = u[2 * i];
            evenRun[kOld + i] = u[2 * i + 1];
        }
        for (int i = 0; i < n; ++i)
            out[i] = phases.oddSum(evenRun + i) + phases.centre * oddRun[i + Ring24::kSize - 12];
        for (int i = 0; i < n; ++i)
        {
            evens.push(evenRun[kOld + i]);
            odds.push(oddRun[kOld + i]);
        }
    }
    void clear()
    {
        evens.clear();
        odds.clear();
    }
};
} // namespace tx
