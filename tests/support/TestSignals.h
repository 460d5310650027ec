#pragma once

// Known test signals: sines, deterministic white noise, impulses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace signals
{
inline std::vector<float> sine(double frequency, double sampleRate, std::size_t n, float amplitude = 1.0f)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / sampleRate));
    return x;
}

// Uniform white noise in -amplitude..amplitude from a fixed seed (xorshift32).
inline std::vector<float> noise(std::size_t n, float amplitude = 1.0f, std::uint32_t seed = 0x12345678u)
{
    std::vector<float> x(n);
    std::uint32_t s = seed ? seed : 1u;
    for (std::size_t i = 0; i < n; ++i)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x[i] = amplitude * (float(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return x;
}

// Unit impulses every `spacing` samples, starting at `first`.
inline std::vector<float> impulses(std::size_t n, std::size_t spacing, std::size_t first = 0, float amplitude = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    for (std::size_t i = first; i < n && spacing > 0; i += spacing)
        x[i] = amplitude;
    return x;
}
} // namespace signals
