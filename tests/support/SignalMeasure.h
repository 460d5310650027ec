#pragma once

// Measurements that tests make on rendered audio. Sound is checked by measuring it,
// never against stored sample dumps.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace measure
{
inline float peak(const float* x, std::size_t n)
{
    float p = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

inline float peak(const std::vector<float>& x) { return peak(x.data(), x.size()); }

inline double rms(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(n));
}

inline double rms(const std::vector<float>& x) { return rms(x.data(), x.size()); }

inline double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1e-30)); }

// True when any sample is NaN, infinite or a (non-zero) denormal.
inline bool hasNonFiniteOrDenormal(const float* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        if (!std::isfinite(x[i]))
            return true;
        if (x[i] != 0.0f && std::fpclassify(x[i]) == FP_SUBNORMAL)
            return true;
    }
    return false;
}

inline bool hasNonFiniteOrDenormal(const std::vector<float>& x) { return hasNonFiniteOrDenormal(x.data(), x.size()); }

// Frequency from the interpolated positive-going zero crossings; good to well under a cent
// for a steady periodic signal a few hundred periods long.
inline double zeroCrossingFrequency(const float* x, std::size_t n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double frac = double(-x[i - 1]) / double(x[i] - x[i - 1]);
            const double t = double(i - 1) + frac;
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    if (crossings == 0)
        return 0.0;
    return sampleRate * crossings / (last - first);
}

inline double zeroCrossingFrequency(const std::vector<float>& x, double sampleRate)
{
    return zeroCrossingFrequency(x.data(), x.size(), sampleRate);
}

// Magnitude of one frequency component (Goertzel), scaled so a full-scale sine reads 1.
inline double toneMagnitude(const float* x, std::size_t n, double frequency, double sampleRate)
{
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Hann window against leakage from neighbouring components.
        const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        const double s0 = double(x[i]) * win + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / (0.5 * double(n));
}

inline double toneMagnitude(const std::vector<float>& x, double frequency, double sampleRate)
{
    return toneMagnitude(x.data(), x.size(), frequency, sampleRate);
}

inline double centsBetween(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

inline double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
} // namespace measure
