#include "engine/Filter.h"

#include "engine/FastMath.h"
#include "engine/SimdWide.h"
#include "params/Limits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tx
{
namespace
{
constexpr double kDefaultRate = 48000.0;
constexpr double kMaxCombRate = 768000.0;

// NaN-safe clamp: a NaN takes the lower bound. The value of std::fmin(std::fmax(x, lo), hi),
// signed zeros included, without the library calls.
inline float clampSafe(float x, float lo, float hi) noexcept
{
    const float above = x > lo ? x : lo;
    return above < hi ? above : hi;
}

const float kFormantTable[5][3] = {
    {730.0f, 1090.0f, 2440.0f}, {530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},  {300.0f, 870.0f, 2240.0f}};

using simd::F4;
using simd::M4;
#if TX_SIMD_WIDE
using simd::F8;
#endif

// The kernels run filter chains side by side, one per lane of a vector: four lanes, or
// eight where the processor has them. A chain is one channel of one slot; the drivers below
// list the chains (a centred mono voice needs only one for both its channels), and lanes
// beyond the list run on silence and are dropped.
constexpr int kLanes = 4;
constexpr int kMemories = 13;

template <class V>
constexpr int laneCount() noexcept
{
    return int(sizeof(V) / sizeof(float));
}

template <class V>
using MaskOf = decltype(V(0.0f) == V(0.0f));

// A vector whose lane l holds value(l).
template <class Value>
inline F4 lanesOf(F4*, Value value) noexcept
{
    return F4::of(value(0), value(1), value(2), value(3));
}
#if TX_SIMD_WIDE
template <class Value>
TX_WIDE inline F8 lanesOf(F8*, Value value) noexcept
{
    return F8::of(value(0), value(1), value(2), value(3), value(4), value(5), value(6), value(7));
}
#endif
template <class V, class Value>
inline V lanesOf(Value value) noexcept
{
    return lanesOf(static_cast<V*>(nullptr), value);
}

// One chain as a lane: the slot whose coefficients and mix it runs with, its memories and
// the bus it filters in place. A mono voice's chain also writes its other channel's memories
// and bus (`twin`); any other chain names its own there.
struct Chain
{
    const FilterState* slot;
    float mix;
    float* memory;
    float* twinMemory;
    float* bus;
    float* twin;
};

// The coefficients of the slot behind each lane, gathered once per block.
template <class V>
struct Lanes
{
    using M = MaskOf<V>;
    V g, k, kg, svfNorm;                        // state-variable: k + g precomputed
    V G, G2, G3, fb, stateNorm, inputNorm, outGain; // ladder: G^2, G^3, 1 + 0.5 fb
    V driveGain, driveComp;
    M driveOn;                                  // lanes whose drive gain exceeds 1
    V mix;
    M dry;                                      // lanes at mix 0 keep their input exactly
    V formantG[3], formantK[3], formantKg[3], formantNorm[3], formantW[3];
    bool anyDrive = false;
    bool anyDry = false;
    // A lane at mix 1 outputs the filtered sample itself (in + 1 (wet - in) is wet up to its
    // rounding), whatever the other lanes' mixes. `raw`: every lane does (or filterTick,
    // which wants the filter's own output).
    M wet;
    bool anyWet = false;
    bool raw = false;
};

// The four coefficients side by side from byte First of every lane's slot, as four vectors.
template <size_t First>
inline void loadRow(const Chain* ch, F4& a, F4& b, F4& c, F4& d) noexcept
{
    const auto row = [ch](int l) { return reinterpret_cast<const float*>(reinterpret_cast<const char*>(ch[l].slot) + First); };
    a = F4::load(row(0)), b = F4::load(row(1)), c = F4::load(row(2)), d = F4::load(row(3));
    simd::transpose(a, b, c, d);
}

#if TX_SIMD_WIDE
template <size_t First>
TX_WIDE inline void loadRow(const Chain* ch, F8& a, F8& b, F8& c, F8& d) noexcept
{
    const auto row = [ch](int l) { return reinterpret_cast<const float*>(reinterpret_cast<const char*>(ch[l].slot) + First); };
    F8* out[kLanes] = {&a, &b, &c, &d};
    for (int l = 0; l < kLanes; ++l)
        *out[l] = simd::joinHalves(F4::load(row(l)), F4::load(row(l + kLanes)));
    simd::transposeHalves(a, b, c, d);
}
#endif

static_assert(offsetof(FilterState, driveGain) - offsetof(FilterState, g) == 3 * sizeof(float));
static_assert(offsetof(FilterState, ladderInputNorm) - offsetof(FilterState, ladderG) == 3 * sizeof(float));

// Only what the type reads is gathered (in place: the whole set is large for eight lanes).
template <int Type, class V>
void loadLanes(Lanes<V>& c, const Chain* ch) noexcept
{
    const auto field = [ch](float FilterState::*f) { return lanesOf<V>([=](int l) { return ch[l].slot->*f; }); };
    const auto band = [ch](float (FilterState::*f)[3], int j) {
        return lanesOf<V>([=](int l) { return (ch[l].slot->*f)[j]; });
    };
    if constexpr (Type <= kFilterSvfNotch)
    {
        loadRow<offsetof(FilterState, g)>(ch, c.g, c.k, c.svfNorm, c.driveGain);
        c.kg = c.k + c.g;
    }
    else
        c.driveGain = field(&FilterState::driveGain);
    c.driveOn = c.driveGain > V(1.0f);
    c.anyDrive = any(c.driveOn);
    c.driveComp = c.anyDrive ? field(&FilterState::driveComp) : V(1.0f);
    c.mix = lanesOf<V>([ch](int l) { return ch[l].mix; });
    c.dry = c.mix == V(0.0f);
    c.anyDry = any(c.dry);
    c.wet = c.mix == V(1.0f);
    c.anyWet = any(c.wet);
    c.raw = all(c.wet);
    if constexpr (Type == kFilterLadderLp24 || Type == kFilterLadderLp12)
    {
        loadRow<offsetof(FilterState, ladderG)>(ch, c.G, c.fb, c.stateNorm, c.inputNorm);
        c.G2 = c.G * c.G;
        c.G3 = c.G2 * c.G;
        c.outGain = V(1.0f) + V(0.5f) * c.fb;
    }
    else if constexpr (Type == kFilterFormant)
    {
        for (int j = 0; j < 3; ++j)
        {
            c.formantG[j] = band(&FilterState::formantG, j);
            c.formantK[j] = band(&FilterState::formantK, j);
            c.formantKg[j] = c.formantK[j] + c.formantG[j];
            c.formantNorm[j] = band(&FilterState::formantNorm, j);
        }
        c.formantW[0] = c.formantK[0];
        c.formantW[1] = V(0.7f) * c.formantK[1];
        c.formantW[2] = V(0.45f) * c.formantK[2];
    }
}

// Memories that have decayed below 1e-20 are set to zero at the end of every block, so a
// silent slot settles at exact zero (flush-to-zero keeps the samples in between normal).
template <class V>
inline V flushTiny(const V& x) noexcept
{
    return keep(abs(x) >= V(1e-20f), x);
}
inline float flushTiny(float x) noexcept { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// A memory as it is written. With SSE2 the flush-to-zero flags keep it out of the slow
// denormal range; the portable lanes have no such flags and flush it at every write.
template <typename T>
inline T settle(const T& x) noexcept
{
#if TX_SIMD_SSE2
    return x;
#else
    return flushTiny(x);
#endif
}

// One zero-delay-feedback state-variable step; returns the band-pass, writes lp and hp.
template <class V>
inline V svfStep(const V& x, const V& g, const V& kg, const V& norm, V& m0, V& m1, V& lp, V& hp) noexcept
{
    hp = (x - kg * m0 - m1) * norm;
    const V v = g * hp;
    const V bp = v + m0;
    m0 = settle(v + bp);
    const V gbp = g * bp;
    lp = gbp + m1;
    m1 = settle(gbp + lp);
    return bp;
}

template <class V>
inline V onePole(const V& in, const V& G, V& s) noexcept
{
    const V v = (in - s) * G;
    const V y = v + s;
    s = settle(v + y);
    return y;
}

template <bool Drive, class V>
inline V drive(const Lanes<V>& c, const V& x) noexcept
{
    if constexpr (Drive)
        return select(c.driveOn, fastTanh(c.driveGain * x) * c.driveComp * V(1.5f), x);
    else
        return x;
}

// One sample of every lane of one vector of chains, memories m[0..12] as the slot keeps them.
template <int Type, bool Drive, class V>
inline V tick(const Lanes<V>& c, V* m, const V& in) noexcept
{
    const V x = drive<Drive>(c, in);
    if constexpr (Type <= kFilterSvfNotch)
    {
        V lp, hp;
        const V bp = svfStep(x, c.g, c.kg, c.svfNorm, m[0], m[1], lp, hp);
        if constexpr (Type == kFilterSvfLp)
            return lp;
        else if constexpr (Type == kFilterSvfBp)
            return c.k * bp;
        else if constexpr (Type == kFilterSvfHp)
            return hp;
        else
            return x - c.k * bp;
    }
    else if constexpr (Type == kFilterLadderLp24 || Type == kFilterLadderLp12)
    {
        const V S4 = (c.G3 * m[2] + c.G2 * m[3] + c.G * m[4] + m[5]) * c.stateNorm;
        const V u = fastTanh((x - c.fb * S4) * c.inputNorm);
        const V y1 = onePole(u, c.G, m[2]);
        const V y2 = onePole(y1, c.G, m[3]);
        // The last two stages run even for LP12, which taps the second: one filter.
        const V y3 = onePole(y2, c.G, m[4]);
        const V y4 = onePole(y3, c.G, m[5]);
        return (Type == kFilterLadderLp12 ? y2 : y4) * c.outGain;
    }
    else
    {
        V lp, hp;
        const V b1 = svfStep(x, c.formantG[0], c.formantKg[0], c.formantNorm[0], m[7], m[10], lp, hp);
        const V b2 = svfStep(x, c.formantG[1], c.formantKg[1], c.formantNorm[1], m[8], m[11], lp, hp);
        const V b3 = svfStep(x, c.formantG[2], c.formantKg[2], c.formantNorm[2], m[9], m[12], lp, hp);
        return V(1.6f) * (c.formantW[0] * b1 + c.formantW[1] * b2 + c.formantW[2] * b3);
    }
}

template <class V>
inline V mixOut(const Lanes<V>& c, const V& in, const V& wet) noexcept
{
    if (c.raw)
        return wet;
    V out = in + c.mix * (wet - in);
    if (c.anyWet)
        out = select(c.wet, wet, out);
    return c.anyDry ? select(c.dry, in, out) : out;
}

// The memories a type uses, first to end: only those are gathered, stored back and compared.
struct MemoryRange
{
    int first, end;
};

constexpr MemoryRange memoriesOf(int type) noexcept
{
    return type <= kFilterSvfNotch ? MemoryRange{0, 2}
         : (type == kFilterLadderLp24 || type == kFilterLadderLp12) ? MemoryRange{2, 6}
         : type == kFilterComb ? MemoryRange{6, 7}
                               : MemoryRange{7, kMemories};
}

constexpr bool usesMemory(int type, int i) noexcept { return i >= memoriesOf(type).first && i < memoriesOf(type).end; }

// Four samples from i on of each lane's chain, x[j] holding sample i + j of every lane; and
// back, into the chain's bus (and its twin's when `twins`).
inline void readQuad(const Chain* ch, int i, F4* x) noexcept
{
    for (int l = 0; l < kLanes; ++l)
        x[l] = F4::load(ch[l].bus + i);
    simd::transpose(x[0], x[1], x[2], x[3]);
}

inline void writeQuad(const Chain* ch, int i, F4* y, bool twins) noexcept
{
    simd::transpose(y[0], y[1], y[2], y[3]);
    for (int l = 0; l < kLanes; ++l)
        y[l].store(ch[l].bus + i);
    if (twins)
        for (int l = 0; l < kLanes; ++l)
            y[l].store(ch[l].twin + i);
}

#if TX_SIMD_WIDE
TX_WIDE inline void readQuad(const Chain* ch, int i, F8* x) noexcept
{
    for (int l = 0; l < kLanes; ++l)
        x[l] = simd::joinHalves(F4::load(ch[l].bus + i), F4::load(ch[l + kLanes].bus + i));
    simd::transposeHalves(x[0], x[1], x[2], x[3]);
}

TX_WIDE inline void writeQuad(const Chain* ch, int i, F8* y, bool twins) noexcept
{
    simd::transposeHalves(y[0], y[1], y[2], y[3]);
    for (int l = 0; l < kLanes; ++l)
    {
        simd::lowHalf(y[l]).store(ch[l].bus + i);
        simd::highHalf(y[l]).store(ch[l + kLanes].bus + i);
    }
    if (twins)
        for (int l = 0; l < kLanes; ++l)
        {
            simd::lowHalf(y[l]).store(ch[l].twin + i);
            simd::highHalf(y[l]).store(ch[l + kLanes].twin + i);
        }
}
#endif

// Memories i and i + 1 of every lane's chain into a and b, and back (also into its twin's
// when `twins`): each lane's pair in one load or store.
#if TX_SIMD_SSE2
inline void loadMemoryPair(const Chain* ch, int i, F4& a, F4& b) noexcept
{
    const auto pairs = [&](int l) {
        const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(ch[l].memory + i));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(ch[l + 1].memory + i));
    };
    const __m128 low = pairs(0), high = pairs(2); // a0 b0 a1 b1, a2 b2 a3 b3
    a = F4(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    b = F4(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// `low` holds the pairs of lanes 0 and 1, `high` those of lanes 2 and 3.
inline void storePairs(const Chain* ch, int i, __m128 low, __m128 high, bool twins) noexcept
{
    const auto store = [&](float* const Chain::*memory) {
        _mm_storel_pi(reinterpret_cast<__m64*>(ch[0].*memory + i), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(ch[1].*memory + i), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(ch[2].*memory + i), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(ch[3].*memory + i), high);
    };
    store(&Chain::memory);
    if (twins)
        store(&Chain::twinMemory);
}

inline void storeMemoryPair(const Chain* ch, int i, const F4& a, const F4& b, bool twins) noexcept
{
    storePairs(ch, i, _mm_unpacklo_ps(a.v, b.v), _mm_unpackhi_ps(a.v, b.v), twins);
}
#else
inline void loadMemoryPair(const Chain* ch, int i, F4& a, F4& b) noexcept
{
    a = lanesOf<F4>([=](int l) { return ch[l].memory[i]; });
    b = lanesOf<F4>([=](int l) { return ch[l].memory[i + 1]; });
}

inline void storeMemoryPair(const Chain* ch, int i, const F4& a, const F4& b, bool twins) noexcept
{
    for (int l = 0; l < kLanes; ++l)
    {
        ch[l].memory[i] = ch[l].twinMemory[i] = a.lane(l);
        ch[l].memory[i + 1] = ch[l].twinMemory[i + 1] = b.lane(l);
    }
}
#endif

#if TX_SIMD_WIDE
TX_WIDE inline void loadMemoryPair(const Chain* ch, int i, F8& a, F8& b) noexcept
{
    F4 lowA, lowB, highA, highB;
    loadMemoryPair(ch, i, lowA, lowB);
    loadMemoryPair(ch + kLanes, i, highA, highB);
    a = simd::joinHalves(lowA, highA);
    b = simd::joinHalves(lowB, highB);
}

TX_WIDE inline void storeMemoryPair(const Chain* ch, int i, const F8& a, const F8& b, bool twins) noexcept
{
    const F8 low(_mm256_unpacklo_ps(a.v, b.v)), high(_mm256_unpackhi_ps(a.v, b.v));
    storePairs(ch, i, simd::lowHalf(low).v, simd::lowHalf(high).v, twins);
    storePairs(ch + kLanes, i, simd::highHalf(low).v, simd::highHalf(high).v, twins);
}
#endif

template <class V>
inline void writeSample(const Chain* ch, int i, const V& y) noexcept
{
    constexpr int W = laneCount<V>();
    alignas(32) float t[W];
    y.store(t);
    for (int l = 0; l < W; ++l)
    {
        ch[l].bus[i] = t[l];
        ch[l].twin[i] = t[l];
    }
}

// The first `whole` groups of four samples of N vectors of chains, memories m[v]: sample by
// sample every vector's step before the next sample, so the independent chains overlap.
// `Raw`: every lane puts out the filter's own output.
template <int Type, bool Drive, bool Raw, int N, class V>
inline void runQuads(const Lanes<V>* c, const Chain* chains, V (*m)[kMemories], const bool* twins, int whole) noexcept
{
    constexpr int W = laneCount<V>();
    for (int g = 0; g < whole; ++g)
    {
        V x[N][4], y[N][4];
        for (int v = 0; v < N; ++v)
            readQuad(chains + W * v, 4 * g, x[v]);
        for (int j = 0; j < 4; ++j)
            for (int v = 0; v < N; ++v)
            {
                const V wet = tick<Type, Drive>(c[v], m[v], x[v][j]);
                y[v][j] = Raw ? wet : mixOut(c[v], x[v][j], wet);
            }
        for (int v = 0; v < N; ++v)
            writeQuad(chains + W * v, 4 * g, y[v], twins[v]);
    }
}

// N vectors of chains side by side over n samples, coefficients c[v] for vector v.
template <int Type, bool Drive, int N, class V>
void runVectors(const Lanes<V>* c, const Chain* chains, int n) noexcept
{
    constexpr int W = laneCount<V>();
    constexpr MemoryRange used = memoriesOf(Type);
    static_assert((used.end - used.first) % 2 == 0, "memories move in pairs");
    V m[N][kMemories];
    bool twins[N];
    for (int v = 0; v < N; ++v)
    {
        const Chain* ch = chains + W * v;
        twins[v] = false;
        for (int l = 0; l < W; ++l)
            twins[v] = twins[v] || ch[l].twin != ch[l].bus;
        for (int i = used.first; i < used.end; i += 2)
            loadMemoryPair(ch, i, m[v][i], m[v][i + 1]);
    }
    bool raw = true;
    for (int v = 0; v < N; ++v)
        raw = raw && c[v].raw;
    const int whole = n / 4;
    if (raw)
        runQuads<Type, Drive, true, N>(c, chains, m, twins, whole);
    else
        runQuads<Type, Drive, false, N>(c, chains, m, twins, whole);
    for (int i = 4 * whole; i < n; ++i)
        for (int v = 0; v < N; ++v)
        {
            const Chain* ch = chains + W * v;
            const V x = lanesOf<V>([=](int l) { return ch[l].bus[i]; });
            writeSample(ch, i, mixOut(c[v], x, tick<Type, Drive>(c[v], m[v], x)));
        }
    for (int v = 0; v < N; ++v)
        for (int i = used.first; i < used.end; i += 2)
            storeMemoryPair(chains + W * v, i, flushTiny(m[v][i]), flushTiny(m[v][i + 1]), twins[v]);
}

// N vectors of one type: their coefficients, then the block, with the drive stage if any
// lane drives.
template <int Type, int N, class V>
void runTyped(const Chain* chains, bool raw, int n) noexcept
{
    constexpr int W = laneCount<V>();
    Lanes<V> c[N];
    bool drive = false;
    for (int v = 0; v < N; ++v)
    {
        loadLanes<Type>(c[v], chains + W * v);
        c[v].raw = c[v].raw || raw;
        drive = drive || c[v].anyDrive;
    }
    if (drive)
        runVectors<Type, true, N>(c, chains, n);
    else
        runVectors<Type, false, N>(c, chains, n);
}

// All chains of one type (a whole number of vectors), a few vectors at a time: up to four of
// four lanes, two of eight (four eight-lane vectors keep more values live than there are
// registers, and run slower than two).
template <int Type, class V>
void runBatches(const Chain* chains, int count, bool raw, int n) noexcept
{
    constexpr int W = laneCount<V>();
    constexpr int most = W == kLanes ? 4 : 2;
    int v = 0;
    const int vectors = count / W;
    for (; v + most <= vectors; v += most)
        runTyped<Type, most, V>(chains + W * v, raw, n);
    if (v + 2 <= vectors)
    {
        runTyped<Type, 2, V>(chains + W * v, raw, n);
        v += 2;
    }
    if (v < vectors)
        runTyped<Type, 1, V>(chains + W * v, raw, n);
}

// Calls run(std::integral_constant<int, Type>) for every type but the comb (run elsewhere);
// returns whether it did.
template <class Run>
bool forKernelType(int type, Run run) noexcept
{
    switch (type)
    {
    case kFilterSvfLp: run(std::integral_constant<int, kFilterSvfLp>()); return true;
    case kFilterSvfBp: run(std::integral_constant<int, kFilterSvfBp>()); return true;
    case kFilterSvfHp: run(std::integral_constant<int, kFilterSvfHp>()); return true;
    case kFilterSvfNotch: run(std::integral_constant<int, kFilterSvfNotch>()); return true;
    case kFilterLadderLp24: run(std::integral_constant<int, kFilterLadderLp24>()); return true;
    case kFilterLadderLp12: run(std::integral_constant<int, kFilterLadderLp12>()); return true;
    case kFilterFormant: run(std::integral_constant<int, kFilterFormant>()); return true;
    default: return false;
    }
}

// Chains of one slot's type on four lanes; count a multiple of four.
void runChains(int type, const Chain* chains, int count, bool raw, int n) noexcept
{
    forKernelType(type, [=](auto t) { runBatches<decltype(t)::value, F4>(chains, count, raw, n); });
}

// The state of V vectors of the comb's chains: memories of each lane's chain.
template <int V>
struct ChainState
{
    float* memory[V][kLanes]; // the chain's 13 memories (scratch for an empty lane)
    F4 m[V][kMemories];

    template <int Type>
    void load() noexcept
    {
        for (int v = 0; v < V; ++v)
            for (int i = 0; i < kMemories; ++i)
                if (usesMemory(Type, i))
                    m[v][i] = F4::of(memory[v][0][i], memory[v][1][i], memory[v][2][i], memory[v][3][i]);
    }

    template <int Type>
    void store() noexcept
    {
        for (int v = 0; v < V; ++v)
            for (int i = 0; i < kMemories; ++i)
                if (usesMemory(Type, i))
                {
                    alignas(16) float t[kLanes];
                    flushTiny(m[v][i]).store(t);
                    for (int l = 0; l < kLanes; ++l)
                        memory[v][l][i] = t[l];
                }
    }
};

// Samples of V vectors of the comb's chains, lane l of vector v reading and writing
// bus[v][l], one sample at a time.
template <int V>
struct ChainBuses
{
    float* bus[V][kLanes];

    F4 read(int v, int i) const noexcept { return F4::of(bus[v][0][i], bus[v][1][i], bus[v][2][i], bus[v][3][i]); }

    void write(int v, int i, F4 y) const noexcept
    {
        alignas(16) float t[kLanes];
        y.store(t);
        for (int l = 0; l < kLanes; ++l)
            bus[v][l][i] = t[l];
    }
};

// The comb of the voice layout (lane l = slot l, vector v = channel v). A slot keeps one
// write position for both its channels, moved on after both have written, as the left-then-
// right order of the scalar step does. The reads and writes are per chain, the damping and
// the saturation run on the vectors.
template <bool Drive>
void runCombChains(const Lanes<F4>& c, FilterState* const* slots, const bool* real, ChainState<2>& st,
                   const ChainBuses<2>& b, int n) noexcept
{
    st.template load<kFilterComb>();
    int length[kLanes], writeIndex[kLanes], used[kLanes];
    float delay[kLanes];
    float* line[2][kLanes];
    float live[kLanes];
    for (int l = 0; l < kLanes; ++l)
    {
        FilterState& f = *slots[l];
        length[l] = int(std::min(f.comb[0].size(), f.comb[1].size()));
        // A line too short for the shortest delay (impossible after construction) leaves
        // its slot's input as it is, as does a lane without a slot.
        if (!real[l] || length[l] < 4 || f.writeIndex >= length[l])
            length[l] = 0;
        live[l] = length[l] != 0 ? 1.0f : 0.0f;
        writeIndex[l] = f.writeIndex;
        used[l] = f.combUsed;
        delay[l] = f.combDelay;
        line[0][l] = f.comb[0].data();
        line[1][l] = f.comb[1].data();
    }
    const M4 running = F4::of(live[0], live[1], live[2], live[3]) == F4(1.0f);
    const F4 feedback = lanesOf<F4>([slots](int l) { return slots[l]->combFeedback; });
    for (int i = 0; i < n; ++i)
    {
        alignas(16) float y[2][kLanes] = {};
        for (int l = 0; l < kLanes; ++l)
        {
            if (length[l] == 0)
                continue;
            float p = float(writeIndex[l]) - delay[l];
            if (p < 0.0f)
                p += float(length[l]);
            const int i0 = std::min(int(p), length[l] - 1);
            const float frac = p - float(i0);
            const int i1 = (i0 + 1 == length[l]) ? 0 : i0 + 1;
            // Beyond the extent written since the last reset the line reads as zero.
            for (int v = 0; v < 2; ++v)
            {
                const float a = i0 < used[l] ? line[v][l][i0] : 0.0f;
                const float e = i1 < used[l] ? line[v][l][i1] : 0.0f;
                y[v][l] = a + frac * (e - a);
            }
        }
        for (int v = 0; v < 2; ++v)
        {
            const F4 in = b.read(v, i);
            const F4 x = drive<Drive>(c, in);
            const F4 yv = F4::load(y[v]);
            st.m[v][6] = settle(st.m[v][6] + (yv - st.m[v][6]) * F4(0.6f));
            alignas(16) float w[kLanes];
            simd::fastTanh(st.m[v][6] * feedback + x).store(w);
            for (int l = 0; l < kLanes; ++l)
                if (length[l] != 0)
                    line[v][l][writeIndex[l]] = w[l];
            b.write(v, i, mixOut(c, in, simd::select(running, (yv + x) * F4(0.5f), in)));
        }
        for (int l = 0; l < kLanes; ++l)
            if (length[l] != 0)
            {
                used[l] = std::max(used[l], writeIndex[l] + 1);
                writeIndex[l] = (writeIndex[l] + 1 == length[l]) ? 0 : writeIndex[l] + 1;
            }
    }
    for (int l = 0; l < kLanes; ++l)
        if (length[l] != 0)
        {
            slots[l]->writeIndex = writeIndex[l];
            slots[l]->combUsed = used[l];
        }
    st.template store<kFilterComb>();
}

// One comb sample of one channel, the same arithmetic as one lane of runCombChains.
float combTick(FilterState& f, int channel, float x) noexcept
{
    const int length = int(std::min(f.comb[0].size(), f.comb[1].size()));
    if (length < 4 || f.writeIndex >= length)
        return x; // cannot happen after construction; never index an unsized line
    if (f.driveGain > 1.0f)
        x = simd::fastTanh(f.driveGain * x) * f.driveComp * 1.5f;
    float* line = f.comb[channel].data();
    float p = float(f.writeIndex) - f.combDelay;
    if (p < 0.0f)
        p += float(length);
    const int i0 = std::min(int(p), length - 1);
    const float frac = p - float(i0);
    const int i1 = (i0 + 1 == length) ? 0 : i0 + 1;
    const float a = i0 < f.combUsed ? line[i0] : 0.0f;
    const float e = i1 < f.combUsed ? line[i1] : 0.0f;
    const float y = a + frac * (e - a);
    float& m = f.memory[channel][6];
    m = settle(m + (y - m) * 0.6f);
    line[f.writeIndex] = simd::fastTanh(m * f.combFeedback + x);
    if (channel == 1)
    {
        f.combUsed = std::max(f.combUsed, f.writeIndex + 1);
        f.writeIndex = (f.writeIndex + 1 == length) ? 0 : f.writeIndex + 1;
    }
    return (y + x) * 0.5f;
}

// Lanes past the listed chains filter silence, which stays silence.
struct IdleLanes
{
    float memory[kMemories] = {};
    float bus[kControlBlock] = {};

    Chain chain(const FilterState& f) noexcept { return {&f, 1.0f, memory, memory, bus, bus}; }
};

inline Chain ownChain(const FilterState& f, float mix, float* memory, float* bus) noexcept
{
    return {&f, mix, memory, memory, bus, bus};
}

inline std::uint32_t bitsOf(float x) noexcept
{
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline bool sameBits(float a, float b) noexcept { return bitsOf(a) == bitsOf(b); }

// A slot whose two channels hold the same bits, input and the memories its type reads
// alike, puts out the same bits on both: a centred mono voice, run as one chain.
template <int Type, class V>
bool monoSlot(const FilterState& f, const float* left, const float* right, int n) noexcept
{
    constexpr MemoryRange used = memoriesOf(Type);
    if (std::memcmp(f.memory[0] + used.first, f.memory[1] + used.first, sizeof(float) * (used.end - used.first)) != 0)
        return false;
    if (n != kControlBlock)
        return std::memcmp(left, right, sizeof(float) * size_t(n)) == 0;
    bool same = true;
    for (int j = 0; j < kControlBlock; j += laneCount<V>())
        same &= sameBits(V::load(left + j), V::load(right + j));
    return same;
}

// Enough for every voice in stereo, then idle lanes up to a whole vector of eight.
constexpr int kMaxChains = 2 * kMaxFilterVoices + 7;

// The arguments of processFilterVoices, the counts capped.
struct VoiceSlots
{
    FilterState* const* slots;
    const FilterControls* const* controls;
    float sampleRate;
    float* const* left;
    float* const* right;
    int count;
    int n;

    VoiceSlots one(int s) const noexcept { return {slots + s, controls + s, sampleRate, left + s, right + s, 1, n}; }
};

// The design's arguments, type to drive, lie side by side in the controls and in the slot's
// record of its last design: their bits compare in one go.
static_assert(offsetof(FilterControls, drive) - offsetof(FilterControls, type) == 3 * sizeof(float));
static_assert(offsetof(FilterState, designedDrive) - offsetof(FilterState, designedType) == 3 * sizeof(float));

inline bool sameDesignArguments(const FilterControls& c, const FilterState& f) noexcept
{
    return std::memcmp(reinterpret_cast<const char*>(&c) + offsetof(FilterControls, type),
                       reinterpret_cast<const char*>(&f) + offsetof(FilterState, designedType), 4 * sizeof(float))
        == 0;
}

// A held note's controls rarely change between blocks: its coefficients stand. Returns the
// slot's mix. Arguments of the same bits need no design; any others go to the design, which
// skips those equal as numbers (a NaN designs again, to the same coefficients). The slot's
// rate is always a valid one, so equal bits are equal rates; new comb lines come only from
// prepareFilterState, which asks for a new design.
inline float designVoiceSlot(FilterState& f, const FilterControls& c, float sampleRate) noexcept
{
    const std::uint32_t rate = bitsOf(sampleRate);
    if (!sameDesignArguments(c, f) || rate != bitsOf(f.sampleRate) || rate != bitsOf(f.designedRate))
        setFilterCoefficients(f, c.type, c.cutoff, c.resonance, c.drive, sampleRate);
    return clampSafe(c.mix, 0.0f, 1.0f);
}

// The voice layout: each slot designed, then listed as chains in slot order (one for a mono
// slot, left then right otherwise), then idle lanes up to a whole number of vectors. Returns
// false, having run nothing, at the first slot of another type.
template <int Type, class V>
bool runVoiceChains(const VoiceSlots& run) noexcept
{
    IdleLanes idle;
    Chain chains[kMaxChains];
    int listed = 0;
    for (int s = 0; s < run.count; ++s)
    {
        FilterState& f = *run.slots[s];
        const float mix = designVoiceSlot(f, *run.controls[s], run.sampleRate);
        if (f.type != Type)
            return false;
        float* left = run.left[s];
        float* right = run.right[s];
        if (monoSlot<Type, V>(f, left, right, run.n))
            chains[listed++] = {&f, mix, f.memory[0], f.memory[1], left, right};
        else
        {
            chains[listed++] = ownChain(f, mix, f.memory[0], left);
            chains[listed++] = ownChain(f, mix, f.memory[1], right);
        }
    }
    while (listed % laneCount<V>() != 0)
        chains[listed++] = idle.chain(*run.slots[0]);
    runBatches<Type, V>(chains, listed, false, run.n);
    return true;
}

#if TX_SIMD_WIDE
// The eight-lane instances, compiled for AVX2.
template <int Type>
TX_WIDE_KERNEL bool runWideVoiceChains(const VoiceSlots& run) noexcept
{
    return runVoiceChains<Type, F8>(run);
}
#endif

// Checked once, before any voice renders.
const bool cpuHasWideLanes = simd::hasWideLanes();
std::atomic<bool> wideLanesAllowed{true};

bool useWideLanes() noexcept { return cpuHasWideLanes && wideLanesAllowed.load(std::memory_order_relaxed); }

// The comb reads and writes its lines lane by lane: four designed slots at a time.
void runCombVoices(FilterState* const* slots, const float* mixes, int count, float* const* left,
                   float* const* right, int n) noexcept
{
    for (int first = 0; first < count; first += kLanes)
    {
        const int here = std::min(kLanes, count - first);
        FilterState* lane[kLanes];
        bool real[kLanes];
        Chain coefficients[kLanes];
        float scratch[kLanes][2][kMemories];
        float scratchBus[kLanes][2][kControlBlock];
        ChainState<2> st;
        ChainBuses<2> b;
        for (int l = 0; l < kLanes; ++l)
        {
            real[l] = l < here;
            lane[l] = slots[first + (real[l] ? l : 0)];
            coefficients[l].slot = lane[l];
            coefficients[l].mix = real[l] ? mixes[first + l] : 1.0f;
            if (!real[l])
            {
                std::fill(&scratch[l][0][0], &scratch[l][0][0] + 2 * kMemories, 0.0f);
                std::fill(&scratchBus[l][0][0], &scratchBus[l][0][0] + 2 * kControlBlock, 0.0f);
            }
            for (int v = 0; v < 2; ++v)
            {
                st.memory[v][l] = real[l] ? lane[l]->memory[v] : scratch[l][v];
                b.bus[v][l] = real[l] ? (v == 0 ? left[first + l] : right[first + l]) : scratchBus[l][v];
            }
        }
        Lanes<F4> c;
        loadLanes<kFilterComb>(c, coefficients);
        if (c.anyDrive)
            runCombChains<true>(c, lane, real, st, b, n);
        else
            runCombChains<false>(c, lane, real, st, b, n);
    }
}

// Runs the slots side by side when they all design to one type; returns false, having run
// nothing, when they do not. An unknown type passes the buses unchanged.
bool runOneType(const VoiceSlots& run) noexcept
{
    designVoiceSlot(*run.slots[0], *run.controls[0], run.sampleRate);
    const int type = run.slots[0]->type;
    bool ran = false;
    [[maybe_unused]] const bool wide = useWideLanes();
    const bool kernel = forKernelType(type, [&](auto t) {
        constexpr int Type = decltype(t)::value;
#if TX_SIMD_WIDE
        if (wide)
        {
            ran = runWideVoiceChains<Type>(run);
            return;
        }
#endif
        ran = runVoiceChains<Type, F4>(run);
    });
    if (kernel)
        return ran;
    float mix[kMaxFilterVoices];
    for (int s = 0; s < run.count; ++s)
    {
        mix[s] = designVoiceSlot(*run.slots[s], *run.controls[s], run.sampleRate);
        if (run.slots[s]->type != type)
            return false;
    }
    if (type == kFilterComb)
        runCombVoices(run.slots, mix, run.count, run.left, run.right, run.n);
    return true;
}

// The single-slot layout: the slot's left and right channels in lanes 0 and 1 of one vector.
void runChannelLayout(FilterState& f, float mix, float* left, float* right, int n) noexcept
{
    IdleLanes idle;
    const Chain chains[kLanes] = {ownChain(f, mix, f.memory[0], left), ownChain(f, mix, f.memory[1], right),
                                  idle.chain(f), idle.chain(f)};
    runChains(f.type, chains, kLanes, false, n);
}

void designFormants(FilterState& f, float fc, float r, float sr) noexcept
{
    const float v = clampSafe(std::log(fc / 20.0f) / std::log(1000.0f), 0.0f, 1.0f);
    const float position = 4.0f * v;
    const int row = std::min(int(position), 3);
    const float blend = position - float(row);
    const float k = 1.0f / (16.0f * r + 4.0f);
    for (int j = 0; j < 3; ++j)
    {
        const float a = kFormantTable[row][j];
        const float b = kFormantTable[row + 1][j];
        const float freq = std::min(a + blend * (b - a), 0.45f * sr);
        f.formantG[j] = std::tan(float(M_PI) * freq / sr);
        f.formantK[j] = k;
        f.formantNorm[j] = 1.0f / (1.0f + k * f.formantG[j] + f.formantG[j] * f.formantG[j]);
    }
}
} // namespace

int combLineLength(double sampleRate) noexcept
{
    const double rate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? std::min(sampleRate, kMaxCombRate) : kDefaultRate;
    return 4 + int(rate / 15.0);
}

FilterState::FilterState()
{
    const size_t length = size_t(combLineLength(kDefaultRate));
    comb[0].assign(length, 0.0f);
    comb[1].assign(length, 0.0f);
}

void prepareFilterState(FilterState& f, double sampleRate)
{
    const size_t length = size_t(combLineLength(sampleRate));
    f.comb[0].assign(length, 0.0f);
    f.comb[1].assign(length, 0.0f);
    f.designedType = -1; // the comb's delay is bounded by the line: design again
    resetFilterState(f);
}

void resetFilterState(FilterState& f) noexcept
{
    for (auto& channel : f.memory)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
    f.writeIndex = 0;
    f.combUsed = 0;
}

void setFilterCoefficients(FilterState& f, int type, float cutoff, float resonance, float drive, float sampleRate) noexcept
{
    if (std::isfinite(sampleRate) && sampleRate > 0.0f)
        f.sampleRate = sampleRate;
    const float sr = f.sampleRate;
    const size_t length = f.comb[0].size();
    if (type == f.designedType && cutoff == f.designedCutoff && resonance == f.designedResonance
        && drive == f.designedDrive && sr == f.designedRate && length == f.designedLength)
        return; // same arguments, same coefficients
    f.designedType = type;
    f.designedCutoff = cutoff;
    f.designedResonance = resonance;
    f.designedDrive = drive;
    f.designedRate = sr;
    f.designedLength = length;
    f.type = type;
    const float fc = clampSafe(cutoff, 10.0f, 0.49f * sr);
    const float r = clampSafe(resonance, 0.0f, 1.0f);
    const float d = clampSafe(drive, 0.0f, 1.0f);

    f.g = std::tan(float(M_PI) * fc / sr);
    f.ladderG = f.g / (1.0f + f.g);
    f.k = 2.0f - 1.98f * r;
    f.ladderFeedback = 4.2f * r;
    f.driveGain = 1.0f + 9.0f * d * d;
    f.driveComp = 1.0f / std::sqrt(f.driveGain);
    f.svfNorm = 1.0f / (1.0f + f.k * f.g + f.g * f.g);
    f.ladderStateNorm = 1.0f / (1.0f + f.g);
    const float G2 = f.ladderG * f.ladderG;
    f.ladderInputNorm = 1.0f / (1.0f + f.ladderFeedback * G2 * G2);

    if (type == kFilterComb)
    {
        f.combFeedback = 0.5f + 0.48f * r;
        f.combDelay = std::max(2.0f, std::min(sr / fc, float(std::min(length, f.comb[1].size())) - 3.0f));
    }
    else if (type == kFilterFormant)
    {
        designFormants(f, fc, r, sr);
    }
}

float filterTick(FilterState& f, int channel, float x) noexcept
{
    channel = channel == 1 ? 1 : 0;
    if (f.type == kFilterComb)
        return combTick(f, channel, x);
    // One sample of one channel through the block kernel: the chain in lane 0, silence in
    // the others.
    IdleLanes idle;
    float sample = x;
    const Chain chains[kLanes] = {ownChain(f, 1.0f, f.memory[channel], &sample), idle.chain(f), idle.chain(f),
                                  idle.chain(f)};
    runChains(f.type, chains, kLanes, true, 1);
    return sample;
}

std::complex<double> filterResponse(const FilterState& f, double frequency) noexcept
{
    using C = std::complex<double>;
    // Just below half the rate the bilinear variable is still finite.
    const double w = std::clamp(2.0 * M_PI * frequency / double(f.sampleRate), 0.0, M_PI * 0.9999);
    const C zInv = std::polar(1.0, -w);
    // The trapezoidal integrators are the bilinear transform: s / g per stage.
    const C t = (1.0 - zInv) / (1.0 + zInv);
    if (f.type <= kFilterSvfNotch && f.type >= kFilterSvfLp)
    {
        const C s = t / double(f.g);
        const double k = f.k;
        const C d = s * s + k * s + 1.0;
        switch (f.type)
        {
        case kFilterSvfLp: return 1.0 / d;
        case kFilterSvfBp: return k * s / d;
        case kFilterSvfHp: return s * s / d;
        default: return 1.0 - k * s / d;
        }
    }
    if (f.type == kFilterLadderLp24 || f.type == kFilterLadderLp12)
    {
        // Four one-poles inside the resolved feedback: u = x - fb y4.
        const C p = 1.0 / (1.0 + t / double(f.g));
        const C p2 = p * p;
        const C tap = f.type == kFilterLadderLp12 ? p2 : p2 * p2;
        return (1.0 + 0.5 * double(f.ladderFeedback)) * tap / (1.0 + double(f.ladderFeedback) * p2 * p2);
    }
    if (f.type == kFilterComb)
    {
        // The interpolated read of a delay of N + phi samples, damped by the one-pole in the
        // feedback path; the output averages the read and the input.
        const double delay = f.combDelay;
        const double whole = std::floor(delay);
        const double phi = delay - whole;
        const C read = (1.0 - phi) * std::pow(zInv, whole) + phi * std::pow(zInv, whole + 1.0);
        const C damping = 0.6 / (1.0 - 0.4 * zInv);
        const C line = 1.0 / (1.0 - double(f.combFeedback) * damping * read);
        return 0.5 * (1.0 + read * line);
    }
    if (f.type == kFilterFormant)
    {
        const double weight[3] = {1.0, 0.7, 0.45};
        C sum = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            const C s = t / double(f.formantG[j]);
            const double k = f.formantK[j];
            sum += weight[j] * k * s / (s * s + k * s + 1.0);
        }
        return 1.6 * sum;
    }
    return 1.0;
}

bool wideFilterLanesAvailable() { return cpuHasWideLanes; }

void allowWideFilterLanes(bool allowed) { wideLanesAllowed.store(allowed, std::memory_order_relaxed); }

float keyTrackMultiplier(float pitch, float keyTrack) noexcept
{
    return std::exp2(keyTrackExponent(pitch, keyTrack));
}

void processFilterBlock(FilterState& f, const FilterControls& c, float sampleRate, float* left, float* right,
                        int numSamples) noexcept
{
    if (!c.on || numSamples <= 0)
        return;
    simd::DenormalGuard guard;
    setFilterCoefficients(f, c.type, c.cutoff, c.resonance, c.drive, sampleRate);
    const float mix = clampSafe(c.mix, 0.0f, 1.0f);
    for (int o = 0; o < numSamples; o += kControlBlock)
    {
        const int n = std::min(kControlBlock, numSamples - o);
        float* l = left + o;
        float* r = right + o;
        if (f.type == kFilterComb)
        {
            FilterState* slot = &f;
            runCombVoices(&slot, &mix, 1, &l, &r, n);
        }
        else
            runChannelLayout(f, mix, l, r, n);
    }
}

void processFilterVoices(FilterState* const* slots, const FilterControls* const* controls, float sampleRate,
                         float* const* left, float* const* right, int count, int numSamples) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;
    const VoiceSlots run{slots, controls, sampleRate, left, right, std::min(count, kMaxFilterVoices),
                         std::min(numSamples, kControlBlock)};
    if (runOneType(run))
        return;
    // Slots of different types cannot share a kernel: each runs on its own.
    for (int s = 0; s < run.count; ++s)
        runOneType(run.one(s));
}
} // namespace tx
