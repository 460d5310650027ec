#pragma once

// Small numeric helpers shared by the rack's effects.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TX_FX_SSE2 1
#else
#define TX_FX_SSE2 0
#endif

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

#if TX_FX_SSE2
// fastTanh of four values: each lane runs the same IEEE operations in the same order as
// fastTanh, so the results are the same bits.
inline __m128 fastTanh4(__m128 x)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(sign, x);
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 series = _mm_add_ps(_mm_set1_ps(2.0f / 15.0f), _mm_mul_ps(x2, _mm_set1_ps(-17.0f / 315.0f)));
    series = _mm_add_ps(_mm_set1_ps(-1.0f / 3.0f), _mm_mul_ps(x2, series));
    series = _mm_mul_ps(x, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x2, series)));
    // exp2NonPositive(-2 log2(e) a)
    __m128 t = _mm_mul_ps(_mm_set1_ps(-2.8853900817779268f), a);
    const __m128 floorT = _mm_set1_ps(-125.0f);
    t = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(t, floorT), t), _mm_andnot_ps(_mm_cmpgt_ps(t, floorT), floorT));
    const __m128i k = _mm_cvttps_epi32(_mm_sub_ps(t, _mm_set1_ps(0.5f)));
    const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(k));
    const __m128 f2 = _mm_mul_ps(f, f);
    const __m128 lo = _mm_add_ps(_mm_set1_ps(1.00000008f), _mm_mul_ps(_mm_set1_ps(0.693147188f), f));
    const __m128 mid = _mm_add_ps(_mm_set1_ps(0.240221075f), _mm_mul_ps(_mm_set1_ps(0.0555035711f), f));
    const __m128 hi = _mm_add_ps(_mm_set1_ps(0.00967603192f), _mm_mul_ps(_mm_set1_ps(0.00133908634f), f));
    const __m128 poly = _mm_add_ps(lo, _mm_mul_ps(f2, _mm_add_ps(mid, _mm_mul_ps(f2, hi))));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, _mm_set1_epi32(127)), 23));
    const __m128 e = _mm_mul_ps(poly, scale);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 ratio = _mm_div_ps(_mm_sub_ps(one, e), _mm_add_ps(one, e));
    const __m128 full = _mm_or_ps(_mm_andnot_ps(sign, ratio), _mm_and_ps(sign, x));
    const __m128 small = _mm_cmplt_ps(a, _mm_set1_ps(0.2f));
    return _mm_or_ps(_mm_and_ps(small, series), _mm_andnot_ps(small, full));
}

// flushTiny of four values.
inline __m128 flushTiny4(__m128 x)
{
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_andnot_ps(_mm_cmplt_ps(a, _mm_set1_ps(1e-20f)), x);
}
#endif

// fastTanh of n values from `in` into `out` (which may be the same array), four at a
// time where the target has SSE2, with the same bits as fastTanh.
inline void fastTanhBlock(const float* in, float* out, int n)
{
    int i = 0;
#if TX_FX_SSE2
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, fastTanh4(_mm_loadu_ps(in + i)));
#endif
    for (; i < n; ++i)
        out[i] = fastTanh(in[i]);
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
