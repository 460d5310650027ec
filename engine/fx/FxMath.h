#pragma once

// Small numeric helpers shared by the rack's effects.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tx
{
constexpr float kTwoPi = 6.28318530717958647692f;

// A phase moved by less than one cycle either way returns to 0..1 by one addition or
// subtraction (the same as subtracting its floor); anything else (a huge step, infinity,
// not a number) is folded back without a loop, so a bad rate never stalls the audio thread.
inline float wrapPhase(float phase)
{
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
        phase += 1.0f;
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

// cond ? a : b without a branch (a data-dependent branch mispredicts on audio).
inline float selectFloat(bool cond, float a, float b)
{
    std::uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    const std::uint32_t mask = 0u - std::uint32_t(cond);
    const std::uint32_t r = (ua & mask) | (ub & ~mask);
    float out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

// 2^t for t <= 0 (below -125 it gives 2^-125): the rounded integer part goes into the
// exponent bits, the rest (|f| <= 1/2) through a degree-5 polynomial fitted at the
// Chebyshev nodes (within 1.1e-7, relative), evaluated in pairs for a short dependency chain.
inline float exp2NonPositive(float t)
{
    t = t > -125.0f ? t : -125.0f;
    const int k = int(t - 0.5f);  // rounds to the nearest integer, since t - 0.5 < 0
    const float f = t - float(k);
    const float f2 = f * f;
    const float lo = 1.00000008f + 0.693147188f * f;
    const float mid = 0.240221075f + 0.0555035711f * f;
    const float hi = 0.00967603192f + 0.00133908634f * f;
    const float poly = lo + f2 * (mid + f2 * hi);
    const std::uint32_t bits = std::uint32_t(k + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return poly * scale;
}

// Hyperbolic tangent within 6e-7 (relative) of the exact value, without a library call: a short
// series near zero, where the exponential form would cancel, else (1 - e) / (1 + e)
// with e = exp(-2|x|). Branch-free, so a signal crossing zero costs no mispredictions.
inline float fastTanh(float x)
{
    const float a = std::fabs(x);
    const float x2 = x * x;
    const float series = x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    const float e = exp2NonPositive(-2.8853900817779268f * a);  // exp(-2a)
    const float full = std::copysign((1.0f - e) / (1.0f + e), x);
    return selectFloat(a < 0.2f, series, full);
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
