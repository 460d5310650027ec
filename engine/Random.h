#pragma once

#include <cstdint>

// The engine's random source: one xorshift32 state. Every draw of the engine goes
// through these helpers in a fixed order, so equal input renders equal audio.
namespace tx
{
constexpr std::uint32_t kRandomSeed = 0x9E3779B9u;

// One xorshift32 step (shifts 13, 17, 5); returns the new state.
inline std::uint32_t xorshiftStep(std::uint32_t& state)
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// Uniform value in 0 .. 1 - 2^-24 from the top 24 bits of one step.
inline float uniformDraw(std::uint32_t& state)
{
    return float(xorshiftStep(state) >> 8) * (1.0f / 16777216.0f);
}

// Bipolar value in -1 .. 1 - 2^-23.
inline float bipolarDraw(std::uint32_t& state)
{
    return 2.0f * uniformDraw(state) - 1.0f;
}
} // namespace tx
