#include "engine/Oscillators.h"

#include "engine/FastMath.h"
#include "engine/Random.h"
#include "engine/Simd.h"
#include "engine/SimdWide.h"
#include "engine/wavetables/Wavetable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

// Eight-lane unison reads where the processor has them, chosen at run time (TX_SIMD_WIDE): the
// build itself asks for no more than SSE2, so the kernels carry their own target.

namespace tx
{
namespace
{
#if TX_SIMD_WIDE
// Checked once, before any voice renders.
const bool cpuHasWideLanes = simd::hasWideLanes();
std::atomic<bool> wideLanesAllowed{true};

bool useWideLanes() { return cpuHasWideLanes && wideLanesAllowed.load(std::memory_order_relaxed); }

#endif

constexpr float kPi = 3.14159265358979f;
constexpr float kSqrt2 = 1.41421356237f;

// Fractional part for any sign: x - floor(x), in 0..1. The integer conversion is floor
// for every value the warps produce; larger ones take the library floor.
inline float frac(float x)
{
    if (!(std::fabs(x) < 4194304.0f))
        return x - std::floor(x);
    const float t = x - float(int(x));
    return t < 0.0f ? t + 1.0f : t;
}

// Keeps a phase in 0..1 whatever the increment: a single subtraction is not enough once
// the increment reaches a whole cycle per sample.
inline double wrapPhase(double ph)
{
    if (ph < 1.0 && ph >= 0.0)
        return ph;
    if (!(std::fabs(ph) < 4.0e15))
        return ph - std::floor(ph);
    const double t = ph - double(static_cast<long long>(ph));
    return t < 0.0 ? t + 1.0 : t;
}

// Four phases of one copy, as table positions: t = 2048 x, i0 = clamp(trunc(t), 0, 2047)
// (clamped before the truncation, which gives the same index for every input, NaN included),
// u = t - i0.
inline void tablePosition(simd::F4 x, std::int32_t* i0, simd::F4& u)
{
    const simd::F4 t = simd::F4(float(kFrameSize)) * x;
    const simd::F4 c = simd::min(simd::max(simd::F4(0.0f), t), simd::F4(float(kFrameSize - 1)));
    const simd::I4 i = simd::truncToInt(c);
    simd::indices(i, i0);
    u = t - simd::toFloat(i);
}

// Interpolated read of four phases from one or two frame rows (the rows of one level).
struct RowPair
{
    const float* r0;
    const float* r1;
    float frameMix;
    bool twoRows;
};

inline simd::F4 readTable(const RowPair& rows, simd::F4 x)
{
    alignas(16) std::int32_t i0[4];
    simd::F4 u;
    tablePosition(x, i0, u);
    simd::F4 a0, a1;
    simd::gatherPairs(rows.r0, i0, a0, a1);
    const simd::F4 a = a0 + u * (a1 - a0);
    if (!rows.twoRows)
        return a;
    simd::F4 b0, b1;
    simd::gatherPairs(rows.r1, i0, b0, b1);
    const simd::F4 b = b0 + u * (b1 - b0);
    return a + simd::F4(rows.frameMix) * (b - a);
}

// Per-block constants of one warp slot.
struct WarpSlot
{
    int type = kWarpNone;
    float a = 0.0f;
    float k = 0.0f;            // type-specific constant
    float h = 0.5f;            // pwm split
    const float* source = nullptr;
    bool phase = false;        // acts on the phase
    bool amplitude = false;    // acts on the value
};

WarpSlot makeWarpSlot(int type, float amount, const float* source)
{
    WarpSlot w;
    // A warp with amount 0 (or an unknown type) does nothing, including reading its source.
    if (!(amount > 0.0f) || type <= kWarpNone || type >= kNumWarpTypes)
        return w;
    const float a = std::min(amount, 1.0f);
    w.type = type;
    w.a = a;
    w.source = source;
    switch (type)
    {
    case kWarpSync:
        w.k = 1.0f + 7.0f * a;
        w.phase = true;
        break;
    case kWarpBendPlus:
        w.k = 6.0f * a;
        w.phase = true;
        break;
    case kWarpBendMinus:
        w.k = -0.86f * a;
        w.phase = true;
        break;
    case kWarpPwm:
        w.h = std::clamp(0.5f - 0.48f * a, 0.02f, 0.5f);
        w.phase = true;
        break;
    case kWarpMirror:
        w.phase = true;
        break;
    case kWarpQuantize:
        w.k = std::exp2(1.0f + 10.0f * (1.0f - a));
        w.phase = true;
        break;
    case kWarpFold:
        w.k = 0.5f * kPi * (1.0f + 5.0f * a);
        w.amplitude = true;
        break;
    case kWarpAsym:
        w.k = 1.0f - 0.9f * a;
        w.amplitude = true;
        break;
    default:
        if (type <= kWarpFmNoise)
        {
            w.k = 2.0f * a;
            w.phase = true;
        }
        else
        {
            w.k = 1.0f - a;
            w.amplitude = true;
        }
        if (source == nullptr)
            w = WarpSlot();
        break;
    }
    return w;
}

constexpr int kGroups = kControlBlock / 4; // four-sample groups of a control block

// One slot's phase warp over the groups of one copy; a mirror slot only sets `mirror`. Every
// function here runs all groups of a block: a short block's extra samples are computed and
// dropped, which costs less than loops of a varying length.
void phaseWarp(const WarpSlot& w, simd::F4* x, float& mirror)
{
    using simd::F4;
    switch (w.type)
    {
    case kWarpSync:
        for (int g = 0; g < kGroups; ++g)
            x[g] = simd::fracBounded(x[g] * F4(w.k));
        break;
    case kWarpBendPlus:
    case kWarpBendMinus:
        // 1 + M x stays at or above 0.14 for amounts 0..1 and phases 0..1.
        for (int g = 0; g < kGroups; ++g)
            x[g] = x[g] * F4(1.0f + w.k) / simd::max(F4(1.0f) + F4(w.k) * x[g], F4(1e-6f));
        break;
    case kWarpPwm:
    {
        const F4 lo(0.5f / w.h), hi(0.5f / (1.0f - w.h)), h(w.h);
        for (int g = 0; g < kGroups; ++g)
            x[g] = simd::select(x[g] < h, x[g] * lo, F4(0.5f) + (x[g] - h) * hi);
        break;
    }
    case kWarpMirror:
        mirror = w.a;
        break;
    case kWarpQuantize:
        for (int g = 0; g < kGroups; ++g)
            x[g] = simd::floor(x[g] * F4(w.k)) / F4(w.k);
        break;
    default:
        for (int g = 0; g < kGroups; ++g)
            x[g] = simd::fracBounded(x[g] + F4(w.k) * F4::load(w.source + 4 * g));
        break;
    }
}

void amplitudeWarp(const WarpSlot& w, simd::F4* v)
{
    using simd::F4;
    switch (w.type)
    {
    case kWarpFold:
        // No vector sine: the library's, lane by lane.
        for (int g = 0; g < kGroups; ++g)
        {
            alignas(16) float t[4];
            (v[g] * F4(w.k)).store(t);
            for (float& s : t)
                s = std::sin(s);
            v[g] = F4::load(t);
        }
        break;
    case kWarpAsym:
        for (int g = 0; g < kGroups; ++g)
            v[g] = simd::select(v[g] < F4(0.0f), v[g] * F4(w.k), v[g]);
        break;
    default:
        if (w.type <= kWarpAmSub)
            for (int g = 0; g < kGroups; ++g)
                v[g] *= F4(w.k) + F4(w.a) * (F4(0.5f) + F4(0.5f) * F4::load(w.source + 4 * g));
        else
            for (int g = 0; g < kGroups; ++g)
                v[g] *= F4(w.k) + F4(w.a) * F4::load(w.source + 4 * g);
        break;
    }
}

// The phases of one block, copy-major: x[i][g] holds samples 4g..4g+3 of copy i. Each copy
// reads its phase as float and steps it by its increment, wrapping into 0..1. The steps run
// over whole groups; the stored phase is the one after n steps.
using PhaseBlock = simd::F4[kMaxUnison][kGroups];

// The phase after n steps, for a block that ends inside its last group (short blocks only).
double phaseAfter(double ph, double inc, int n)
{
    for (int j = 0; j < n; ++j)
        ph = wrapPhase(ph + inc);
    return ph;
}

// Any phase and increment: the general wrap, one copy at a time. Each group is built in
// registers: four scalar stores read back as one vector would stall the load.
void stepPhasesAnyIncrement(double* phases, const double* inc, int voices, int n, PhaseBlock& x)
{
    for (int i = 0; i < voices; ++i)
    {
        const double start = wrapPhase(phases[i]);
        const double d = inc[i];
        double ph = start;
        for (int g = 0; g < kGroups; ++g)
        {
            const float t0 = float(ph);
            ph = wrapPhase(ph + d);
            const float t1 = float(ph);
            ph = wrapPhase(ph + d);
            const float t2 = float(ph);
            ph = wrapPhase(ph + d);
            const float t3 = float(ph);
            ph = wrapPhase(ph + d);
            x[i][g] = simd::F4::of(t0, t1, t2, t3);
        }
        phases[i] = n == kControlBlock ? ph : phaseAfter(start, d, n);
    }
}

// One copy in 0..1 with an increment below one cycle: phase j of the block is the fraction
// of start + j x increment. Computed this way the sixteen phases do not wait on each other
// as a chain of additions would; they differ from the chain's only by roundings of the
// double sum, far below what a float phase resolves.
// `scale` (1, or kFrameSize for table positions) multiplies the phases before they become
// floats: a power of two, so the float is the scaled float of the phase, bit for bit.
void stepOnePhase(double& phase, double inc, int n, simd::F4* x, double scale = 1.0)
{
    const double start = phase;
#if TX_SIMD_SSE2
    const __m128d p = _mm_set1_pd(start);
    const __m128d d = _mm_set1_pd(inc);
    const __m128d sc = _mm_set1_pd(scale);
    for (int g = 0; g < kGroups; ++g)
    {
        const __m128d j01 = _mm_setr_pd(double(4 * g), double(4 * g + 1));
        const __m128d j23 = _mm_setr_pd(double(4 * g + 2), double(4 * g + 3));
        __m128d v01 = _mm_add_pd(p, _mm_mul_pd(j01, d));
        __m128d v23 = _mm_add_pd(p, _mm_mul_pd(j23, d));
        // The sums are below 17 and not negative: truncation is the floor.
        v01 = _mm_sub_pd(v01, _mm_cvtepi32_pd(_mm_cvttpd_epi32(v01)));
        v23 = _mm_sub_pd(v23, _mm_cvtepi32_pd(_mm_cvttpd_epi32(v23)));
        x[g] = simd::F4(_mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(v01, sc)), _mm_cvtpd_ps(_mm_mul_pd(v23, sc))));
    }
#else
    for (int g = 0; g < kGroups; ++g)
    {
        float t[4];
        for (int k = 0; k < 4; ++k)
        {
            const double v = start + double(4 * g + k) * inc;
            t[k] = float((v - std::floor(v)) * scale);
        }
        x[g] = simd::F4::of(t[0], t[1], t[2], t[3]);
    }
#endif
    const double end = start + double(n) * inc;
    phase = end - double(static_cast<long long>(end)); // not negative: truncation is the floor
}

#if TX_SIMD_SSE2
// Copies 2p and 2p + 1 in the two lanes of ph[p]: each step adds the increment and wraps
// with one subtraction (in this range what the general wrap gives, bit for bit). All pairs
// step together, so the chains of additions run side by side instead of waiting on each
// other; two steps of a pair interleave into samples, four make a group of each copy.
template <int Pairs, int Scale>
void stepPhasePairs(double* phases, const double* inc, int voices, int n, PhaseBlock& x)
{
    // Scaled by a power of two the additions round alike, so the chain runs in the floats'
    // own units.
    const __m128d cycle = _mm_set1_pd(double(Scale));
    const __m128d scale = _mm_set1_pd(double(Scale));
    // Both arrays hold kMaxUnison entries. A lane past the last copy (the second lane of the
    // last pair for an odd count) steps whatever it holds and is neither read nor stored.
    __m128d ph[Pairs], d[Pairs];
    for (int q = 0; q < Pairs; ++q)
    {
        ph[q] = _mm_mul_pd(_mm_loadu_pd(phases + 2 * q), scale);
        d[q] = _mm_mul_pd(_mm_loadu_pd(inc + 2 * q), scale);
    }
    auto step = [&](__m128d v, __m128d by) {
        v = _mm_add_pd(v, by);
        return _mm_sub_pd(v, _mm_and_pd(_mm_cmpge_pd(v, cycle), cycle));
    };
    for (int g = 0; g < kGroups; ++g)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
        for (int q = 0; q < Pairs; ++q)
        {
            // Four steps without the wrap; the sums only grow, so when the last is still below
            // a cycle none wrapped, and otherwise the four steps are taken again one by one.
            const __m128d s0 = ph[q];
            __m128d s1 = _mm_add_pd(s0, d[q]);
            __m128d s2 = _mm_add_pd(s1, d[q]);
            __m128d s3 = _mm_add_pd(s2, d[q]);
            __m128d s4 = _mm_add_pd(s3, d[q]);
            if (_mm_movemask_pd(_mm_cmpge_pd(s4, cycle)) != 0)
            {
                s1 = step(s0, d[q]);
                s2 = step(s1, d[q]);
                s3 = step(s2, d[q]);
                s4 = step(s3, d[q]);
            }
            ph[q] = s4;
            const __m128 early = _mm_unpacklo_ps(_mm_cvtpd_ps(s0), _mm_cvtpd_ps(s1)); // c0 c0' c1 c1'
            const __m128 late = _mm_unpacklo_ps(_mm_cvtpd_ps(s2), _mm_cvtpd_ps(s3));
            x[2 * q][g] = simd::F4(_mm_movelh_ps(early, late));
            if (2 * q + 1 < voices)
                x[2 * q + 1][g] = simd::F4(_mm_movehl_ps(late, early));
        }
    if (n != kControlBlock)
    {
        for (int k = 0; k < voices; ++k)
            phases[k] = phaseAfter(phases[k], inc[k], n);
        return;
    }
    alignas(16) double end[2 * Pairs];
    for (int q = 0; q < Pairs; ++q)
        _mm_store_pd(end + 2 * q, _mm_mul_pd(ph[q], _mm_set1_pd(1.0 / double(Scale))));
    for (int k = 0; k < voices; ++k)
        phases[k] = end[k];
}
#endif

#if TX_SIMD_WIDE
TX_WIDE inline __m256d stepWrapped(__m256d v, __m256d by, __m256d cycle)
{
    v = _mm256_add_pd(v, by);
    return _mm256_sub_pd(v, _mm256_and_pd(_mm256_cmp_pd(v, cycle, _CMP_GE_OQ), cycle));
}

// Four steps of the copies in one vector, as four floats each. The sums only grow, so when
// the last is still below a cycle none wrapped, and otherwise the four steps are taken
// again one by one, as stepPhasePairs does.
TX_WIDE TX_ALWAYS_INLINE void stepFour(__m256d& ph, __m256d d, __m256d cycle, __m128* c)
{
    const __m256d s0 = ph;
    __m256d s1 = _mm256_add_pd(s0, d);
    __m256d s2 = _mm256_add_pd(s1, d);
    __m256d s3 = _mm256_add_pd(s2, d);
    __m256d s4 = _mm256_add_pd(s3, d);
    if (_mm256_movemask_pd(_mm256_cmp_pd(s4, cycle, _CMP_GE_OQ)) != 0)
    {
        s1 = stepWrapped(s0, d, cycle);
        s2 = stepWrapped(s1, d, cycle);
        s3 = stepWrapped(s2, d, cycle);
        s4 = stepWrapped(s3, d, cycle);
    }
    ph = s4;
    c[0] = _mm256_cvtpd_ps(s0);
    c[1] = _mm256_cvtpd_ps(s1);
    c[2] = _mm256_cvtpd_ps(s2);
    c[3] = _mm256_cvtpd_ps(s3);
}

// stepPhasePairs with four copies a vector: each lane takes the same steps, so the same bits.
// Lanes past the last copy step from zero by zero; their rows of x are written and not read.
template <int Quads, int Scale>
TX_WIDE void stepPhaseQuads(double* phases, const double* inc, int voices, int n,
                                                    PhaseBlock& x)
{
    static_assert(4 * Quads <= kMaxUnison, "x and both arrays hold kMaxUnison copies");
    const __m256d cycle = _mm256_set1_pd(double(Scale));
    __m256d ph[Quads], d[Quads];
    for (int q = 0; q < Quads; ++q)
    {
        const __m256d copy = _mm256_setr_pd(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3);
        const __m256d used = _mm256_cmp_pd(copy, _mm256_set1_pd(double(voices)), _CMP_LT_OQ);
        ph[q] = _mm256_and_pd(used, _mm256_mul_pd(_mm256_loadu_pd(phases + 4 * q), cycle));
        d[q] = _mm256_and_pd(used, _mm256_mul_pd(_mm256_loadu_pd(inc + 4 * q), cycle));
    }
    for (int g = 0; g < kGroups; ++g)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
        for (int q = 0; q < Quads; ++q)
        {
            __m128 c[4];
            stepFour(ph[q], d[q], cycle, c);
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]); // steps of one copy a vector
            for (int k = 0; k < 4; ++k)
                x[4 * q + k][g] = simd::F4(c[k]);
        }
    if (n != kControlBlock)
    {
        for (int k = 0; k < voices; ++k)
            phases[k] = phaseAfter(phases[k], inc[k], n);
        return;
    }
    alignas(32) double end[4 * Quads];
    for (int q = 0; q < Quads; ++q)
        _mm256_store_pd(end + 4 * q, _mm256_mul_pd(ph[q], _mm256_set1_pd(1.0 / double(Scale))));
    for (int k = 0; k < voices; ++k)
        phases[k] = end[k];
}
#endif

// Phases in 0..1 and increments below one cycle per sample: several copies step side by
// side; a single copy takes its closed form. Scale 1 gives phases, kFrameSize table positions.
template <int Scale = 1>
void stepPhases(double* phases, const double* inc, int voices, int n, PhaseBlock& x)
{
#if TX_SIMD_WIDE
    if (voices > 2 && useWideLanes())
    {
        switch ((voices + 3) / 4)
        {
        case 1: stepPhaseQuads<1, Scale>(phases, inc, voices, n, x); return;
        case 2: stepPhaseQuads<2, Scale>(phases, inc, voices, n, x); return;
        case 3: stepPhaseQuads<3, Scale>(phases, inc, voices, n, x); return;
        default: stepPhaseQuads<4, Scale>(phases, inc, voices, n, x); return;
        }
    }
#endif
#if TX_SIMD_SSE2
    switch ((voices + 1) / 2)
    {
    case 1:
        if (voices == 1)
            stepOnePhase(phases[0], inc[0], n, x[0], double(Scale));
        else
            stepPhasePairs<1, Scale>(phases, inc, voices, n, x);
        return;
    case 2: stepPhasePairs<2, Scale>(phases, inc, voices, n, x); return;
    case 3: stepPhasePairs<3, Scale>(phases, inc, voices, n, x); return;
    case 4: stepPhasePairs<4, Scale>(phases, inc, voices, n, x); return;
    case 5: stepPhasePairs<5, Scale>(phases, inc, voices, n, x); return;
    case 6: stepPhasePairs<6, Scale>(phases, inc, voices, n, x); return;
    case 7: stepPhasePairs<7, Scale>(phases, inc, voices, n, x); return;
    default: stepPhasePairs<8, Scale>(phases, inc, voices, n, x); return;
    }
#else
    if (voices == 1)
        stepOnePhase(phases[0], inc[0], n, x[0], double(Scale));
    else
    {
        stepPhasesAnyIncrement(phases, inc, voices, n, x);
        if (Scale != 1)
            for (int i = 0; i < voices; ++i)
                for (int g = 0; g < kGroups; ++g)
                    x[i][g] *= simd::F4(float(Scale));
    }
#endif
}

// What every copy of one oscillator block shares: the table rows, the warps.
struct CopyContext
{
    const Wavetable* table;
    int frame0, frame1;
    float frameMix;
    bool twoRows;
    const WarpSlot* slots;
    bool phaseWarped, amplitudeWarped;
};

// The groups of one copy: its phases warped, read from the rows of its mip level, shaped.
TX_ALWAYS_INLINE void renderCopy(const CopyContext& c, int level, simd::F4* x, simd::F4* v)
{
    using simd::F4;
    const RowPair rows{c.table->row(c.frame0, level), c.table->row(c.frame1, level), c.frameMix, c.twoRows};
    float mirror = 0.0f;
    if (c.phaseWarped)
        for (int s = 0; s < 2; ++s)
            if (c.slots[s].phase)
                phaseWarp(c.slots[s], x, mirror);
    for (int g = 0; g < kGroups; ++g)
        v[g] = readTable(rows, x[g]);
    if (mirror > 0.0f)
        for (int g = 0; g < kGroups; ++g)
        {
            const F4 folded = simd::select(x[g] < F4(0.5f), F4(2.0f) * x[g], F4(2.0f) - F4(2.0f) * x[g]);
            v[g] += F4(mirror) * (readTable(rows, folded) - v[g]);
        }
    if (c.amplitudeWarped)
        for (int s = 0; s < 2; ++s)
            if (c.slots[s].amplitude)
                amplitudeWarp(c.slots[s], v);
}

inline float blep(float t, float dt)
{
    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}
} // namespace

float warpMipFactor(int type, float amount)
{
    const float a = std::clamp(amount, 0.0f, 1.0f);
    switch (type)
    {
    case kWarpSync:
        return 1.0f + 7.0f * a;
    case kWarpBendPlus:
        return 1.0f + 4.0f * a;
    case kWarpBendMinus:
        return 1.0f + 3.0f * a;
    case kWarpPwm:
        return 1.0f / std::max(1.0f - 0.96f * a, 0.04f);
    case kWarpMirror:
        return 1.0f + a;
    default:
        if (type >= kWarpFmA && type <= kWarpFmNoise)
            return 1.0f + 6.0f * a;
        return 1.0f;
    }
}

void panGains(float pan, float& left, float& right)
{
    const float angle = (pan + 1.0f) * (kPi * 0.25f);
    left = std::cos(angle) * kSqrt2;
    right = std::sin(angle) * kSqrt2;
}

namespace
{
// Where copy i of `voices` sits in the stack, -1 .. 1, four copies from i on.
inline simd::F4 unisonSpread(int voices, int i)
{
    using simd::F4;
    if (voices == 1)
        return F4(0.0f);
    return F4(2.0f) * (F4(float(i)) + F4::of(0.0f, 1.0f, 2.0f, 3.0f)) / F4(float(voices - 1)) - F4(1.0f);
}

void updateUnisonCache(UnisonCache& c, int voices, float detune, float width, float pan)
{
    // Written so that a NaN counts as a change, as it did not compare equal.
    const bool countChanged = c.voices != voices;
    const bool pitchChanged = countChanged || !(c.detune == detune);
    const bool panChanged = countChanged || !(c.width == width) || !(c.pan == pan);
    if (!pitchChanged && !panChanged)
        return;
    if (countChanged)
    {
        c.sqrtVoices = std::sqrt(float(voices));
        c.monoGain = 1.0f / float(voices);
    }
    c.voices = voices;
    c.detune = detune;
    c.width = width;
    c.pan = pan;
    ++c.version;
    using simd::F4;
    // The detune ratios keep the library's exponential: they set the copies' pitch, and a
    // phase that drifts by a rounding would move the edges of synced or frequency-modulated
    // waves. A modulated pan or width leaves them as they are.
    if (pitchChanged)
        for (int i = 0; i < voices; i += 4)
        {
            alignas(16) float ct[4];
            (unisonSpread(voices, i) * F4(detune) * F4(50.0f)).store(ct);
            for (int k = 0; k < 4 && i + k < voices; ++k)
                c.ratio[i + k] = ct[k] == 0.0f ? 1.0f : std::exp2(ct[k] / 1200.0f);
        }
    // A modulated pan or width redoes the gains every block: four copies at a time, the
    // pan's sine and cosine by polynomials. The pan angle (pan + 1) pi / 4 is pi / 4 + t with
    // |t| <= pi / 4, and cos(pi / 4 + t) sqrt 2 = cos t - sin t, sin(pi / 4 + t) sqrt 2 =
    // cos t + sin t.
    if (panChanged)
        for (int i = 0; i < voices; i += 4)
        {
            const F4 copyPan = simd::min(simd::max(unisonSpread(voices, i) * F4(width) + F4(pan), F4(-1.0f)), F4(1.0f));
            F4 sine, cosine;
            simd::fastSinCosQuarter(copyPan * F4(kPi * 0.25f), sine, cosine);
            alignas(16) float l[4], r[4];
            (cosine - sine).store(l);
            (cosine + sine).store(r);
            for (int k = 0; k < 4 && i + k < voices; ++k)
            {
                c.leftGain[i + k] = l[k];
                c.rightGain[i + k] = r[k];
            }
        }
}

// The frame pair a position reads, and how far between them.
struct FramePair
{
    int frame0, frame1;
    float frameMix;
    bool twoRows; // the second frame is read at all
};

TX_ALWAYS_INLINE FramePair framesAt(const Wavetable& table, float position)
{
    const int numFrames = table.numFrames;
    const float f = std::clamp(position, 0.0f, 1.0f) * float(numFrames - 1);
    FramePair p;
    p.frame0 = std::min(int(f), numFrames - 1);
    p.frame1 = std::min(p.frame0 + 1, numFrames - 1);
    p.frameMix = f - float(p.frame0);
    p.twoRows = p.frame1 != p.frame0 && p.frameMix != 0.0f;
    return p;
}

TX_ALWAYS_INLINE float pitchRatio(UnisonCache& cache, float pitchOffset)
{
    if (!(cache.pitchOffset == pitchOffset))
    {
        cache.pitchOffset = pitchOffset;
        cache.pitchRatio = std::exp2(pitchOffset / 12.0f);
    }
    return cache.pitchRatio;
}

// The two warp slots of a block, and the factor their added harmonics put on the increment
// for the mip choice.
struct Warps
{
    WarpSlot slots[2];
    float mipFactor = 1.0f;
    bool phase = false;
    bool amplitude = false;
};

TX_ALWAYS_INLINE Warps makeWarps(const OscBlockParams& p)
{
    Warps w;
    if (p.warpType[0] == kWarpNone && p.warpType[1] == kWarpNone)
        return w;
    for (int s = 0; s < 2; ++s)
    {
        w.slots[s] = makeWarpSlot(p.warpType[s], p.warpAmount[s], p.warpSource[s]);
        w.phase = w.phase || w.slots[s].phase;
        w.amplitude = w.amplitude || w.slots[s].amplitude;
        w.mipFactor *= warpMipFactor(p.warpType[s], p.warpAmount[s]);
    }
    // The mip choice only ever needs a larger increment; never let a warp lower it.
    w.mipFactor = std::max(w.mipFactor, 1.0f);
    return w;
}

// The mip levels of the outer copies for their increments (warps included). The level is
// monotone in the increment and the copies' increments are ordered by their spread, so
// equal levels at both ends mean one level for every copy. A held pitch asks for the same
// levels block after block.
TX_ALWAYS_INLINE void updateMipLevels(UnisonCache& cache, double lowKey, double highKey)
{
    if (lowKey == cache.mipLowKey && highKey == cache.mipHighKey)
        return;
    cache.mipLowKey = lowKey;
    cache.mipHighKey = highKey;
    cache.mipLow = mipLevelFor(lowKey);
    cache.mipHigh = highKey == lowKey ? cache.mipLow : mipLevelFor(highKey);
}

// Adds a block of sums into left and right and writes the mono block; the last group's
// lanes beyond n are dropped.
// Without `sumMono` the mono block is left as it is.
TX_ALWAYS_INLINE void addOutputs(const simd::F4* sumLeft, const simd::F4* sumRight, const simd::F4* sumMono, float* left,
                float* right, float* mono, int n)
{
    using simd::F4;
    const int whole = n / 4;
    for (int g = 0; g < whole; ++g)
    {
        (F4::load(left + 4 * g) + sumLeft[g]).store(left + 4 * g);
        (F4::load(right + 4 * g) + sumRight[g]).store(right + 4 * g);
        if (sumMono != nullptr)
            sumMono[g].store(mono + 4 * g);
    }
    for (int j = 4 * whole; j < n; ++j)
    {
        left[j] += sumLeft[whole].lane(j & 3);
        right[j] += sumRight[whole].lane(j & 3);
        if (sumMono != nullptr)
            mono[j] = sumMono[whole].lane(j & 3);
    }
}

// Four table positions (phases times kFrameSize, in 0 .. kFrameSize, or NaN) as row indices
// in memory and the fractions between them: the index and fraction readTable takes. Neither
// end needs more than one bound: no position is below 0, and a NaN takes the upper bound.
// The indices go out through one store and come back as four loads, which on current cores
// forward from the store and cost fewer steps than moving each lane out of the register.
TX_ALWAYS_INLINE void rowIndices(simd::F4 t, std::int32_t* i0, simd::F4& u)
{
    const simd::I4 i = simd::truncToInt(simd::min(simd::F4(float(kFrameSize - 1)), t));
    i.store(i0);
#if defined(__GNUC__)
    // Otherwise the compiler moves the lanes out one by one after all.
    __asm__("" : "+m"(*reinterpret_cast<std::int32_t(*)[4]>(i0)));
#endif
    u = t - simd::toFloat(i);
}

// One row read at four positions: row[i0] + u (row[i0 + 1] - row[i0]).
TX_ALWAYS_INLINE simd::F4 readRow(const float* row, const std::int32_t* i0, simd::F4 u)
{
    simd::F4 a0, a1;
    simd::gatherPairs(row, i0, a0, a1);
    return a0 + u * (a1 - a0);
}

// Sample group g of every copy, summed in copy order from zero (the order a sample-by-sample
// sum over the copies takes), with the same operations as readTable per copy. t holds table
// positions.
template <bool TwoRows, bool Mono>
TX_ALWAYS_INLINE void sumCopiesAt(const UnisonCache& c, int voices, float frameMix, const PhaseBlock& t, int g,
                                  simd::F4& sumLeft, simd::F4& sumRight, simd::F4& sumMono)
{
    using simd::F4;
    F4 l = F4::zero(), r = F4::zero(), m = F4::zero();
    const F4 mix(frameMix), mono(c.monoGain);
    for (int i = 0; i < voices; ++i)
    {
        alignas(16) std::int32_t i0[4];
        F4 u;
        rowIndices(t[i][g], i0, u);
        F4 v = readRow(c.row0[i], i0, u);
        if constexpr (TwoRows)
            v = v + mix * (readRow(c.row1[i], i0, u) - v);
        l += v * F4(c.copyLeft[i]);
        r += v * F4(c.copyRight[i]);
        if constexpr (Mono)
            m += v * mono;
    }
    sumLeft = l;
    sumRight = r;
    sumMono = m;
}

template <bool TwoRows, bool Mono>
void sumCopies(const UnisonCache& c, int voices, float frameMix, const PhaseBlock& t, simd::F4* sumLeft,
               simd::F4* sumRight, simd::F4* sumMono)
{
    for (int g = 0; g < kGroups; ++g)
        sumCopiesAt<TwoRows, Mono>(c, voices, frameMix, t, g, sumLeft[g], sumRight[g], sumMono[g]);
}

#if TX_SIMD_WIDE
// Eight row indices (0 .. kFrameSize - 1), two to a 64-bit word, moved out of the vector as
// four words: the reads are bound by loads, and moving a word out and splitting it costs
// them none (through memory, each index would be a load of its own).
struct WideRowIndices
{
    std::uint64_t pairs[4];
};

TX_WIDE TX_ALWAYS_INLINE void splitRowIndices(__m256i rows, WideRowIndices& to)
{
    const __m128i low = _mm256_castsi256_si128(rows), high = _mm256_extracti128_si256(rows, 1);
    to.pairs[0] = std::uint64_t(_mm_cvtsi128_si64(low));
    to.pairs[1] = std::uint64_t(_mm_extract_epi64(low, 1));
    to.pairs[2] = std::uint64_t(_mm_cvtsi128_si64(high));
    to.pairs[3] = std::uint64_t(_mm_extract_epi64(high, 1));
}

// One row read at eight positions, as readRow. The pairs row[i], row[i + 1] load as 64-bit
// halves, which costs fewer steps here than the processors' gathers.
TX_WIDE TX_ALWAYS_INLINE __m256 readRowWide(const float* row, const WideRowIndices& i,
                                                                    __m256 u)
{
    auto pairs = [row, &i](int k) { // lanes 2k and 2k + 1
        const std::uint64_t two = i.pairs[k];
        const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(row + std::uint32_t(two))));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(row + (two >> 32)));
    };
    const __m256 p0 = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(0)), pairs(2), 1); // a0 b0 a1 b1 | a4 ..
    const __m256 p1 = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(1)), pairs(3), 1); // a2 b2 a3 b3 | a6 ..
    const __m256 a0 = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 a1 = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(a0, _mm256_mul_ps(u, _mm256_sub_ps(a1, a0)));
}

// Eight samples of one copy at table positions x, read and added into its sums: the
// operations of sumCopiesAt lane for lane, without fused multiply-adds, so the same bits.
template <bool TwoRows, bool Mono>
TX_WIDE TX_ALWAYS_INLINE void addCopyWide(const UnisonCache& c, int i, __m256 x, __m256 mix,
                                                                  __m256& l, __m256& r, __m256& m)
{
    // As rowIndices: a NaN takes the upper bound.
    const __m256i rows = _mm256_cvttps_epi32(_mm256_min_ps(x, _mm256_set1_ps(float(kFrameSize - 1))));
    const __m256 u = _mm256_sub_ps(x, _mm256_cvtepi32_ps(rows));
    WideRowIndices at;
    splitRowIndices(rows, at);
    __m256 v = readRowWide(c.row0[i], at, u);
    if constexpr (TwoRows)
        v = _mm256_add_ps(v, _mm256_mul_ps(mix, _mm256_sub_ps(readRowWide(c.row1[i], at, u), v)));
    l = _mm256_add_ps(l, _mm256_mul_ps(v, _mm256_broadcast_ss(c.copyLeft + i)));
    r = _mm256_add_ps(r, _mm256_mul_ps(v, _mm256_broadcast_ss(c.copyRight + i)));
    if constexpr (Mono)
        m = _mm256_add_ps(m, _mm256_mul_ps(v, _mm256_set1_ps(c.monoGain)));
}

// sumCopies over two groups at a time, for positions from the general phase steps.
template <bool TwoRows, bool Mono>
TX_WIDE void sumCopiesWide(const UnisonCache& c, int voices, float frameMix,
                                                   const PhaseBlock& t, simd::F4* sumLeft, simd::F4* sumRight,
                                                   simd::F4* sumMono)
{
    static_assert(sizeof(simd::F4) == 4 * sizeof(float) && kGroups == 4, "a block is two halves of eight lanes");
    const __m256 mix = _mm256_set1_ps(frameMix);
    __m256 l[2], r[2], m[2];
    for (int h = 0; h < 2; ++h)
        l[h] = r[h] = m[h] = _mm256_setzero_ps();
    for (int i = 0; i < voices; ++i)
        for (int h = 0; h < 2; ++h)
            addCopyWide<TwoRows, Mono>(c, i, _mm256_loadu_ps(reinterpret_cast<const float*>(&t[i][2 * h])), mix, l[h],
                                       r[h], m[h]);
    for (int h = 0; h < 2; ++h)
    {
        _mm256_storeu_ps(reinterpret_cast<float*>(sumLeft + 2 * h), l[h]);
        _mm256_storeu_ps(reinterpret_cast<float*>(sumRight + 2 * h), r[h]);
        _mm256_storeu_ps(reinterpret_cast<float*>(sumMono + 2 * h), m[h]);
    }
}

// Copy-major eight-sample halves of a block of table positions: x[i][h] holds samples
// 8h .. 8h + 7 of copy i.
using WidePositions = __m256[kMaxUnison][2];

// Eight steps of the copies in one vector: steps j and j + 4 go side by side, and a
// transpose in each half of the vector gives each copy its eight samples.
TX_WIDE TX_ALWAYS_INLINE void stepEight(__m256d& ph, __m256d d, __m256d cycle, __m256* x)
{
    __m128 s[8];
    stepFour(ph, d, cycle, s);
    stepFour(ph, d, cycle, s + 4);
    __m256 t[4];
    for (int j = 0; j < 4; ++j)
        t[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(s[j]), s[j + 4], 1);
    const __m256 t01lo = _mm256_unpacklo_ps(t[0], t[1]), t01hi = _mm256_unpackhi_ps(t[0], t[1]);
    const __m256 t23lo = _mm256_unpacklo_ps(t[2], t[3]), t23hi = _mm256_unpackhi_ps(t[2], t[3]);
    x[0] = _mm256_shuffle_ps(t01lo, t23lo, _MM_SHUFFLE(1, 0, 1, 0));
    x[2] = _mm256_shuffle_ps(t01lo, t23lo, _MM_SHUFFLE(3, 2, 3, 2));
    x[4] = _mm256_shuffle_ps(t01hi, t23hi, _MM_SHUFFLE(1, 0, 1, 0));
    x[6] = _mm256_shuffle_ps(t01hi, t23hi, _MM_SHUFFLE(3, 2, 3, 2));
}

// The table positions of every copy, as stepPhaseQuads takes the steps: all quads side by
// side, so their chains of additions overlap. `end` gets the phases after the block, in
// table positions.
template <int Quads>
TX_WIDE void stepPositionsWide(const double* phases, const double* inc, const __m256d* used,
                                                      WidePositions& x, __m256d* end)
{
    const __m256d cycle = _mm256_set1_pd(double(kFrameSize));
    __m256d ph[Quads], d[Quads];
    for (int q = 0; q < Quads; ++q)
    {
        // Lanes past the last copy step from zero by zero and are neither read nor stored.
        ph[q] = _mm256_and_pd(used[q], _mm256_mul_pd(_mm256_loadu_pd(phases + 4 * q), cycle));
        d[q] = _mm256_and_pd(used[q], _mm256_mul_pd(_mm256_loadu_pd(inc + 4 * q), cycle));
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
    for (int h = 0; h < 2; ++h)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
        for (int q = 0; q < Quads; ++q)
            stepEight(ph[q], d[q], cycle, &x[4 * q][h]);
    for (int q = 0; q < Quads; ++q)
        end[q] = ph[q];
}

void runUnisonStack(double* phases, float frameMix, bool twoRows, bool monoWanted, int voices, float* left,
                    float* right, float* mono, int n, const UnisonCache& cache);

// A unison stack with its increments below one cycle, in eight lanes: the positions of all
// copies, then copy by copy its reads added into the sums, in copy order as in sumCopiesAt.
// A phase outside 0..1 hands the block to the general steps of runUnisonStack.
template <bool TwoRows, bool Mono>
TX_WIDE void renderUnisonWide(double* phases, const UnisonCache& c, int voices,
                                                     float frameMix, float* left, float* right, float* mono, int n)
{
    static_assert(kControlBlock == 16 && kMaxUnison % 4 == 0, "two halves of eight samples, whole quads");
    const int quads = (voices + 3) / 4;
    __m256d used[kMaxUnison / 4];
    __m256d outside = _mm256_setzero_pd();
    for (int q = 0; q < quads; ++q)
    {
        const __m256d copy = _mm256_setr_pd(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3);
        used[q] = _mm256_cmp_pd(copy, _mm256_set1_pd(double(voices)), _CMP_LT_OQ);
        const __m256d p = _mm256_loadu_pd(phases + 4 * q);
        const __m256d in = _mm256_and_pd(_mm256_cmp_pd(p, _mm256_setzero_pd(), _CMP_GE_OQ),
                                         _mm256_cmp_pd(p, _mm256_set1_pd(1.0), _CMP_LT_OQ));
        outside = _mm256_or_pd(outside, _mm256_andnot_pd(in, used[q]));
    }
    if (_mm256_movemask_pd(outside) != 0)
    {
        runUnisonStack(phases, frameMix, TwoRows, Mono, voices, left, right, mono, n, c);
        return;
    }

    WidePositions x;
    __m256d end[kMaxUnison / 4];
    switch (quads)
    {
    case 1: stepPositionsWide<1>(phases, c.inc, used, x, end); break;
    case 2: stepPositionsWide<2>(phases, c.inc, used, x, end); break;
    case 3: stepPositionsWide<3>(phases, c.inc, used, x, end); break;
    default: stepPositionsWide<4>(phases, c.inc, used, x, end); break;
    }
    const __m256 mix = _mm256_set1_ps(frameMix);
    __m256 l0 = _mm256_setzero_ps(), r0 = l0, m0 = l0, l1 = l0, r1 = l0, m1 = l0;
    for (int i = 0; i < voices; ++i)
    {
        addCopyWide<TwoRows, Mono>(c, i, x[i][0], mix, l0, r0, m0);
        addCopyWide<TwoRows, Mono>(c, i, x[i][1], mix, l1, r1, m1);
    }
    if (n == kControlBlock)
    {
        for (int q = 0; q < quads; ++q)
            _mm256_maskstore_pd(phases + 4 * q, _mm256_castpd_si256(used[q]),
                                _mm256_mul_pd(end[q], _mm256_set1_pd(1.0 / double(kFrameSize))));
        _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), l0));
        _mm256_storeu_ps(left + 8, _mm256_add_ps(_mm256_loadu_ps(left + 8), l1));
        _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), r0));
        _mm256_storeu_ps(right + 8, _mm256_add_ps(_mm256_loadu_ps(right + 8), r1));
        if constexpr (Mono)
        {
            _mm256_storeu_ps(mono, m0);
            _mm256_storeu_ps(mono + 8, m1);
        }
        return;
    }
    for (int k = 0; k < voices; ++k)
        phases[k] = phaseAfter(phases[k], c.inc[k], n);
    simd::F4 sumLeft[kGroups], sumRight[kGroups], sumMono[kGroups];
    const __m256 sums[3][2] = {{l0, l1}, {r0, r1}, {m0, m1}};
    simd::F4* to[3] = {sumLeft, sumRight, sumMono};
    for (int k = 0; k < 3; ++k)
        for (int h = 0; h < 2; ++h)
            _mm256_storeu_ps(reinterpret_cast<float*>(to[k] + 2 * h), sums[k][h]);
    addOutputs(sumLeft, sumRight, Mono ? sumMono : nullptr, left, right, mono, n);
}
#endif

// Every copy's reads and sums, in four lanes or, where the processor has them, eight.
template <bool TwoRows, bool Mono>
void sumAllCopies(const UnisonCache& c, int voices, float frameMix, const PhaseBlock& t, simd::F4* sumLeft,
                  simd::F4* sumRight, simd::F4* sumMono)
{
#if TX_SIMD_WIDE
    if (useWideLanes())
    {
        sumCopiesWide<TwoRows, Mono>(c, voices, frameMix, t, sumLeft, sumRight, sumMono);
        return;
    }
#endif
    sumCopies<TwoRows, Mono>(c, voices, frameMix, t, sumLeft, sumRight, sumMono);
}

// Each copy's increment, rows and gains, unless the cache holds them for this block's pitch,
// level, table and frames already.
void prepareUnwarpedCopies(UnisonCache& c, const Wavetable& table, const FramePair& frames, float level,
                           double baseInc, double warpFactor, int voices)
{
    if (c.blockVersion == c.version && c.blockBaseInc == baseInc && c.blockWarpFactor == warpFactor
        && c.blockLevel == level && c.blockTable == &table && c.blockFrame0 == frames.frame0
        && c.blockFrame1 == frames.frame1)
        return;
    c.blockVersion = c.version;
    c.blockBaseInc = baseInc;
    c.blockWarpFactor = warpFactor;
    c.blockLevel = level;
    c.blockTable = &table;
    c.blockFrame0 = frames.frame0;
    c.blockFrame1 = frames.frame1;
    const float copyLevel = level / c.sqrtVoices;
    bool simple = true;
    for (int i = 0; i < voices; ++i)
    {
        c.inc[i] = double(c.ratio[i]) * baseInc;
        simple = simple && c.inc[i] >= 0.0 && c.inc[i] < 1.0;
        const int mip = c.mipLow == c.mipHigh ? c.mipLow : mipLevelFor(c.inc[i] * warpFactor);
        c.row0[i] = table.row(frames.frame0, mip);
        c.row1[i] = table.row(frames.frame1, mip);
        c.copyLeft[i] = c.leftGain[i] * copyLevel;
        c.copyRight[i] = c.rightGain[i] * copyLevel;
    }
    c.blockSimpleInc = simple;
}

#if TX_SIMD_WIDE
// renderPlainCopy for a phase in 0..1 and an increment below one cycle, in eight lanes: the
// closed form of stepOnePhase four doubles at a time, then its reads and sums, lane for lane
// the same operations. One row or two is a parameter of the kernel: a branch between them
// would cost the one-row read a frame of saved registers.
template <bool TwoRows>
TX_WIDE void renderPlainCopyWide(double& phase, float frameMix, bool monoWanted, float* left,
                                                         float* right, float* mono, const UnisonCache& cache)
{
    static_assert(kControlBlock == 16, "two halves of eight samples");
    const double start = phase, inc = cache.inc[0];
    const __m256d p = _mm256_set1_pd(start), d = _mm256_set1_pd(inc), sc = _mm256_set1_pd(double(kFrameSize));
    __m256 t[2];
    for (int h = 0; h < 2; ++h)
    {
        __m128 q[2];
        for (int k = 0; k < 2; ++k)
        {
            const double j = double(8 * h + 4 * k);
            __m256d v = _mm256_add_pd(p, _mm256_mul_pd(_mm256_setr_pd(j, j + 1, j + 2, j + 3), d));
            v = _mm256_sub_pd(v, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v))); // not negative: the floor
            q[k] = _mm256_cvtpd_ps(_mm256_mul_pd(v, sc));
        }
        t[h] = _mm256_insertf128_ps(_mm256_castps128_ps256(q[0]), q[1], 1);
    }
    const double end = start + double(kControlBlock) * inc;
    phase = end - double(static_cast<long long>(end));

    const __m256 top = _mm256_set1_ps(float(kFrameSize - 1)), zero = _mm256_setzero_ps();
    const __m256 lg = _mm256_set1_ps(cache.copyLeft[0]), rg = _mm256_set1_ps(cache.copyRight[0]);
    const __m256 mg = _mm256_set1_ps(cache.monoGain), mix = _mm256_set1_ps(frameMix);
    for (int h = 0; h < 2; ++h)
    {
        const __m256i rows = _mm256_cvttps_epi32(_mm256_min_ps(t[h], top));
        const __m256 u = _mm256_sub_ps(t[h], _mm256_cvtepi32_ps(rows));
        WideRowIndices at;
        splitRowIndices(rows, at);
        __m256 v = readRowWide(cache.row0[0], at, u);
        if constexpr (TwoRows)
            v = _mm256_add_ps(v, _mm256_mul_ps(mix, _mm256_sub_ps(readRowWide(cache.row1[0], at, u), v)));
        // Sums from zero, as across copies.
        float* l = left + 8 * h;
        float* r = right + 8 * h;
        _mm256_storeu_ps(l, _mm256_add_ps(_mm256_loadu_ps(l), _mm256_add_ps(zero, _mm256_mul_ps(v, lg))));
        _mm256_storeu_ps(r, _mm256_add_ps(_mm256_loadu_ps(r), _mm256_add_ps(zero, _mm256_mul_ps(v, rg))));
        if (monoWanted)
            _mm256_storeu_ps(mono + 8 * h, _mm256_add_ps(zero, _mm256_mul_ps(v, mg)));
    }
}
#endif

// A single copy over a whole block, the commonest oscillator: the same steps with nothing
// to sum across copies.
void renderPlainCopyFourLanes(double& phase, float frameMix, bool twoRows, bool monoWanted, float* left,
                              float* right, float* mono, const UnisonCache& cache)
{
    using simd::F4;
    const double inc = cache.inc[0];
    F4 t[kGroups];
    if (cache.blockSimpleInc && phase >= 0.0 && phase < 1.0)
        stepOnePhase(phase, inc, kControlBlock, t, double(kFrameSize));
    else
    {
        PhaseBlock any;
        stepPhasesAnyIncrement(&phase, &inc, 1, kControlBlock, any);
        for (int g = 0; g < kGroups; ++g)
            t[g] = any[0][g] * F4(float(kFrameSize));
    }
    const F4 lg(cache.copyLeft[0]), rg(cache.copyRight[0]), mg(cache.monoGain), mix(frameMix);
    F4 sumLeft[kGroups], sumRight[kGroups], sumMono[kGroups];
    for (int g = 0; g < kGroups; ++g)
    {
        alignas(16) std::int32_t i0[4];
        F4 u;
        rowIndices(t[g], i0, u);
        F4 v = readRow(cache.row0[0], i0, u);
        if (twoRows)
            v = v + mix * (readRow(cache.row1[0], i0, u) - v);
        // Sums from zero, as across copies.
        sumLeft[g] = F4::zero() + v * lg;
        sumRight[g] = F4::zero() + v * rg;
        sumMono[g] = F4::zero() + v * mg;
    }
    addOutputs(sumLeft, sumRight, monoWanted ? sumMono : nullptr, left, right, mono, kControlBlock);
}

TX_ALWAYS_INLINE void renderPlainCopy(double& phase, float frameMix, bool twoRows, bool monoWanted, float* left,
                                      float* right, float* mono, const UnisonCache& cache)
{
#if TX_SIMD_WIDE
    if (cache.blockSimpleInc && phase >= 0.0 && phase < 1.0 && useWideLanes())
    {
        (twoRows ? renderPlainCopyWide<true> : renderPlainCopyWide<false>)(phase, frameMix, monoWanted, left, right,
                                                                           mono, cache);
        return;
    }
#endif
    renderPlainCopyFourLanes(phase, frameMix, twoRows, monoWanted, left, right, mono, cache);
}

// Whether every value (phases or increments) lies in 0..1 (a NaN does not), two at a time.
TX_ALWAYS_INLINE bool allInCycle(const double* values, int count)
{
    int i = 0;
#if TX_SIMD_SSE2
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    __m128d in = _mm_cmpeq_pd(zero, zero);
    for (; i + 2 <= count; i += 2)
    {
        const __m128d p = _mm_loadu_pd(values + i);
        in = _mm_and_pd(in, _mm_and_pd(_mm_cmpge_pd(p, zero), _mm_cmplt_pd(p, one)));
    }
    if (_mm_movemask_pd(in) != 3)
        return false;
#endif
    for (; i < count; ++i)
        if (!(values[i] >= 0.0 && values[i] < 1.0))
            return false;
    return true;
}

// A unison stack without warps (or a single copy in a short block): the phases of all
// copies first, then group by group every copy's read and sums.
TX_NOINLINE void runUnisonStack(double* phases, float frameMix, bool twoRows, bool monoWanted,
                                              int voices, float* left, float* right, float* mono, int n,
                                              const UnisonCache& cache)
{
    using simd::F4;
    // Every phase in 0..1, every increment below one cycle.
    const bool simplePhases = cache.blockSimpleInc && allInCycle(phases, voices);
    PhaseBlock t;
    if (simplePhases)
        stepPhases<kFrameSize>(phases, cache.inc, voices, n, t);
    else
    {
        stepPhasesAnyIncrement(phases, cache.inc, voices, n, t);
        for (int i = 0; i < voices; ++i)
            for (int g = 0; g < kGroups; ++g)
                t[i][g] *= F4(float(kFrameSize));
    }
    F4 sumLeft[kGroups], sumRight[kGroups], sumMono[kGroups];
    if (twoRows)
    {
        if (monoWanted)
            sumAllCopies<true, true>(cache, voices, frameMix, t, sumLeft, sumRight, sumMono);
        else
            sumAllCopies<true, false>(cache, voices, frameMix, t, sumLeft, sumRight, sumMono);
    }
    else if (monoWanted)
        sumAllCopies<false, true>(cache, voices, frameMix, t, sumLeft, sumRight, sumMono);
    else
        sumAllCopies<false, false>(cache, voices, frameMix, t, sumLeft, sumRight, sumMono);
    addOutputs(sumLeft, sumRight, monoWanted ? sumMono : nullptr, left, right, mono, n);
}

// A unison stack (or a single copy in a short block): in eight lanes where it can.
TX_NOINLINE void runUnison(double* phases, float frameMix, bool twoRows, bool monoWanted, int voices,
                                         float* left, float* right, float* mono, int n, const UnisonCache& cache)
{
#if TX_SIMD_WIDE
    // A single copy takes the closed form of stepOnePhase instead.
    if (voices > 1 && cache.blockSimpleInc && useWideLanes())
    {
        auto wide = twoRows ? (monoWanted ? renderUnisonWide<true, true> : renderUnisonWide<true, false>)
                            : (monoWanted ? renderUnisonWide<false, true> : renderUnisonWide<false, false>);
        wide(phases, cache, voices, frameMix, left, right, mono, n);
        return;
    }
#endif
    runUnisonStack(phases, frameMix, twoRows, monoWanted, voices, left, right, mono, n, cache);
}

// Copies without warps, the commonest oscillator (a plain single copy, or a unison stack),
// once the cache holds their increments, rows and gains.
TX_ALWAYS_INLINE void runUnwarped(double* phases, float frameMix, bool twoRows, bool monoWanted, int voices,
                                  float* left, float* right, float* mono, int n, const UnisonCache& cache)
{
    if (voices == 1 && n == kControlBlock)
        renderPlainCopy(phases[0], frameMix, twoRows, monoWanted, left, right, mono, cache);
    else
        runUnison(phases, frameMix, twoRows, monoWanted, voices, left, right, mono, n, cache);
}

void renderUnwarped(double* phases, const Wavetable& table, const FramePair& frames, const OscBlockParams& p,
                    double baseInc, double warpFactor, int voices, float* left, float* right, float* mono, int n,
                    UnisonCache& cache)
{
    updateMipLevels(cache, double(cache.ratio[0]) * baseInc * warpFactor,
                    double(cache.ratio[voices - 1]) * baseInc * warpFactor);
    prepareUnwarpedCopies(cache, table, frames, p.level, baseInc, warpFactor, voices);
    runUnwarped(phases, frames.frameMix, frames.twoRows, p.monoWanted, voices, left, right, mono, n, cache);
}

// Whether a block without warp types has the inputs of the last one (the frames, pitch,
// unison, level and mip choices then stand as they are). The fields from the table to the
// warp types lie side by side without padding and compare bit for bit: the same bits give
// the same values, and a block whose bits differ (0 against -0) is only made afresh.
constexpr std::size_t kKeptBytes = offsetof(OscBlockParams, warpAmount);
static_assert(kKeptBytes == sizeof(const Wavetable*) + 9 * sizeof(float), "no padding among the kept inputs");

TX_ALWAYS_INLINE bool sameUnwarpedInputs(const UnisonCache& c, const OscBlockParams& p, float baseFrequency,
                                         float sampleRate)
{
    return c.keptValid && std::memcmp(&c.kept, &p, kKeptBytes) == 0 && c.keptBaseFrequency == baseFrequency
        && c.keptSampleRate == sampleRate;
}

void keepUnwarpedInputs(UnisonCache& c, const OscBlockParams& p, float baseFrequency, float sampleRate,
                        const FramePair& frames)
{
    c.keptValid = p.warpType[0] == kWarpNone && p.warpType[1] == kWarpNone;
    c.kept = p;
    c.keptBaseFrequency = baseFrequency;
    c.keptSampleRate = sampleRate;
    c.keptFrameMix = frames.frameMix;
    c.keptTwoRows = frames.twoRows;
}

// A block whose inputs changed, or with warps.
void renderChangedBlock(double* phases, const OscBlockParams& p, float baseFrequency, float sampleRate, float* left,
                        float* right, float* mono, int n, UnisonCache& cache)
{
    const Wavetable* table = p.table;
    if (table == nullptr || table->numFrames <= 0)
    {
        std::fill(mono, mono + n, 0.0f);
        return;
    }
    const FramePair frames = framesAt(*table, p.position);
    const float frequency = baseFrequency * pitchRatio(cache, p.pitchOffset);
    const Warps warps = makeWarps(p);
    const int voices = std::clamp(p.voices, 1, kMaxUnison);
    updateUnisonCache(cache, voices, p.detune, p.width, p.pan);
    const double baseInc = double(frequency) / double(sampleRate);
    const double warpFactor = double(warps.mipFactor);
    if (!warps.phase && !warps.amplitude)
    {
        renderUnwarped(phases, *table, frames, p, baseInc, warpFactor, voices, left, right, mono, n, cache);
        keepUnwarpedInputs(cache, p, baseFrequency, sampleRate, frames);
        return;
    }
    cache.keptValid = false;

    const float copyLevel = p.level / cache.sqrtVoices;
    updateMipLevels(cache, double(cache.ratio[0]) * baseInc * warpFactor,
                    double(cache.ratio[voices - 1]) * baseInc * warpFactor);

    double inc[kMaxUnison] = {}; // whole: the phase steps read pairs
    for (int i = 0; i < voices; ++i)
        inc[i] = double(cache.ratio[i]) * baseInc;
    // Every phase in 0..1, every increment below one cycle.
    const bool simplePhases = allInCycle(inc, voices) && allInCycle(phases, voices);
    PhaseBlock x;
    if (simplePhases)
        stepPhases(phases, inc, voices, n, x);
    else
        stepPhasesAnyIncrement(phases, inc, voices, n, x);

    // Each copy's block, summed from zero in copy order, as a sample-by-sample sum would.
    const CopyContext copy{table, frames.frame0, frames.frame1, frames.frameMix, frames.twoRows,
                           warps.slots, warps.phase, warps.amplitude};
    using simd::F4;
    F4 sumLeft[kGroups], sumRight[kGroups], sumMono[kGroups];
    for (int g = 0; g < kGroups; ++g)
        sumLeft[g] = sumRight[g] = sumMono[g] = F4::zero();
    const F4 mg(cache.monoGain);
    for (int i = 0; i < voices; ++i)
    {
        const int level = cache.mipLow == cache.mipHigh ? cache.mipLow : mipLevelFor(inc[i] * warpFactor);
        F4 v[kGroups];
        renderCopy(copy, level, x[i], v);
        const F4 lg(cache.leftGain[i] * copyLevel), rg(cache.rightGain[i] * copyLevel);
        for (int g = 0; g < kGroups; ++g)
        {
            sumLeft[g] += v[g] * lg;
            sumRight[g] += v[g] * rg;
            sumMono[g] += v[g] * mg;
        }
    }
    addOutputs(sumLeft, sumRight, sumMono, left, right, mono, n);
}
} // namespace

void renderWavetableOsc(double* phases, const OscBlockParams& p, float baseFrequency, float sampleRate, float* left,
                        float* right, float* mono, int n, UnisonCache& cache)
{
    // Kept inputs have a table with frames: it was checked when they were kept.
    if (sameUnwarpedInputs(cache, p, baseFrequency, sampleRate))
        runUnwarped(phases, cache.keptFrameMix, cache.keptTwoRows, p.monoWanted, cache.voices, left, right, mono, n,
                    cache);
    else
        renderChangedBlock(phases, p, baseFrequency, sampleRate, left, right, mono, n, cache);
}

namespace
{
// The sub's phases from one in 0..1 by a step below half a cycle, where one subtraction is
// the general wrap, bit for bit. Four steps are taken without it first: the phases only
// grow, so when the fourth is still below a cycle none wrapped, and otherwise the four are
// taken again one by one. Returns the phase after n steps.
double subPhasesInCycle(double ph, double dt, float* x, int n)
{
    auto step = [dt](double v) {
        v += dt;
        return v >= 1.0 ? v - 1.0 : v;
    };
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        double s1 = ph + dt, s2 = s1 + dt, s3 = s2 + dt, s4 = s3 + dt;
        if (s4 >= 1.0)
        {
            s1 = step(ph);
            s2 = step(s1);
            s3 = step(s2);
            s4 = step(s3);
        }
        x[j] = float(ph);
        x[j + 1] = float(s1);
        x[j + 2] = float(s2);
        x[j + 3] = float(s3);
        ph = s4;
    }
    for (; j < n; ++j)
    {
        x[j] = float(ph);
        ph = step(ph);
    }
    return ph;
}
} // namespace

void renderSub(double& phase, int shape, float frequency, float level, float pan, float sampleRate, float* left,
               float* right, float* mono, int n, bool exactSine)
{
    const float dt = std::clamp(frequency / sampleRate, 1e-9f, 0.45f);
    float lg, rg;
    panGains(pan, lg, rg);
    lg *= level;
    rg *= level;
    double ph = phase;
    if (shape != 1 && shape != 2 && shape != 3 && !exactSine)
    {
        // The sine four samples at a time: the phases as before, the sine by polynomials.
        alignas(16) float x[kControlBlock];
        if (ph >= 0.0 && ph < 1.0)
            ph = subPhasesInCycle(ph, double(dt), x, n);
        else
            for (int j = 0; j < n; ++j)
            {
                x[j] = float(ph);
                ph = wrapPhase(ph + double(dt));
            }
        phase = ph;
        using simd::F4;
        const F4 l(lg), r(rg), twoPi(2.0f * kPi);
        const int whole = n & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const F4 v = simd::fastSinCycle(twoPi * F4::load(x + j));
            (F4::load(left + j) + v * l).store(left + j);
            (F4::load(right + j) + v * r).store(right + j);
            v.store(mono + j);
        }
        for (int j = whole; j < n; ++j)
        {
            const float v = simd::fastSinCycle(F4(2.0f * kPi * x[j])).lane(0);
            left[j] += v * lg;
            right[j] += v * rg;
            mono[j] = v;
        }
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        const float x = float(ph);
        float v;
        switch (shape)
        {
        case 1:
            v = x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x;
            break;
        case 2:
            v = 2.0f * x - 1.0f - blep(x, dt);
            break;
        case 3:
            v = (x < 0.5f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.5f), dt);
            break;
        default:
            v = std::sin(2.0f * kPi * x);
            break;
        }
        left[j] += v * lg;
        right[j] += v * rg;
        mono[j] = v;
        ph = wrapPhase(ph + double(dt));
    }
    phase = ph;
}

namespace
{
inline float noiseSample(float* m, int type, std::uint32_t& rng)
{
    const float e = bipolarDraw(rng);
    switch (type)
    {
    case 1:
        m[0] = 0.99765f * m[0] + 0.099046f * e;
        m[1] = 0.963f * m[1] + 0.2965164f * e;
        m[2] = 0.57f * m[2] + 1.0526913f * e;
        return (m[0] + m[1] + m[2] + 0.1848f * e) * 0.25f;
    case 2:
        m[0] = std::clamp(0.998f * m[0] + 0.06f * e, -1.0f, 1.0f);
        return 1.6f * m[0];
    case 3:
        if (uniformDraw(rng) < 0.0015f)
            return bipolarDraw(rng) * 1.5f;
        return 0.0f;
    default:
        return 0.6f * e;
    }
}
} // namespace

void renderNoise(float state[2][3], int type, float level, float pan, std::uint32_t& rng, float* left, float* right,
                 float* mono, int n)
{
    float lg, rg;
    panGains(pan, lg, rg);
    lg *= level;
    rg *= level;
    for (int j = 0; j < n; ++j)
    {
        const float l = noiseSample(state[0], type, rng);
        const float r = noiseSample(state[1], type, rng);
        left[j] += l * lg;
        right[j] += r * rg;
        mono[j] = 0.5f * (l + r);
    }
}

bool wideUnisonLanesAvailable()
{
#if TX_SIMD_WIDE
    return cpuHasWideLanes;
#else
    return false;
#endif
}

void allowWideUnisonLanes(bool allowed)
{
#if TX_SIMD_WIDE
    wideLanesAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}
} // namespace tx
