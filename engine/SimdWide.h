#pragma once

#include "engine/FastMath.h"
#include "engine/Simd.h"

// Eight float lanes for kernels chosen at run time on processors with AVX2. The build asks
// for no more than SSE2, so every function here carries its own target, and a kernel
// written over both F4 and F8 is compiled for eight lanes by a TX_WIDE_KERNEL entry
// (flatten: the generic code is inlined into a function that may use AVX2). Every operation
// is the IEEE operation of each lane, as in F4: eight lanes give the bits of two F4s.
// AVX2 does not bring FMA with it, so nothing is contracted.
#if TX_SIMD_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TX_SIMD_WIDE 1
#define TX_WIDE __attribute__((target("avx2")))
#define TX_WIDE_KERNEL __attribute__((target("avx2"), flatten))
#else
#define TX_SIMD_WIDE 0
#endif

namespace tx
{
namespace simd
{
#if TX_SIMD_WIDE
// Whether eight-lane kernels can run on this processor. Asks the processor: callers keep the
// answer, taken before any rendering.
inline bool hasWideLanes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

struct F8
{
    __m256 v;
    F8() = default;
    TX_WIDE explicit F8(__m256 x) : v(x) {}
    TX_WIDE F8(float x) : v(_mm256_set1_ps(x)) {} // NOLINT: broadcasting a constant reads naturally
    TX_WIDE static F8 load(const float* p) { return F8(_mm256_loadu_ps(p)); }
    TX_WIDE static F8 of(float a, float b, float c, float d, float e, float f, float g, float h)
    {
        return F8(_mm256_setr_ps(a, b, c, d, e, f, g, h));
    }
    TX_WIDE void store(float* p) const { _mm256_storeu_ps(p, v); }
};

struct M8
{
    __m256 v;
    M8() = default;
    TX_WIDE explicit M8(__m256 x) : v(x) {}
};

TX_WIDE inline F8 operator+(F8 a, F8 b) { return F8(_mm256_add_ps(a.v, b.v)); }
TX_WIDE inline F8 operator-(F8 a, F8 b) { return F8(_mm256_sub_ps(a.v, b.v)); }
TX_WIDE inline F8 operator*(F8 a, F8 b) { return F8(_mm256_mul_ps(a.v, b.v)); }
TX_WIDE inline M8 operator>(F8 a, F8 b) { return M8(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)); }
TX_WIDE inline M8 operator>=(F8 a, F8 b) { return M8(_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)); }
TX_WIDE inline M8 operator==(F8 a, F8 b) { return M8(_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)); }
// Every lane of a holds the same bits as that of b (NaNs and signed zeros included).
TX_WIDE inline bool sameBits(F8 a, F8 b)
{
    const __m256i x = _mm256_castps_si256(a.v), y = _mm256_castps_si256(b.v);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(x, y)) == -1;
}
TX_WIDE inline bool any(M8 m) { return _mm256_movemask_ps(m.v) != 0; }
TX_WIDE inline bool all(M8 m) { return _mm256_movemask_ps(m.v) == 0xff; }
TX_WIDE inline F8 select(M8 m, F8 a, F8 b) { return F8(_mm256_blendv_ps(b.v, a.v, m.v)); }
TX_WIDE inline F8 keep(M8 m, F8 a) { return F8(_mm256_and_ps(m.v, a.v)); }
TX_WIDE inline F8 abs(F8 a) { return F8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)); }

TX_WIDE inline F4 lowHalf(F8 a) { return F4(_mm256_castps256_ps128(a.v)); }
TX_WIDE inline F4 highHalf(F8 a) { return F4(_mm256_extractf128_ps(a.v, 1)); }
TX_WIDE inline F8 joinHalves(F4 low, F4 high) { return F8(_mm256_insertf128_ps(_mm256_castps128_ps256(low.v), high.v, 1)); }

// The four-lane polynomial on each half: the same bits without a second copy of it.
TX_WIDE inline F8 fastTanh(F8 x) { return joinHalves(fastTanh(lowHalf(x)), fastTanh(highHalf(x))); }

// Rows a..d hold [four samples of lane k | four samples of lane k + 4]; afterwards each
// holds one sample of all eight lanes. Its own inverse.
TX_WIDE inline void transposeHalves(F8& a, F8& b, F8& c, F8& d)
{
    const __m256 ab0 = _mm256_unpacklo_ps(a.v, b.v), cd0 = _mm256_unpacklo_ps(c.v, d.v);
    const __m256 ab1 = _mm256_unpackhi_ps(a.v, b.v), cd1 = _mm256_unpackhi_ps(c.v, d.v);
    a = F8(_mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0)));
    b = F8(_mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2)));
    c = F8(_mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0)));
    d = F8(_mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2)));
}
#else
inline bool hasWideLanes() { return false; }
#endif
} // namespace simd
} // namespace tx
