#pragma once

// A second-order filter section and the designs the effects build from it.
// Designs work in double precision and store float coefficients; they keep every
// frequency safely below Nyquist, so a filter stays stable at any device rate.
#include <algorithm>
#include <cmath>

namespace tx
{
struct Biquad
{
    // Normalised so that a0 = 1; the defaults pass the input unchanged.
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    // Transposed direct form II.
    float process(float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clear() { z1 = z2 = 0.0f; }

    // A decaying state would otherwise pass through the slow denormal range.
    void flushTiny()
    {
        if (std::fabs(z1) < 1e-20f)
            z1 = 0.0f;
        if (std::fabs(z2) < 1e-20f)
            z2 = 0.0f;
    }
};

// Highest design frequency as a fraction of the sample rate: close enough to Nyquist
// for any audible setting, far enough that the warped design keeps its poles inside.
constexpr double kMaxDesignFraction = 0.45;
// Lowest design frequency as a fraction of the sample rate (about 10 Hz at 48 kHz). Far
// below it the poles crowd z = 1 closer than float coefficients can resolve.
constexpr double kMinDesignFraction = 2e-4;

// A rate that is not a positive number counts as 48 kHz.
inline double safeSampleRate(double sampleRate)
{
    return (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
}

// A design frequency held within the two fractions of the rate; a value that is not a
// number takes the upper limit.
inline double safeDesignFrequency(double frequency, double sampleRate)
{
    const double sr = safeSampleRate(sampleRate);
    const double top = kMaxDesignFraction * sr;
    if (!(frequency == frequency))
        return top;
    return std::min(std::max(frequency, kMinDesignFraction * sr), top);
}

inline double safeGainDb(double gainDb)
{
    if (!(gainDb == gainDb))
        return 0.0;
    return std::min(std::max(gainDb, -60.0), 60.0);
}

inline void setNormalised(Biquad& bq, double b0, double b1, double b2, double a0, double a1, double a2)
{
    bq.b0 = float(b0 / a0);
    bq.b1 = float(b1 / a0);
    bq.b2 = float(b2 / a0);
    bq.a1 = float(a1 / a0);
    bq.a2 = float(a2 / a0);
}

// Shelving filter with shelf slope 1 (the common cookbook form).
inline void designShelf(Biquad& bq, float sampleRate, float frequency, float gainDb, bool lowShelf)
{
    const double sr = safeSampleRate(sampleRate);
    const double A = std::pow(10.0, safeGainDb(gainDb) / 40.0);
    const double w = 2.0 * M_PI * safeDesignFrequency(frequency, sr) / sr;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
    const double K = 2.0 * std::sqrt(A) * alpha;
    if (lowShelf)
        setNormalised(bq, A * ((A + 1) - (A - 1) * c + K), 2 * A * ((A - 1) - (A + 1) * c),
                      A * ((A + 1) - (A - 1) * c - K), (A + 1) + (A - 1) * c + K, -2 * ((A - 1) + (A + 1) * c),
                      (A + 1) + (A - 1) * c - K);
    else
        setNormalised(bq, A * ((A + 1) + (A - 1) * c + K), -2 * A * ((A - 1) + (A + 1) * c),
                      A * ((A + 1) + (A - 1) * c - K), (A + 1) - (A - 1) * c + K, 2 * ((A - 1) - (A + 1) * c),
                      (A + 1) - (A - 1) * c - K);
}

// Peaking filter; alpha = sin(w) / (2 q).
inline void designPeak(Biquad& bq, float sampleRate, float frequency, float gainDb, float q)
{
    const double sr = safeSampleRate(sampleRate);
    const double A = std::pow(10.0, safeGainDb(gainDb) / 40.0);
    const double w = 2.0 * M_PI * safeDesignFrequency(frequency, sr) / sr;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(double(q), 0.05));
    setNormalised(bq, 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

// Second-order low-pass and high-pass; q = 1/sqrt(2) is Butterworth.
inline void designLowPass(Biquad& bq, float sampleRate, float frequency, float q)
{
    const double sr = safeSampleRate(sampleRate);
    const double w = 2.0 * M_PI * safeDesignFrequency(frequency, sr) / sr;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(double(q), 0.05));
    setNormalised(bq, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

inline void designHighPass(Biquad& bq, float sampleRate, float frequency, float q)
{
    const double sr = safeSampleRate(sampleRate);
    const double w = 2.0 * M_PI * safeDesignFrequency(frequency, sr) / sr;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(double(q), 0.05));
    setNormalised(bq, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}
} // namespace tx
