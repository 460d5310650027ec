#pragma once

// A 47-tap half-band low-pass, the building block of the distortion's 2x oversampling.
// The history holds the last 47 inputs twice, so the convolution reads one contiguous run.
//
// In a half-band filter every second tap is zero (all even distances from the centre
// but the centre itself), so the oversampling helpers below sum only the 24 taps at odd
// distances and the centre tap: the same result as process() at half the cost.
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

    // Sum of the taps at odd distances from the centre (even k) against the history.
    float oddDistanceSum() const
    {
        const float* h = recent();
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        int k = 0;
        for (; k + 6 < kTaps; k += 8)
        {
            s0 += taps[k] * h[k];
            s1 += taps[k + 2] * h[k + 2];
            s2 += taps[k + 4] * h[k + 4];
            s3 += taps[k + 6] * h[k + 6];
        }
        for (; k < kTaps; k += 2)
            s0 += taps[k] * h[k];
        return (s0 + s1) + (s2 + s3);
    }

    // Zero-stuffed 2x upsampling of one input: process(2x), then process(0). The
    // history must be built by this call alone, so that it alternates input and zero.
    void upsample(float x, float& first, float& second)
    {
        push(2.0f * x);
        first = oddDistanceSum();  // the centre meets a stuffed zero
        push(0.0f);
        second = taps[kCentre] * recent()[kCentre];  // the odd-distance taps meet zeros
    }

    // 2x decimation: process(a), whose result is dropped, then process(b).
    float downsample(float a, float b)
    {
        push(a);
        push(b);
        return oddDistanceSum() + taps[kCentre] * recent()[kCentre];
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
} // namespace tx
