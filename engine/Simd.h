#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Four float lanes for the voice kernels: SSE2 where the target has it (every x86-64
// compiler, MSVC included), plain arrays elsewhere. Every operation is the IEEE operation
// of each lane, so a kernel written on F4 gives the same bits on both paths and the same
// bits as the scalar code it replaces. Nothing here needs more than SSE2.
// TX_SIMD_PORTABLE builds the plain-array lanes on any target, to check them against SSE2.
#if !defined(TX_SIMD_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define TX_SIMD_SSE2 1
#else
#define TX_SIMD_SSE2 0
#endif

// For the few kernel pieces whose calls the compiler would otherwise keep out of line.
#if defined(_MSC_VER)
#define TX_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__)
#define TX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TX_ALWAYS_INLINE inline
#endif

// For a path kept out of line so that the short paths that call it need no large frame.
#if defined(_MSC_VER)
#define TX_NOINLINE __declspec(noinline)
#elif defined(__GNUC__)
#define TX_NOINLINE __attribute__((noinline))
#else
#define TX_NOINLINE
#endif

namespace tx
{
namespace simd
{
#if TX_SIMD_SSE2

struct F4
{
    __m128 v;
    F4() = default;
    explicit F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {} // NOLINT: broadcasting a constant reads naturally
    static F4 load(const float* p) { return F4(_mm_loadu_ps(p)); }
    static F4 zero() { return F4(_mm_setzero_ps()); }
    static F4 of(float a, float b, float c, float d) { return F4(_mm_setr_ps(a, b, c, d)); }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    float lane(int i) const
    {
        alignas(16) float t[4];
        _mm_store_ps(t, v);
        return t[i];
    }
};

// All-ones or all-zeros per lane.
struct M4
{
    __m128 v;
    M4() = default;
    explicit M4(__m128 x) : v(x) {}
};

// Four 32-bit integers.
struct I4
{
    __m128i v;
    explicit I4(__m128i x) : v(x) {}
    void store(std::int32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

inline F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
inline F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
inline F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
inline F4 operator/(F4 a, F4 b) { return F4(_mm_div_ps(a.v, b.v)); }
inline F4 operator-(F4 a) { return F4(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }
inline F4& operator+=(F4& a, F4 b) { return a = a + b; }
inline F4& operator-=(F4& a, F4 b) { return a = a - b; }
inline F4& operator*=(F4& a, F4 b) { return a = a * b; }

inline M4 operator<(F4 a, F4 b) { return M4(_mm_cmplt_ps(a.v, b.v)); }
inline M4 operator<=(F4 a, F4 b) { return M4(_mm_cmple_ps(a.v, b.v)); }
inline M4 operator>(F4 a, F4 b) { return M4(_mm_cmpgt_ps(a.v, b.v)); }
inline M4 operator>=(F4 a, F4 b) { return M4(_mm_cmpge_ps(a.v, b.v)); }
inline M4 operator==(F4 a, F4 b) { return M4(_mm_cmpeq_ps(a.v, b.v)); }
inline M4 operator&(M4 a, M4 b) { return M4(_mm_and_ps(a.v, b.v)); }
inline M4 operator|(M4 a, M4 b) { return M4(_mm_or_ps(a.v, b.v)); }
inline bool any(M4 m) { return _mm_movemask_ps(m.v) != 0; }
inline bool all(M4 m) { return _mm_movemask_ps(m.v) == 15; }
// Every lane of a holds the same bits as that of b (NaNs and signed zeros included).
inline bool sameBits(F4 a, F4 b)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_castps_si128(b.v))) == 0xffff;
}

// m ? a : b per lane.
inline F4 select(M4 m, F4 a, F4 b) { return F4(_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))); }
// m ? a : 0 per lane.
inline F4 keep(M4 m, F4 a) { return F4(_mm_and_ps(m.v, a.v)); }

// The same lane results as std::min / std::max: (b < a) ? b : a and (a < b) ? b : a, so a
// NaN in `a` passes through as std::min and std::max pass it.
inline F4 min(F4 a, F4 b) { return F4(_mm_min_ps(b.v, a.v)); }
inline F4 max(F4 a, F4 b) { return F4(_mm_max_ps(b.v, a.v)); }
inline F4 abs(F4 a) { return F4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)); }

// Truncation toward zero; only meaningful for |x| < 2^31.
inline I4 truncToInt(F4 a) { return I4(_mm_cvttps_epi32(a.v)); }
inline F4 toFloat(I4 a) { return F4(_mm_cvtepi32_ps(a.v)); }
// Nearest integer (ties to even, the default rounding mode); only for |x| < 2^31.
inline I4 roundToInt(F4 a) { return I4(_mm_cvtps_epi32(a.v)); }
// 2^k as a float for k in -126 .. 127, built from its exponent bits.
inline F4 pow2(I4 k) { return F4(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k.v, _mm_set1_epi32(127)), 23))); }
// Lanes whose integer has the given bit set.
inline M4 bitSet(I4 k, int bit)
{
    const __m128i b = _mm_set1_epi32(1 << bit);
    return M4(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k.v, b), b)));
}

// The two neighbours p[0], p[1] of a table read as the low lanes of a vector.
inline __m128 loadPair(const float* p)
{
    // Through memcpy: a float pointer need not be aligned for a double.
    double pair;
    std::memcpy(&pair, p, sizeof pair);
    return _mm_castpd_ps(_mm_load_sd(&pair));
}

// The four lanes of a vector of non-negative indices, as plain integers. On x86-64 two
// 64-bit moves and shifts take them out, fewer steps than a shuffle and a move per lane.
inline void indices(I4 i, std::int32_t* out)
{
#if defined(__x86_64__) || defined(_M_X64)
    const unsigned long long lo = static_cast<unsigned long long>(_mm_cvtsi128_si64(i.v));
    const unsigned long long hi = static_cast<unsigned long long>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i.v, i.v)));
    out[0] = std::int32_t(lo & 0xffffffffu);
    out[1] = std::int32_t(lo >> 32);
    out[2] = std::int32_t(hi & 0xffffffffu);
    out[3] = std::int32_t(hi >> 32);
#else
    i.store(out);
#endif
}

// a[k] = row[index[k]], b[k] = row[index[k] + 1]. Two neighbours go into each half of a
// register straight from memory, so two shuffles sort all eight values.
inline void gatherPairs(const float* row, const std::int32_t* index, F4& a, F4& b)
{
    const __m128 p01 = _mm_loadh_pi(loadPair(row + index[0]), reinterpret_cast<const __m64*>(row + index[1])); // a0 b0 a1 b1
    const __m128 p23 = _mm_loadh_pi(loadPair(row + index[2]), reinterpret_cast<const __m64*>(row + index[3])); // a2 b2 a3 b3
    a = F4(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
    b = F4(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Rows become columns: four vectors of one lane each sample become four vectors of one
// sample each lane.
inline void transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

#else // portable fallback: the same lane operations on plain arrays

struct F4
{
    float v[4];
    F4() = default;
    F4(float x) : v{x, x, x, x} {} // NOLINT: broadcasting a constant reads naturally
    static F4 load(const float* p)
    {
        F4 r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static F4 zero() { return F4(0.0f); }
    static F4 of(float a, float b, float c, float d)
    {
        F4 r;
        r.v[0] = a, r.v[1] = b, r.v[2] = c, r.v[3] = d;
        return r;
    }
    void store(float* p) const { std::memcpy(p, v, sizeof v); }
    float lane(int i) const { return v[i]; }
};

struct M4
{
    bool v[4];
};

struct I4
{
    std::int32_t v[4];
    void store(std::int32_t* p) const { std::memcpy(p, v, sizeof v); }
};

#define TX_SIMD_LANES(expr)                                                                                            \
    for (int i = 0; i < 4; ++i)                                                                                        \
        expr;

inline F4 operator+(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = a.v[i] + b.v[i]) return r; }
inline F4 operator-(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = a.v[i] - b.v[i]) return r; }
inline F4 operator*(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = a.v[i] * b.v[i]) return r; }
inline F4 operator/(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = a.v[i] / b.v[i]) return r; }
inline F4 operator-(F4 a) { F4 r; TX_SIMD_LANES(r.v[i] = -a.v[i]) return r; }
inline F4& operator+=(F4& a, F4 b) { return a = a + b; }
inline F4& operator-=(F4& a, F4 b) { return a = a - b; }
inline F4& operator*=(F4& a, F4 b) { return a = a * b; }

inline M4 operator<(F4 a, F4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] < b.v[i]) return r; }
inline M4 operator<=(F4 a, F4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] <= b.v[i]) return r; }
inline M4 operator>(F4 a, F4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] > b.v[i]) return r; }
inline M4 operator>=(F4 a, F4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] >= b.v[i]) return r; }
inline M4 operator==(F4 a, F4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] == b.v[i]) return r; }
inline M4 operator&(M4 a, M4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] && b.v[i]) return r; }
inline M4 operator|(M4 a, M4 b) { M4 r; TX_SIMD_LANES(r.v[i] = a.v[i] || b.v[i]) return r; }
inline bool any(M4 m) { return m.v[0] || m.v[1] || m.v[2] || m.v[3]; }
inline bool all(M4 m) { return m.v[0] && m.v[1] && m.v[2] && m.v[3]; }
inline bool sameBits(F4 a, F4 b) { return std::memcmp(a.v, b.v, sizeof a.v) == 0; }

inline F4 select(M4 m, F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = m.v[i] ? a.v[i] : b.v[i]) return r; }
inline F4 keep(M4 m, F4 a) { F4 r; TX_SIMD_LANES(r.v[i] = m.v[i] ? a.v[i] : 0.0f) return r; }
inline F4 min(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = b.v[i] < a.v[i] ? b.v[i] : a.v[i]) return r; }
inline F4 max(F4 a, F4 b) { F4 r; TX_SIMD_LANES(r.v[i] = a.v[i] < b.v[i] ? b.v[i] : a.v[i]) return r; }
inline F4 abs(F4 a) { F4 r; TX_SIMD_LANES(r.v[i] = std::fabs(a.v[i])) return r; }

inline I4 truncToInt(F4 a)
{
    I4 r;
    // Out-of-range lanes give the same sentinel as the SSE2 conversion.
    TX_SIMD_LANES(r.v[i] = std::fabs(a.v[i]) < 2147483648.0f ? std::int32_t(a.v[i]) : INT32_MIN)
    return r;
}
inline F4 toFloat(I4 a) { F4 r; TX_SIMD_LANES(r.v[i] = float(a.v[i])) return r; }
inline I4 roundToInt(F4 a) { I4 r; TX_SIMD_LANES(r.v[i] = std::int32_t(std::nearbyint(a.v[i]))) return r; }
inline F4 pow2(I4 k) { F4 r; TX_SIMD_LANES(r.v[i] = std::ldexp(1.0f, k.v[i])) return r; }
inline M4 bitSet(I4 k, int bit) { M4 r; TX_SIMD_LANES(r.v[i] = ((k.v[i] >> bit) & 1) != 0) return r; }

inline void indices(I4 i, std::int32_t* out) { i.store(out); }

inline void gatherPairs(const float* row, const std::int32_t* index, F4& a, F4& b)
{
    TX_SIMD_LANES((a.v[i] = row[index[i]], b.v[i] = row[index[i] + 1]))
}

inline void transpose(F4& a, F4& b, F4& c, F4& d)
{
    F4* rows[4] = {&a, &b, &c, &d};
    F4 t[4] = {a, b, c, d};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            rows[r]->v[k] = t[k].v[r];
}

#undef TX_SIMD_LANES
#endif

// x - floor(x) in 0..1 for any finite x; what a scalar frac gives, lane by lane. Within
// +-2^31 truncation is exact, and its result in float arithmetic is the exact difference;
// beyond, every float is whole and the fraction is 0 (NaN for infinities and NaN).
inline F4 frac(F4 x)
{
    const F4 t = x - toFloat(truncToInt(x));
    const F4 wrapped = select(t < F4(0.0f), t + F4(1.0f), t);
    return select(abs(x) < F4(2147483648.0f), wrapped, x - x);
}

// The same fraction for lanes known to lie well inside +-2^31 (warped phases: a phase
// 0..1 scaled or offset by bounded amounts). A larger lane gives a wrong value, which a
// table read still clamps into its row.
inline F4 fracBounded(F4 x)
{
    const F4 t = x - toFloat(truncToInt(x));
    return t + keep(t < F4(0.0f), F4(1.0f));
}

// floor(x), lane by lane, for any x (non-finite lanes pass through).
inline F4 floor(F4 x)
{
    const F4 t = toFloat(truncToInt(x));
    const F4 f = select(x < t, t - F4(1.0f), t);
    return select(abs(x) < F4(2147483648.0f), f, x);
}
// Flush-to-zero and denormals-are-zero while alive, so no filter or envelope memory ever
// decays into the slow denormal range, whoever calls (the processor sets the same flags;
// offline renders and direct callers need them too).
struct DenormalGuard
{
#if TX_SIMD_SSE2
    // Writing the control register stalls the pipeline: only when the flags are not set yet.
    unsigned saved = _mm_getcsr();
    bool changed = (saved & 0x8040u) != 0x8040u;
    DenormalGuard()
    {
        if (changed)
            _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalGuard()
    {
        if (changed)
            _mm_setcsr(saved);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
#else
    DenormalGuard() {} // no flags to set: the kernels flush their memories themselves
    ~DenormalGuard() {}
#endif
};
} // namespace simd
} // namespace tx
