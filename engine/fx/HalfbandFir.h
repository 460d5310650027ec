#pragma once

// A 47-tap half-band low-pass, the building block of the distortion's 2x oversampling.
// The history holds the last 47 inputs twice, so the convolution reads one contiguous run.
#include <cmath>

namespace tx
{
struct HalfbandFir
{
    static constexpr int kTaps = 47;

    float taps[kTaps] = {};
    float history[2 * kTaps] = {};
    int pos = 0;  // 0..kTaps - 1

    float process(float x)
    {
        history[pos] = x;
        history[pos + kTaps] = x;
        if (++pos >= kTaps)
            pos = 0;
        const float* h = history + pos;  // the 47 most recent inputs, oldest first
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
// normalised to unity gain at DC; clears the history.
inline void designHalfbandFir(HalfbandFir& fir)
{
    constexpr int n = HalfbandFir::kTaps;
    const float pi = 3.14159265358979f;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const int m = i - (n - 1) / 2;
        const float sinc = (m == 0) ? 0.5f : std::sin(float(m) * pi / 2.0f) / (float(m) * pi);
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
