#include "engine/Filter.h"

#include "engine/FastMath.h"
#include "params/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{
namespace
{
constexpr double kDefaultRate = 48000.0;
constexpr double kMaxCombRate = 768000.0;

// NaN-safe clamp: a NaN takes the lower bound.
inline float clampSafe(float x, float lo, float hi) noexcept { return std::fmin(std::fmax(x, lo), hi); }

const float kFormantTable[5][3] = {
    {730.0f, 1090.0f, 2440.0f}, {530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},  {300.0f, 870.0f, 2240.0f}};

using simd::F4;
using simd::M4;

// The kernels run four filter chains side by side, one per lane. A chain is one channel of
// one slot; the block drivers below decide which: a single slot puts its left and right
// channels in lanes 0 and 1; the voices put four slots' left channels in one vector and
// their right channels in a second, and up to two such groups run together. Lanes without
// a chain run on scratch and are dropped.
constexpr int kLanes = 4;
constexpr int kMemories = 13;

// The coefficients of the slot behind each lane, gathered once per block.
struct Lanes
{
    F4 g, k, kg, svfNorm;                       // state-variable: k + g precomputed
    F4 G, G2, G3, fb, stateNorm, inputNorm, outGain; // ladder: G^2, G^3, 1 + 0.5 fb
    F4 driveGain, driveComp;
    M4 driveOn;                                 // lanes whose drive gain exceeds 1
    F4 mix;
    M4 dry;                                     // lanes at mix 0 keep their input exactly
    F4 formantG[3], formantK[3], formantKg[3], formantNorm[3], formantW[3];
    bool anyDrive = false;
    bool anyDry = false;
    // A lane at mix 1 outputs the filtered sample itself (in + 1 (wet - in) is wet up to its
    // rounding), whatever the other lanes' mixes. `raw`: every lane does (or filterTick,
    // which wants the filter's own output).
    M4 wet;
    bool anyWet = false;
    bool raw = false;
};

inline F4 gather(const FilterState* const* s, float FilterState::*field) noexcept
{
    return F4::of(s[0]->*field, s[1]->*field, s[2]->*field, s[3]->*field);
}

inline F4 gatherAt(const FilterState* const* s, float (FilterState::*field)[3], int j) noexcept
{
    return F4::of((s[0]->*field)[j], (s[1]->*field)[j], (s[2]->*field)[j], (s[3]->*field)[j]);
}

// Only what the type reads is gathered.
template <int Type>
Lanes loadLanes(const FilterState* const* s, const float* mix) noexcept
{
    Lanes c;
    c.driveGain = gather(s, &FilterState::driveGain);
    c.driveComp = gather(s, &FilterState::driveComp);
    c.driveOn = c.driveGain > F4(1.0f);
    c.anyDrive = simd::any(c.driveOn);
    c.mix = F4::of(mix[0], mix[1], mix[2], mix[3]);
    c.dry = c.mix == F4(0.0f);
    c.anyDry = simd::any(c.dry);
    c.wet = c.mix == F4(1.0f);
    c.anyWet = simd::any(c.wet);
    c.raw = simd::all(c.wet);
    if constexpr (Type <= kFilterSvfNotch)
    {
        c.g = gather(s, &FilterState::g);
        c.k = gather(s, &FilterState::k);
        c.kg = c.k + c.g;
        c.svfNorm = gather(s, &FilterState::svfNorm);
    }
    else if constexpr (Type == kFilterLadderLp24 || Type == kFilterLadderLp12)
    {
        c.G = gather(s, &FilterState::ladderG);
        c.G2 = c.G * c.G;
        c.G3 = c.G2 * c.G;
        c.fb = gather(s, &FilterState::ladderFeedback);
        c.stateNorm = gather(s, &FilterState::ladderStateNorm);
        c.inputNorm = gather(s, &FilterState::ladderInputNorm);
        c.outGain = F4(1.0f) + F4(0.5f) * c.fb;
    }
    else if constexpr (Type == kFilterFormant)
    {
        for (int j = 0; j < 3; ++j)
        {
            c.formantG[j] = gatherAt(s, &FilterState::formantG, j);
            c.formantK[j] = gatherAt(s, &FilterState::formantK, j);
            c.formantKg[j] = c.formantK[j] + c.formantG[j];
            c.formantNorm[j] = gatherAt(s, &FilterState::formantNorm, j);
        }
        c.formantW[0] = c.formantK[0];
        c.formantW[1] = F4(0.7f) * c.formantK[1];
        c.formantW[2] = F4(0.45f) * c.formantK[2];
    }
    return c;
}

// Memories that have decayed below 1e-20 are set to zero at the end of every block, so a
// silent slot settles at exact zero (flush-to-zero keeps the samples in between normal).
inline F4 flushTiny(F4 x) noexcept { return simd::keep(simd::abs(x) >= F4(1e-20f), x); }
inline float flushTiny(float x) noexcept { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// A memory as it is written. With SSE2 the flush-to-zero flags keep it out of the slow
// denormal range; the portable lanes have no such flags and flush it at every write.
template <typename T>
inline T settle(T x) noexcept
{
#if TX_SIMD_SSE2
    return x;
#else
    return flushTiny(x);
#endif
}

// One zero-delay-feedback state-variable step; returns the band-pass, writes lp and hp.
inline F4 svfStep(F4 x, F4 g, F4 kg, F4 norm, F4& m0, F4& m1, F4& lp, F4& hp) noexcept
{
    hp = (x - kg * m0 - m1) * norm;
    const F4 v = g * hp;
    const F4 bp = v + m0;
    m0 = settle(v + bp);
    const F4 gbp = g * bp;
    lp = gbp + m1;
    m1 = settle(gbp + lp);
    return bp;
}

inline F4 onePole(F4 in, F4 G, F4& s) noexcept
{
    const F4 v = (in - s) * G;
    const F4 y = v + s;
    s = settle(v + y);
    return y;
}

template <bool Drive>
inline F4 drive(const Lanes& c, F4 x) noexcept
{
    if constexpr (Drive)
        return simd::select(c.driveOn, simd::fastTanh(c.driveGain * x) * c.driveComp * F4(1.5f), x);
    else
        return x;
}

// One sample of every lane of one vector of chains, memories m[0..12] as the slot keeps them.
template <int Type, bool Drive>
inline F4 tick(const Lanes& c, F4* m, F4 x) noexcept
{
    x = drive<Drive>(c, x);
    if constexpr (Type <= kFilterSvfNotch)
    {
        F4 lp, hp;
        const F4 bp = svfStep(x, c.g, c.kg, c.svfNorm, m[0], m[1], lp, hp);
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
        const F4 S4 = (c.G3 * m[2] + c.G2 * m[3] + c.G * m[4] + m[5]) * c.stateNorm;
        const F4 u = simd::fastTanh((x - c.fb * S4) * c.inputNorm);
        const F4 y1 = onePole(u, c.G, m[2]);
        const F4 y2 = onePole(y1, c.G, m[3]);
        // The last two stages run even for LP12, which taps the second: one filter.
        const F4 y3 = onePole(y2, c.G, m[4]);
        const F4 y4 = onePole(y3, c.G, m[5]);
        return (Type == kFilterLadderLp12 ? y2 : y4) * c.outGain;
    }
    else
    {
        F4 lp, hp;
        const F4 b1 = svfStep(x, c.formantG[0], c.formantKg[0], c.formantNorm[0], m[7], m[10], lp, hp);
        const F4 b2 = svfStep(x, c.formantG[1], c.formantKg[1], c.formantNorm[1], m[8], m[11], lp, hp);
        const F4 b3 = svfStep(x, c.formantG[2], c.formantKg[2], c.formantNorm[2], m[9], m[12], lp, hp);
        return F4(1.6f) * (c.formantW[0] * b1 + c.formantW[1] * b2 + c.formantW[2] * b3);
    }
}

inline F4 mixOut(const Lanes& c, F4 in, F4 wet, bool anyDry) noexcept
{
    if (c.raw)
        return wet;
    F4 out = in + c.mix * (wet - in);
    if (c.anyWet)
        out = simd::select(c.wet, wet, out);
    return anyDry ? simd::select(c.dry, in, out) : out;
}

// Memories a type uses: only those are gathered and stored back.
constexpr bool usesMemory(int type, int i) noexcept
{
    return type <= kFilterSvfNotch ? i <= 1
         : (type == kFilterLadderLp24 || type == kFilterLadderLp12) ? (i >= 2 && i <= 5)
         : type == kFilterComb ? i == 6
                               : i >= 7;
}


// The state of V vectors of chains: memories of each lane's chain.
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

// Samples of V vectors of chains, lane l of vector v reading and writing bus[v][l]: whole
// groups of four samples move through a transpose, the rest one sample at a time.
template <int V>
struct ChainBuses
{
    float* bus[V][kLanes];

    void read(int v, int i, F4* x, int count) const noexcept
    {
        if (count == 4)
        {
            x[0] = F4::load(bus[v][0] + i);
            x[1] = F4::load(bus[v][1] + i);
            x[2] = F4::load(bus[v][2] + i);
            x[3] = F4::load(bus[v][3] + i);
            simd::transpose(x[0], x[1], x[2], x[3]);
        }
        else
            x[0] = F4::of(bus[v][0][i], bus[v][1][i], bus[v][2][i], bus[v][3][i]);
    }

    void write(int v, int i, F4* y, int count) const noexcept
    {
        if (count == 4)
        {
            simd::transpose(y[0], y[1], y[2], y[3]);
            for (int l = 0; l < kLanes; ++l)
                y[l].store(bus[v][l] + i);
        }
        else
        {
            alignas(16) float t[kLanes];
            y[0].store(t);
            for (int l = 0; l < kLanes; ++l)
                bus[v][l][i] = t[l];
        }
    }
};

// V vectors of chains; vector v takes its coefficients from c[v / PerLanes] (the voice layout
// has a left and a right vector per four slots, the channel layout one vector).
template <int Type, bool Drive, int V, int PerLanes>
void runChains(const Lanes* c, ChainState<V>& st, const ChainBuses<V>& b, int n) noexcept
{
    st.template load<Type>();
    F4 m[V][kMemories];
    for (int v = 0; v < V; ++v)
        for (int i = 0; i < kMemories; ++i)
            if (usesMemory(Type, i))
                m[v][i] = st.m[v][i];
    bool anyDry = false;
    for (int v = 0; v < V; v += PerLanes)
        anyDry = anyDry || c[v / PerLanes].anyDry;
    const int whole = n / 4;
    for (int g = 0; g < whole; ++g)
    {
        F4 x[V][4], y[V][4];
        for (int v = 0; v < V; ++v)
            b.read(v, 4 * g, x[v], 4);
        // Sample by sample, every vector's step before the next sample: the vectors' chains
        // are independent and overlap.
        for (int j = 0; j < 4; ++j)
            for (int v = 0; v < V; ++v)
            {
                const Lanes& cv = c[v / PerLanes];
                y[v][j] = mixOut(cv, x[v][j], tick<Type, Drive>(cv, m[v], x[v][j]), anyDry);
            }
        for (int v = 0; v < V; ++v)
            b.write(v, 4 * g, y[v], 4);
    }
    for (int i = 4 * whole; i < n; ++i)
        for (int v = 0; v < V; ++v)
        {
            const Lanes& cv = c[v / PerLanes];
            F4 x, y;
            b.read(v, i, &x, 1);
            y = mixOut(cv, x, tick<Type, Drive>(cv, m[v], x), anyDry);
            b.write(v, i, &y, 1);
        }
    for (int v = 0; v < V; ++v)
        for (int i = 0; i < kMemories; ++i)
            if (usesMemory(Type, i))
                st.m[v][i] = m[v][i];
    st.template store<Type>();
}

// The comb of the voice layout (lane l = slot l, vector v = channel v). A slot keeps one
// write position for both its channels, moved on after both have written, as the left-then-
// right order of the scalar step does. The reads and writes are per chain, the damping and
// the saturation run on the vectors.
template <bool Drive>
void runCombChains(const Lanes& c, FilterState* const* slots, const bool* real, ChainState<2>& st,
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
    const F4 feedback = gather(slots, &FilterState::combFeedback);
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
            F4 in;
            b.read(v, i, &in, 1);
            const F4 x = drive<Drive>(c, in);
            const F4 yv = F4::load(y[v]);
            st.m[v][6] = settle(st.m[v][6] + (yv - st.m[v][6]) * F4(0.6f));
            alignas(16) float w[kLanes];
            simd::fastTanh(st.m[v][6] * feedback + x).store(w);
            for (int l = 0; l < kLanes; ++l)
                if (length[l] != 0)
                    line[v][l][writeIndex[l]] = w[l];
            F4 out = mixOut(c, in, simd::select(running, (yv + x) * F4(0.5f), in), c.anyDry);
            b.write(v, i, &out, 1);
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

// One type on either layout: the coefficients of each group of four lanes gathered (slots
// `coefficientSlots[4 g .. 4 g + 3]`, mixes alike), then the block.
template <int Type, int V, int PerLanes>
void runTyped(FilterState* const* coefficientSlots, const float* mix, bool raw, ChainState<V>& st,
              const ChainBuses<V>& b, int n) noexcept
{
    constexpr int groups = V / PerLanes;
    Lanes c[groups];
    bool drive = false;
    for (int g = 0; g < groups; ++g)
    {
        c[g] = loadLanes<Type>(coefficientSlots + kLanes * g, mix + kLanes * g);
        c[g].raw = c[g].raw || raw;
        drive = drive || c[g].anyDrive;
    }
    if (drive)
        runChains<Type, true, V, PerLanes>(c, st, b, n);
    else
        runChains<Type, false, V, PerLanes>(c, st, b, n);
}

// Every type but the comb.
template <int V, int PerLanes>
void runLanes(int type, FilterState* const* coefficientSlots, const float* mix, bool raw, ChainState<V>& st,
              const ChainBuses<V>& b, int n) noexcept
{
    switch (type)
    {
    case kFilterSvfLp: runTyped<kFilterSvfLp, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterSvfBp: runTyped<kFilterSvfBp, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterSvfHp: runTyped<kFilterSvfHp, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterSvfNotch: runTyped<kFilterSvfNotch, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterLadderLp24: runTyped<kFilterLadderLp24, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterLadderLp12: runTyped<kFilterLadderLp12, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    case kFilterFormant: runTyped<kFilterFormant, V, PerLanes>(coefficientSlots, mix, raw, st, b, n); break;
    default: break; // an unknown type (and the comb, run elsewhere) passes the buses unchanged
    }
}

// The voice layout: up to eight designed slots of one type, lane l of group g = slot 4 g + l,
// each group's left channels in one vector and its right channels in another; n at most one
// block. Two groups run side by side, so four independent vectors overlap their steps.
// A slot whose two channels hold the same bits, input and memories alike, puts out the same
// bits on both: a centred mono voice. Such slots run their left channels alone.
bool monoSlot(const FilterState& f, const float* left, const float* right, int n) noexcept
{
    if (n != kControlBlock)
        return std::memcmp(f.memory[0], f.memory[1], sizeof f.memory[0]) == 0
            && std::memcmp(left, right, sizeof(float) * size_t(n)) == 0;
    bool same = std::memcmp(f.memory[0], f.memory[1], sizeof f.memory[0]) == 0;
    for (int j = 0; j < kControlBlock && same; j += 4)
        same = simd::sameBits(F4::load(left + j), F4::load(right + j));
    return same;
}

// The left channels of up to eight mono slots, one vector per group of four, then copied to
// the right channels.
template <int Groups>
void runMonoGroups(FilterState* const* lane, const bool* real, const float* mix, float* const* left,
                   float* const* right, int n) noexcept
{
    constexpr int lanes = kLanes * Groups;
    float scratch[lanes][kMemories];
    float scratchBus[lanes][kControlBlock];
    ChainState<Groups> st;
    ChainBuses<Groups> b;
    for (int l = 0; l < lanes; ++l)
    {
        if (!real[l])
        {
            std::fill(scratch[l], scratch[l] + kMemories, 0.0f);
            std::fill(scratchBus[l], scratchBus[l] + kControlBlock, 0.0f);
        }
        st.memory[l / kLanes][l % kLanes] = real[l] ? lane[l]->memory[0] : scratch[l];
        b.bus[l / kLanes][l % kLanes] = real[l] ? left[l] : scratchBus[l];
    }
    runLanes<Groups, 1>(lane[0]->type, lane, mix, false, st, b, n);
    for (int l = 0; l < lanes; ++l)
        if (real[l])
        {
            if (n == kControlBlock)
                for (int j = 0; j < kControlBlock; j += 4)
                    F4::load(left[l] + j).store(right[l] + j);
            else
                std::copy(left[l], left[l] + n, right[l]);
            for (int i = 0; i < kMemories; ++i)
                lane[l]->memory[1][i] = lane[l]->memory[0][i];
        }
}

template <int Groups>
void runVoiceGroups(FilterState* const* slots, const float* mixes, int count, float* const* left,
                    float* const* right, int n) noexcept
{
    constexpr int lanes = kLanes * Groups;
    FilterState* lane[lanes];
    bool real[lanes];
    float mix[lanes];
    for (int l = 0; l < lanes; ++l)
    {
        real[l] = l < count;
        lane[l] = slots[real[l] ? l : 0];
        mix[l] = real[l] ? mixes[l] : 1.0f;
    }
    bool mono = true;
    for (int l = 0; l < count && mono; ++l)
        mono = monoSlot(*lane[l], left[l], right[l], n);
    if (mono)
    {
        runMonoGroups<Groups>(lane, real, mix, left, right, n);
        return;
    }
    // Lanes without a slot run on zeros of their own.
    float scratch[lanes][2][kMemories];
    float scratchBus[lanes][2][kControlBlock];
    ChainState<2 * Groups> st;
    ChainBuses<2 * Groups> b;
    for (int l = 0; l < lanes; ++l)
    {
        if (!real[l])
        {
            std::fill(&scratch[l][0][0], &scratch[l][0][0] + 2 * kMemories, 0.0f);
            std::fill(&scratchBus[l][0][0], &scratchBus[l][0][0] + 2 * kControlBlock, 0.0f);
        }
        const int g = l / kLanes, k = l % kLanes;
        for (int v = 0; v < 2; ++v)
        {
            st.memory[2 * g + v][k] = real[l] ? lane[l]->memory[v] : scratch[l][v];
            b.bus[2 * g + v][k] = real[l] ? (v == 0 ? left[l] : right[l]) : scratchBus[l][v];
        }
    }
    runLanes<2 * Groups, 2>(lane[0]->type, lane, mix, false, st, b, n);
}

void runVoiceLayout(FilterState* const* slots, const float* mixes, int count, float* const* left,
                    float* const* right, int n) noexcept
{
    if (slots[0]->type != kFilterComb)
    {
        if (count > kLanes)
            runVoiceGroups<2>(slots, mixes, count, left, right, n);
        else
            runVoiceGroups<1>(slots, mixes, count, left, right, n);
        return;
    }
    // The comb reads and writes its lines lane by lane: four slots at a time.
    for (int first = 0; first < count; first += kLanes)
    {
        const int here = std::min(kLanes, count - first);
        FilterState* lane[kLanes];
        bool real[kLanes];
        float mix[kLanes];
        float scratch[kLanes][2][kMemories];
        float scratchBus[kLanes][2][kControlBlock];
        ChainState<2> st;
        ChainBuses<2> b;
        for (int l = 0; l < kLanes; ++l)
        {
            real[l] = l < here;
            lane[l] = slots[first + (real[l] ? l : 0)];
            mix[l] = real[l] ? mixes[first + l] : 1.0f;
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
        const Lanes c = loadLanes<kFilterComb>(lane, mix);
        if (c.anyDrive)
            runCombChains<true>(c, lane, real, st, b, n);
        else
            runCombChains<false>(c, lane, real, st, b, n);
    }
}

// The single-slot layout: the slot's left and right channels in lanes 0 and 1 of one vector.
void runChannelLayout(FilterState& f, float mix, float* left, float* right, int n) noexcept
{
    float scratch[2][kMemories] = {};
    float scratchBus[2][kControlBlock] = {};
    FilterState* slots[kLanes] = {&f, &f, &f, &f};
    const float mixes[kLanes] = {mix, mix, mix, mix};
    ChainState<1> st;
    st.memory[0][0] = f.memory[0];
    st.memory[0][1] = f.memory[1];
    st.memory[0][2] = scratch[0];
    st.memory[0][3] = scratch[1];
    ChainBuses<1> b;
    b.bus[0][0] = left;
    b.bus[0][1] = right;
    b.bus[0][2] = scratchBus[0];
    b.bus[0][3] = scratchBus[1];
    runLanes<1, 1>(f.type, slots, mixes, false, st, b, n);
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
    // One sample of one channel through the block kernel: the chain in lane 0, scratch in
    // the others.
    float scratch[kLanes - 1][kMemories] = {};
    float in[kLanes] = {x, 0.0f, 0.0f, 0.0f};
    ChainState<1> st;
    ChainBuses<1> b;
    for (int l = 0; l < kLanes; ++l)
    {
        st.memory[0][l] = l == 0 ? f.memory[channel] : scratch[l - 1];
        b.bus[0][l] = &in[l];
    }
    FilterState* slots[kLanes] = {&f, &f, &f, &f};
    const float mixes[kLanes] = {1.0f, 1.0f, 1.0f, 1.0f};
    runLanes<1, 1>(f.type, slots, mixes, true, st, b, 1);
    return in[0];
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
            runVoiceLayout(&slot, &mix, 1, &l, &r, n);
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
    count = std::min(count, kMaxFilterVoices);
    numSamples = std::min(numSamples, kControlBlock);
    float mix[kMaxFilterVoices] = {};
    for (int l = 0; l < count; ++l)
    {
        // A held note's controls rarely change between blocks: its coefficients stand.
        const FilterState& f = *slots[l];
        const FilterControls& c = *controls[l];
        const bool designed = c.type == f.designedType && c.cutoff == f.designedCutoff
                           && c.resonance == f.designedResonance && c.drive == f.designedDrive
                           && sampleRate == f.sampleRate && sampleRate == f.designedRate;
        if (!designed || f.comb[0].size() != f.designedLength)
            setFilterCoefficients(*slots[l], c.type, c.cutoff, c.resonance, c.drive, sampleRate);
        mix[l] = clampSafe(controls[l]->mix, 0.0f, 1.0f);
    }
    for (int l = 1; l < count; ++l)
        if (slots[l]->type != slots[0]->type)
        {
            // Slots of different types cannot share a kernel: each runs on its own.
            for (int s = 0; s < count; ++s)
            {
                FilterState* slot = slots[s];
                float* sl = left[s];
                float* sr = right[s];
                runVoiceLayout(&slot, &mix[s], 1, &sl, &sr, numSamples);
            }
            return;
        }
    runVoiceLayout(slots, mix, count, left, right, numSamples);
}

void processFilterPair(FilterState& f1, const FilterControls& c1, FilterState& f2, const FilterControls& c2,
                       bool serial, float sampleRate, float* f1Left, float* f1Right, float* f2Left, float* f2Right,
                       int numSamples) noexcept
{
    processFilterBlock(f1, c1, sampleRate, f1Left, f1Right, numSamples);
    if (serial)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            f2Left[i] += f1Left[i];
            f2Right[i] += f1Right[i];
        }
    }
    processFilterBlock(f2, c2, sampleRate, f2Left, f2Right, numSamples);
}
} // namespace tx
