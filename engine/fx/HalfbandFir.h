#pragma once

// A 47-tap half-band low-pass, the building block of the distortion's 2x oversampling.
// The history holds the last 47 inputs twice, so the convolution reads one contiguous run.
//
// In a half-band filter every second tap is zero (all even distances from the centre
// but the centre itself). The 2x helpers below (HalfbandUpsampler, HalfbandDecimator)
// therefore keep only the 24 taps at odd distances and the centre tap, with histories
// that hold just the samples those taps meet: the same results as process(), at a
// quarter of the work.
#include <cmath>

namespace tx
{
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

    // The odd-distance taps against 24 values, oldest first. Four running sums in
    // adjacent lanes, which a compiler can keep in one vector register.
    float oddSum(const float* v) const
    {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int k = 0; k < kOdd; k += 4)
        {
            s0 += odd[k] * v[k];
            s1 += odd[k + 1] * v[k + 1];
            s2 += odd[k + 2] * v[k + 2];
            s3 += odd[k + 3] * v[k + 3];
        }
        return (s0 + s1) + (s2 + s3);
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
    void clear()
    {
        evens.clear();
        odds.clear();
    }
};
} // namespace tx
