#include "engine/Engine.h"
#include "engine/Oscillators.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tx
{
namespace
{
constexpr int kBendRangeParam = 1;
constexpr int kGlideParam = 3;
constexpr int kRoutingParam = 4;
constexpr int kSourceEnv1 = 1;
constexpr int kSourceLfo1 = 5;

// Envelopes 2..4 only modulate, and only their level at the start of a block is ever
// read, so they step their stage clock per sample but evaluate the curve once at the
// end. This is exactly what stepping advanceEnvelope per sample leaves behind.
void advanceModEnvelope(Envelope& e, const EnvelopeRates& r, int numSamples)
{
    if (e.stage == kEnvIdle)
    {
        e.level = 0.0f;
        return;
    }
    if (e.stage == kEnvSustain)
    {
        e.level = e.sustain;
        return;
    }
    bool curvePending = false;
    for (int j = 0; j < numSamples; ++j)
    {
        switch (e.stage)
        {
        case kEnvAttack:
            e.progress += r.attackInc;
            if (e.progress >= 1.0f)
            {
                e.stage = kEnvDecay;
                e.level = 1.0f;
                e.startLevel = 1.0f;
                e.progress = 0.0f;
                curvePending = false;
            }
            else
                curvePending = true;
            break;
        case kEnvDecay:
            e.progress += r.decayInc;
            if (e.progress >= 1.0f)
            {
                e.level = e.sustain;
                e.stage = kEnvSustain;
                curvePending = false;
            }
            else
                curvePending = true;
            break;
        case kEnvSustain:
            e.level = e.sustain;
            curvePending = false;
            break;
        case kEnvRelease:
            e.progress += r.releaseInc;
            if (e.progress >= 1.0f)
            {
                e.stage = kEnvIdle;
                e.level = 0.0f;
                curvePending = false;
            }
            else
                curvePending = true;
            break;
        default:
            e.level = 0.0f;
            curvePending = false;
            break;
        }
        if (e.stage == kEnvIdle)
            break;
    }
    if (!curvePending)
        return;
    const float c = curveValue(r, e.progress);
    if (e.stage == kEnvAttack)
        e.level = e.startLevel + (1.0f - e.startLevel) * c;
    else if (e.stage == kEnvDecay)
        e.level = 1.0f + (e.sustain - 1.0f) * c;
    else if (e.stage == kEnvRelease)
        e.level = e.startLevel * (1.0f - c);
}

inline float noteSource(int note) { return float(note - 60) / 60.0f; }

inline void clearBlock(float* x)
{
    for (int g = 0; g < kControlBlock; g += 4)
        simd::F4::zero().store(x + g);
}

inline void copyBlock(const float* from, float* to)
{
    for (int g = 0; g < kControlBlock; g += 4)
        simd::F4::load(from + g).store(to + g);
}

// How the amplitude stage sums a voice's buses: serial (direct + filter 2), serial into a
// filter 2 that is off (direct + (filter 2's buses + filter 1)), or parallel (direct +
// filter 2 + filter 1).
enum BusSum
{
    kSumSerial,
    kSumFeed,
    kSumParallel
};

enum BusPair : unsigned
{
    kPairF1 = 1,
    kPairF2 = 2,
    kPairDirect = 4
};

// The pairs a source's route adds into (the cases of targetFor and routeToFilters).
unsigned pairsOfRoute(int route, bool parallel)
{
    switch (route)
    {
    case kRouteFilter2: return kPairF2;
    case kRouteDirect: return kPairDirect;
    case kRouteBoth: return parallel ? kPairF1 | kPairF2 : kPairF1;
    default: return kPairF1;
    }
}

template <typename T>
inline T loadAt(const float* p)
{
    if constexpr (std::is_same_v<T, float>)
        return *p;
    else
        return T::load(p);
}

// The voice's sum of its live pairs t at sample j, in the order and grouping of the full sum.
template <typename T, int Count, bool Feed>
inline T termSum(const float* const* t, int j)
{
    if constexpr (Count == 1)
        return loadAt<T>(t[0] + j);
    else if constexpr (Count == 2)
        return loadAt<T>(t[0] + j) + loadAt<T>(t[1] + j);
    else if constexpr (Feed)
        return loadAt<T>(t[0] + j) + (loadAt<T>(t[1] + j) + loadAt<T>(t[2] + j));
    else
        return (loadAt<T>(t[0] + j) + loadAt<T>(t[1] + j)) + loadAt<T>(t[2] + j);
}

// The amplitude of a block: one value for all of it (a held envelope), or one per sample.
struct HeldAmp
{
    simd::F4 a;
    simd::F4 at(int) const { return a; }
};
struct SampleAmp
{
    const float* amp;
    simd::F4 at(int j) const { return simd::F4::load(amp + j); }
};

template <int Count, bool Feed, typename Amp>
inline void addAmplifiedAs(float* left, float* right, Amp amp, const float* buses, const BusSumTerms& t, int n)
{
    const float* l[Count];
    const float* r[Count];
    for (int i = 0; i < Count; ++i)
    {
        l[i] = buses + t.left[i];
        r[i] = buses + t.right[i];
    }
    if constexpr (std::is_same_v<Amp, SampleAmp>)
        if (n < kControlBlock)
        {
            for (int j = 0; j < n; ++j)
            {
                left[j] += termSum<float, Count, Feed>(l, j) * amp.amp[j];
                right[j] += termSum<float, Count, Feed>(r, j) * amp.amp[j];
            }
            return;
        }
    using simd::F4;
    for (int j = 0; j < kControlBlock; j += 4)
    {
        const F4 a = amp.at(j);
        (F4::load(left + j) + termSum<F4, Count, Feed>(l, j) * a).store(left + j);
        (F4::load(right + j) + termSum<F4, Count, Feed>(r, j) * a).store(right + j);
    }
}

// A block of the amplitude stage (a short one only with an amplitude per sample). No live
// pair adds nothing.
template <typename Amp>
inline void addAmplified(float* left, float* right, Amp amp, const float* buses, const BusSumTerms& t, int n)
{
    if (t.count == 1)
        addAmplifiedAs<1, false>(left, right, amp, buses, t, n);
    else if (t.count == 2)
        addAmplifiedAs<2, false>(left, right, amp, buses, t, n);
    else if (t.count == 3 && t.feed)
        addAmplifiedAs<3, true>(left, right, amp, buses, t, n);
    else if (t.count == 3)
        addAmplifiedAs<3, false>(left, right, amp, buses, t, n);
}

// The knob values of an envelope, copied into it at every block.
inline void setEnvelopeParameters(Envelope& e, const Envelope& params)
{
    e.attack = params.attack;
    e.decay = params.decay;
    e.sustain = params.sustain;
    e.release = params.release;
    e.curve = params.curve;
    e.sampleRate = params.sampleRate;
}
} // namespace

void Engine::planVoiceBlocks()
{
    voiceLfosRouted = (routedSources >> kSourceLfo1) & 0xffu;
    voiceLfoStepsForward = true;
    for (const float step : voiceLfoBlockStep)
        voiceLfoStepsForward = voiceLfoStepsForward && step >= 0.0f;
    serialRouting = intParam(kRoutingParam) == 0;

    const bool parallel = !serialRouting;
    unsigned written = 0;
    for (int k = 0; k < kNumOscillators; ++k)
        if (sourceOn[k])
            written |= pairsOfRoute(oscBlockBase[k].route, parallel);
    if (sourceOn[kSourceSub])
        written |= pairsOfRoute(intParam(kSubBase + 5), parallel);
    if (sourceOn[kSourceNoise])
        written |= pairsOfRoute(intParam(kNoiseBase + 4), parallel);
    // A filter that is on writes its pair whatever came in.
    const bool filter1On = param[kFilterBase] >= 0.5f;
    const bool filter2On = param[kFilterBase + kFilterStride] >= 0.5f;
    const unsigned live = written | (filter1On ? kPairF1 : 0u) | (filter2On ? kPairF2 : 0u);
    // Serial routing into a running filter 2 adds filter 1's pair into it, whatever it holds.
    busPairsCleared = live | (!parallel && filter2On ? kPairF1 : 0u);

    // A pair's offset, in floats, into VoiceBuses.
    struct Term
    {
        unsigned pair;
        int left, right;
    };
    constexpr int f = int(sizeof(float));
    static constexpr Term order[3] = {
        {kPairDirect, int(offsetof(VoiceBuses, directLeft)) / f, int(offsetof(VoiceBuses, directRight)) / f},
        {kPairF2, int(offsetof(VoiceBuses, f2Left)) / f, int(offsetof(VoiceBuses, f2Right)) / f},
        {kPairF1, int(offsetof(VoiceBuses, f1Left)) / f, int(offsetof(VoiceBuses, f1Right)) / f}};
    for (int sum = kSumSerial; sum <= kSumParallel; ++sum)
    {
        BusSumTerms& t = ampTerms[sum];
        t = BusSumTerms{};
        t.feed = sum == kSumFeed;
        for (int i = 0; i < (sum == kSumSerial ? 2 : 3); ++i)
            if (live & order[i].pair)
            {
                t.left[t.count] = order[i].left;
                t.right[t.count] = order[i].right;
                ++t.count;
            }
    }
}

void Engine::clearModulation(Voice& v)
{
    for (int i = 0; i < v.touchedCount; ++i)
        v.modOffset[v.touched[i]] = 0.0f;
    v.touchedCount = 0;
}

TX_ALWAYS_INLINE void Engine::applyModulation(Voice& v)
{
    if (routeCount != 0)
        applyRoutes(v);
    else if (v.touchedCount != 0)
        // 2. Offsets of routes that have gone (renderEngine clears them before the first block).
        clearModulation(v);
}

void Engine::applyRoutes(Voice& v)
{
    // 1. Source values as they stand at the start of the block.
    float src[kNumModSources];
    src[0] = 0.0f;
    for (int k = 0; k < kNumEnvelopes; ++k)
        src[kSourceEnv1 + k] = v.env[k].level;
    for (int i = 0; i < kNumLfos; ++i)
    {
        LfoState& l = v.lfo[i];
        const unsigned bit = 1u << i;
        if ((v.lfoValueStale & bit) && (routedSources & (1u << (kSourceLfo1 + i))))
        {
            l.value = lfoWaveform(l.shape, v.lfoPhase[i], l.held, l.shape == kLfoCustom ? lfoTables[i].live() : nullptr);
            v.lfoValueStale &= ~bit;
        }
        src[kSourceLfo1 + i] = l.value;
    }
    src[13] = v.velocity;
    src[14] = noteSource(v.note);
    src[15] = modWheel;
    src[16] = aftertouch;
    for (int m = 0; m < kNumMacros; ++m)
        src[17 + m] = param[kMacroBase + m];
    src[21] = v.noteRandom;

    // 2. and 3. Within one render the routes reach the same destinations every block, so
    // instead of clearing them and adding, the first route of each destination starts its
    // sum from zero (0 + term, the same value as a cleared sum plus the term).
    float* offset = v.modOffset;
    const int count = routeCount;
    for (int r = 0; r < count; ++r)
    {
        const Route& route = routes[r];
        const float term = route.amount * src[route.source];
        offset[route.index] = (route.first ? 0.0f : offset[route.index]) + term;
    }
    // The touched list names the routed destinations; a voice started since the render
    // began has an empty one.
    if (v.touchedCount != count)
    {
        for (int r = 0; r < count; ++r)
            v.touched[r] = routes[r].index;
        v.touchedCount = count;
    }
}

TX_ALWAYS_INLINE void Engine::advanceVoiceLfos(Voice& v, int n)
{
    // Most blocks step every LFO by the render's whole-block step with no wrap and no
    // finished one-shot.
    const bool stepped = n == kControlBlock && voiceLfoRateRouted == 0 && v.lfoFinished == 0
                      && (voiceLfoStepsForward ? stepLfoPhasesWithinCycle<true>(v.lfoPhase, voiceLfoBlockStep)
                                               : stepLfoPhasesWithinCycle(v.lfoPhase, voiceLfoBlockStep));
    if (!stepped)
        stepVoiceLfos(v, n);
    if (voiceLfosRouted != 0)
        evaluateVoiceLfos(v, voiceLfosRouted);
}

void Engine::stepVoiceLfos(Voice& v, int n)
{
    alignas(16) float ownStep[kNumLfos];
    const float* step = voiceLfoBlockStep;
    if (n != kControlBlock || voiceLfoRateRouted != 0)
    {
        for (int i = 0; i < kNumLfos; ++i)
        {
            // A free-running LFO's rate follows this voice's modulation of it.
            const int rate = kLfoBase + kLfoStride * i + 1;
            const bool modulated = (voiceLfoRateRouted & (1u << i)) && v.modOffset[rate] != 0.0f && param[rate + 2] < 0.5f;
            ownStep[i] = float(n) * (modulated ? blockValue(v, rate) : voiceLfoRate[i]) / float(sampleRate);
        }
        step = ownStep;
    }
    if (v.lfoFinished == 0 && stepLfoPhasesWithinCycle(v.lfoPhase, step))
        return;

    // Every LFO takes the full step, in order, so the random draws keep their order.
    for (int i = 0; i < kNumLfos; ++i)
    {
        LfoState& l = v.lfo[i];
        float& phase = v.lfoPhase[i];
        if (l.finished)
            continue;
        phase += step[i];
        if (phase >= 1.0f)
        {
            if (voiceLfoOneShot[i])
            {
                phase = 0.9999f;
                l.finished = true;
                v.lfoFinished |= 1u << i;
            }
            else
            {
                phase -= std::floor(phase);
                l.held = nextBipolar();
            }
        }
        else if (phase < 0.0f)
            phase -= std::floor(phase);
    }
}

void Engine::evaluateVoiceLfos(Voice& v, unsigned lfos)
{
    for (int i = 0; i < kNumLfos; ++i)
        if (lfos & (1u << i))
        {
            LfoState& l = v.lfo[i];
            l.value = lfoWaveform(l.shape, v.lfoPhase[i], l.held, l.shape == kLfoCustom ? lfoTables[i].live() : nullptr);
            v.lfoValueStale &= ~(1u << i);
        }
}

TX_ALWAYS_INLINE void Engine::beginVoiceBlock(Voice& v, VoiceBlock& block, int n)
{
    // 1. to 3. The matrix.
    applyModulation(v);

    // 4. Envelope parameters (and 5.1 the LFO shapes), unmodulated, so knob changes reach
    // sounding notes; copied when they have changed, or into a voice that has not had them.
    if (v.knobVersion != knobVersion)
    {
        for (int k = 0; k < kNumEnvelopes; ++k)
            setEnvelopeParameters(v.env[k], envelopeParams[k]);
        for (int i = 0; i < kNumLfos; ++i)
            v.lfo[i].shape = voiceLfoShape[i];
        v.knobVersion = knobVersion;
    }

    // 5. Voice LFOs.
    advanceVoiceLfos(v, n);

    // 6. Glide and 7. the playing pitch.
    const float glide = param[kGlideParam];
    if (glide > 0.0005f)
        v.pitch += (float(v.note) - v.pitch) * (1.0f - std::exp(-3.0f * float(n) / (glide * float(sampleRate))));
    else
        v.pitch = float(v.note);
    const float p = v.pitch + param[kBendRangeParam] * pitchBend;

    // 8. Sources into the buses.
    block.serial = serialRouting;
    VoiceBuses& buses = block.buses;
    if (busPairsCleared & kPairF1)
    {
        clearBlock(buses.f1Left);
        clearBlock(buses.f1Right);
    }
    if (busPairsCleared & kPairF2)
    {
        clearBlock(buses.f2Left);
        clearBlock(buses.f2Right);
    }
    if (busPairsCleared & kPairDirect)
    {
        clearBlock(buses.directLeft);
        clearBlock(buses.directRight);
    }
    alignas(16) float current[kNumBlockSources][kControlBlock];
    renderSources(v, p, serialRouting, buses, current, n);

    // The most recent kControlBlock samples of each source, where a warp reads them in the
    // next block or the next render may (the render's last kControlBlock samples). A source
    // that is off and whose history is already all zeros has nothing to add.
    const unsigned wanted = historyBlock ? kAllSources : sourcesRead;
    if (const unsigned kept = wanted & ~(~sourcesOn & v.silentHistory))
        keepSourceHistory(v, current, kept, n);

    // 9. The filters' block values; the filters run for all voices at once (renderEngine).
    for (int s = 0; s < kNumFilters; ++s)
    {
        FilterControls& c = block.filter[s];
        c.on = filterBase[s].on;
        if (!c.on)
            continue;
        float keyTrack = filterBaseKeyTrack[s];
        c = filterModulated[s] ? filterBlockControls(v.modOffset, s, keyTrack) : filterBase[s];
        // No key tracking scales the cutoff by 2^0 = 1.
        if (keyTrack != 0.0f)
            c.cutoff *= v.keyTrackExp2[s](keyTrackExponent(v.pitch, keyTrack));
    }
}

void Engine::keepSourceHistory(Voice& v, const float (*current)[kControlBlock], unsigned kept, int n)
{
    for (int s = 0; s < kNumBlockSources; ++s)
    {
        const unsigned bit = 1u << s;
        if (!(kept & bit))
            continue;
        float* last = v.lastBlock[s];
        if (n == kControlBlock)
            copyBlock(current[s], last);
        else
        {
            std::memmove(last, last + n, sizeof(float) * size_t(kControlBlock - n));
            std::memcpy(last + (kControlBlock - n), current[s], sizeof(float) * size_t(n));
        }
        // A whole block of an off source's zeros leaves a silent history.
        if (!(sourcesOn & bit) && n == kControlBlock)
            v.silentHistory |= bit;
        else
            v.silentHistory &= ~bit;
    }
}

FilterControls Engine::filterBlockControls(const float* offsets, int s, float& keyTrack) const
{
    const int b = kFilterBase + kFilterStride * s;
    FilterControls c;
    c.on = param[b] >= 0.5f;
    c.type = intParam(b + 1);
    c.cutoff = blockValueAt(offsets, b + 2);
    keyTrack = blockValueAt(offsets, b + 5);
    c.resonance = blockValueAt(offsets, b + 3);
    c.drive = blockValueAt(offsets, b + 4);
    c.mix = blockValueAt(offsets, b + 6);
    return c;
}

TX_ALWAYS_INLINE void Engine::advanceModEnvelopes(Voice& v, int n)
{
    // A sounding note's envelopes are mostly all held.
    Envelope* e = v.env;
    static_assert(kNumEnvelopes == 4, "envelopes 2..4 modulate");
    if (e[1].stage == kEnvSustain && e[2].stage == kEnvSustain && e[3].stage == kEnvSustain)
    {
        e[1].level = e[1].sustain;
        e[2].level = e[2].sustain;
        e[3].level = e[3].sustain;
    }
    else
        stepModEnvelopes(v, n);
}

TX_ALWAYS_INLINE void Engine::endVoiceBlock(Voice& v, const VoiceBlock& block, float* left, float* right, int n)
{
    // 10. Envelopes and the amplitude stage.
    advanceModEnvelopes(v, n);
    const BusSumTerms& terms = ampTerms[block.feedPending ? kSumFeed : (block.serial ? kSumSerial : kSumParallel)];
    const float* buses = reinterpret_cast<const float*>(&block.buses);
    Envelope& e1 = v.env[0];
    if (e1.stage == kEnvSustain && n == kControlBlock)
    {
        // Held: the level is the sustain for the whole block.
        e1.level = e1.sustain;
        addAmplified(left, right, HeldAmp{simd::F4(e1.level * v.velocity)}, buses, terms, n);
        return;
    }
    alignas(16) float amp[kControlBlock];
    const EnvelopeRates& r1 = envelopeRate[0];
    if (e1.stage == kEnvSustain)
    {
        e1.level = e1.sustain;
        for (int j = 0; j < n; ++j)
            amp[j] = e1.level * v.velocity;
    }
    else if (n == kControlBlock && advanceEnvelopeInSegment(e1, r1, amp))
    {
        const simd::F4 velocity(v.velocity);
        for (int j = 0; j < kControlBlock; j += 4)
            (simd::F4::load(amp + j) * velocity).store(amp + j);
    }
    else
        for (int j = 0; j < n; ++j)
        {
            advanceEnvelope(e1, r1);
            amp[j] = e1.level * v.velocity;
        }
    addAmplified(left, right, SampleAmp{amp}, buses, terms, n);
}

void Engine::stepModEnvelopes(Voice& v, int n)
{
    for (int k = 1; k < kNumEnvelopes; ++k)
    {
        Envelope& e = v.env[k];
        // Held and idle envelopes only restate their level.
        if (e.stage == kEnvSustain)
            e.level = e.sustain;
        else if (e.stage == kEnvIdle)
            e.level = 0.0f;
        else if (!advanceModEnvelopeInSegment(e, envelopeRate[k], n))
            advanceModEnvelope(e, envelopeRate[k], n);
    }
}

void Engine::renderVoices(float* left, float* right, int n)
{
    // The voices' sources in voice order (so the random source is drawn in that order),
    // then the filters of all of them, then their amplitude stages, which add into the
    // outputs in voice order.
    for (int k = 0; k < kNumOscillators; ++k)
        if (sourceOn[k])
        {
            oscBlockBase[k].table = blockTables[k] = oscillatorTable(k);
            oscBlockBase[k].monoWanted = sourceRead[k] || historyBlock;
        }
    Voice* active[kNumVoices];
    int count = 0;
    for (Voice& v : voices)
        if (v.active())
        {
            beginVoiceBlock(v, voiceBlocks[count], n);
            active[count++] = &v;
        }
    runVoiceFilters(active, voiceBlocks, count, n);
    for (int k = 0; k < count; ++k)
        endVoiceBlock(*active[k], voiceBlocks[k], left, right, n);
}

void Engine::runVoiceFilters(Voice* const* voices, VoiceBlock* blocks, int count, int n)
{
    // Filter 1 of every voice, then (serial routing) its output into filter 2's buses, then
    // filter 2: per voice the order of the two filters is kept, and all voices of a slot share
    // one run of its kernel.
    const float rate = float(sampleRate);
    FilterState* slots[kNumVoices];
    const FilterControls* controls[kNumVoices];
    float* busLeft[kNumVoices];
    float* busRight[kNumVoices];
    for (int s = 0; s < kNumFilters; ++s)
    {
        int lanes = 0;
        for (int k = 0; k < count; ++k)
        {
            if (!blocks[k].filter[s].on)
                continue;
            slots[lanes] = &voices[k]->filter[s];
            controls[lanes] = &blocks[k].filter[s];
            busLeft[lanes] = s == 0 ? blocks[k].buses.f1Left : blocks[k].buses.f2Left;
            busRight[lanes] = s == 0 ? blocks[k].buses.f1Right : blocks[k].buses.f2Right;
            ++lanes;
        }
        for (int first = 0; first < lanes; first += kMaxFilterVoices)
            processFilterVoices(slots + first, controls + first, rate, busLeft + first, busRight + first,
                                std::min(kMaxFilterVoices, lanes - first), n);
        if (s == 0)
            for (int k = 0; k < count; ++k)
            {
                // With filter 2 off the amplitude stage adds filter 1 into its sum itself.
                blocks[k].feedPending = blocks[k].serial && !blocks[k].filter[1].on;
                if (!blocks[k].serial || blocks[k].feedPending)
                    continue;
                VoiceBuses& b = blocks[k].buses;
                // The buses hold a whole block (zeros past n), so whole groups do.
                for (int j = 0; j < kControlBlock; j += 4)
                {
                    (simd::F4::load(b.f2Left + j) + simd::F4::load(b.f1Left + j)).store(b.f2Left + j);
                    (simd::F4::load(b.f2Right + j) + simd::F4::load(b.f1Right + j)).store(b.f2Right + j);
                }
            }
    }
}
} // namespace tx
