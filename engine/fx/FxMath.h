#pragma once

// Small numeric helpers shared by the rack's effects.
#include <cmath>

namespace tx
{
constexpr float kTwoPi = 6.28318530717958647692f;

// A modulation phase advanced by less than one cycle returns to 0..1 by one
// subtraction; anything else (a huge step, infinity, not a number) is folded back
// without a loop, so a bad rate can never stall the audio thread.
inline float wrapPhase(float phase)
{
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (!(phase >= 0.0f && phase < 1.0f))
    {
        phase -= std::floor(phase);
        if (!(phase >= 0.0f && phase < 1.0f))
            phase = 0.0f;
    }
    return phase;
}

// Recursive states that decay towards zero would otherwise pass through the slow
// denormal range when the host has not switched flush-to-zero on.
inline float flushTiny(float x) { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// A value that is not a finite number is replaced by a fallback.
inline float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// Hyperbolic tangent within 4e-7 (relative) of the library's, several times faster:
// a short series near zero, where the exponential form would cancel, else
// (1 - e) / (1 + e) with e = exp(-2|x|).
inline float fastTanh(float x)
{
    const float a = std::fabs(x);
    if (a < 0.05f)
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }
    const float e = std::exp(-2.0f * a);
    return std::copysign((1.0f - e) / (1.0f + e), x);
}

// One cycle of a sine in kSineTableSize steps plus a guard entry, read with linear
// interpolation (error below 3e-7). Built once, by the rack's constructor at the latest.
constexpr int kSineTableSize = 4096;

inline const float* sineTable()
{
    struct Table
    {
        float v[kSineTableSize + 1];
        Table()
        {
            for (int i = 0; i <= kSineTableSize; ++i)
                v[i] = float(std::sin(6.283185307179586 * double(i) / double(kSineTableSize)));
        }
    };
    static const Table table;
    return table.v;
}

// sin(2 pi cycles) for any finite number of cycles.
inline float sinCycles(const float* table, float cycles)
{
    const float x = cycles * float(kSineTableSize);
    int i = int(x);
    if (float(i) > x)
        --i;
    const float f = x - float(i);
    i &= kSineTableSize - 1;
    return table[i] + (table[i + 1] - table[i]) * f;
}

inline float cosCycles(const float* table, float cycles) { return sinCycles(table, cycles + 0.25f); }
} // namespace tx
