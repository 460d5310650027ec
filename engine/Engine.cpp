#include "engine/Engine.h"

#include "engine/Simd.h"
#include "engine/wavetables/Wavetable.h"
#include "engine/wavetables/WavetableBank.h"
#include "params/MusicalTables.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{
namespace
{
constexpr int kUserTableChoice = 5;

float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

void defaultTriangle(float* table)
{
    for (int i = 0; i < kLfoTableSize; ++i)
    {
        const float t = float(i) / float(kLfoTableSize);
        table[i] = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
    }
}
} // namespace

Engine::Engine()
{
    // Every process-wide table the render path reads is built here, never first on the
    // audio thread.
    warmParamTables();
    warmMusicalTables();
    specs = &paramSpecs();
    destinations = &modDestinations();

    bank = sharedWavetableBank();

    float triangle[kLfoTableSize];
    defaultTriangle(triangle);
    for (int i = 0; i < kNumLfos; ++i)
        setLfoTable(i, triangle);

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamSpec& s = (*specs)[size_t(i)];
        param[i] = s.defaultValue;
        norm[i] = s.toNormalised(s.defaultValue);
        paramMin[i] = std::min(s.min, s.max);
        paramMax[i] = std::max(s.min, s.max);
    }
    gatherRenderConstants();
    for (int k = 0; k < kNumOscillators; ++k)
        displayTableChoice[k].store(intParam(kOscBase + kOscStride * k + 1), std::memory_order_relaxed);
}

Engine::~Engine() = default;

void Engine::prepareEngine(double rate)
{
    // A rate that is not a positive number would leave every time constant undefined.
    if (!(rate > 0.0) || !std::isfinite(rate))
        rate = 48000.0;
    sampleRate = rate;
    for (Voice& v : voices)
    {
        v.gate = false;
        for (Envelope& e : v.env)
        {
            e.stage = kEnvIdle;
            e.level = 0.0f;
        }
        for (FilterState& f : v.filter)
            prepareFilterState(f, rate);
        std::memset(v.lastBlock, 0, sizeof(v.lastBlock));
    }
    fx.prepare(float(rate));
    fxChunkPos = 0;
    jumpMasterGain();
    prepared = true;
}

void Engine::jumpMasterGain() { masterGain = dbToGain(param[kGlobalBase]); }

void Engine::setParam(int index, float value)
{
    if (index < 0 || index >= kNumParams || !std::isfinite(value))
        return;
    // Stored values are always finite, so a plain comparison covers "unchanged".
    if (value == param[index])
        return;
    param[index] = value;
    norm[index] = (*specs)[size_t(index)].toNormalised(value);
    if (index >= kOscBase && index < kOscBase + kOscStride * kNumOscillators && (index - kOscBase) % kOscStride == 1)
        displayTableChoice[(index - kOscBase) / kOscStride].store(intParam(index), std::memory_order_relaxed);
}

float Engine::modulatedFromNormalised(int index, float offset) const
{
    const float m = (*specs)[size_t(index)].fromNormalised(norm[index] + offset);
    return std::isfinite(m) ? m : param[index];
}

bool Engine::isGlobalModSource(int source)
{
    return (source >= 5 && source <= 12) || (source >= 15 && source <= 20);
}

void Engine::gatherRenderConstants()
{
    for (int i = 0; i < kNumParams; ++i)
        paramInRange[i] = param[i] < paramMin[i] ? paramMin[i] : (param[i] > paramMax[i] ? paramMax[i] : param[i]);

    routeCount = 0;
    routedSources = 0;
    const int numDestinations = int(destinations->size());
    for (int slot = 0; slot < kNumModSlots; ++slot)
    {
        const int base = kModSlotBase + kModSlotStride * slot;
        const int s = intParam(base);
        const int d = intParam(base + 1);
        // A source or destination outside its list reads as "none".
        if (s <= 0 || s >= kNumModSources || d <= 0 || d >= numDestinations)
            continue;
        const int index = (*destinations)[size_t(d)];
        if (index < 0 || index >= kNumParams)
            continue;
        bool first = true;
        for (int r = 0; r < routeCount; ++r)
            first = first && routes[r].index != index;
        routes[routeCount++] = Route{s, index, param[base + 2], first};
        routedSources |= 1u << s;
    }

    // Without offsets every parameter reads as it stands: one set of block values serves
    // all voices when no route reaches the oscillator or filter.
    static const float noOffsets[kNumParams] = {};
    for (int k = 0; k < kNumOscillators; ++k)
    {
        const int b = kOscBase + kOscStride * k;
        oscModulated[k] = false;
        for (int r = 0; r < routeCount; ++r)
            oscModulated[k] = oscModulated[k] || (routes[r].index > b && routes[r].index < b + kOscStride);
        oscBlockBase[k] = oscBlockParams(noOffsets, k);
        oscReadsSources[k] = warpSourceIndex(oscBlockBase[k].warpType[0]) >= 0
                          || warpSourceIndex(oscBlockBase[k].warpType[1]) >= 0;
        sourceOn[k] = param[b] >= 0.5f;
    }
    sourceOn[kSourceSub] = param[kSubBase] > 0.5f;
    sourceOn[kSourceNoise] = param[kNoiseBase] > 0.5f;
    for (int s = 0; s < kNumBlockSources; ++s)
        sourceRead[s] = false;
    for (int k = 0; k < kNumOscillators; ++k)
        for (int w = 0; w < 2 && sourceOn[k]; ++w)
        {
            const int source = warpSourceIndex(oscBlockBase[k].warpType[w]);
            if (source >= 0)
                sourceRead[source] = true;
        }
    sourcesOn = sourcesRead = 0;
    for (int s = 0; s < kNumBlockSources; ++s)
    {
        sourcesOn |= sourceOn[s] ? 1u << s : 0u;
        sourcesRead |= sourceRead[s] ? 1u << s : 0u;
    }
    for (int s = 0; s < kNumFilters; ++s)
    {
        const int b = kFilterBase + kFilterStride * s;
        filterModulated[s] = false;
        for (int r = 0; r < routeCount; ++r)
            filterModulated[s] = filterModulated[s] || (routes[r].index > b && routes[r].index < b + kFilterStride);
        filterBase[s] = filterBlockControls(noOffsets, s, filterBaseKeyTrack[s]);
    }

    // The knob fields every voice copies into its envelopes and LFOs at each block: a new
    // version when one changed, so the voices copy only then.
    bool changed = false;
    const float rate = float(sampleRate);
    for (int k = 0; k < kNumEnvelopes; ++k)
    {
        const int b = kEnvBase + kEnvStride * k;
        Envelope e;
        e.attack = param[b];
        e.decay = param[b + 1];
        e.sustain = param[b + 2];
        e.release = param[b + 3];
        e.curve = param[b + 4];
        e.sampleRate = rate;
        envelopeRate[k] = envelopeRates(e);
        const Envelope& old = envelopeParams[k];
        changed = changed || !(old.attack == e.attack && old.decay == e.decay && old.sustain == e.sustain
                               && old.release == e.release && old.curve == e.curve && old.sampleRate == e.sampleRate);
        envelopeParams[k] = e;
    }

    anyGlobalLfoSynced = false;
    for (int i = 0; i < kNumLfos; ++i)
    {
        const int b = kLfoBase + kLfoStride * i;
        changed = changed || voiceLfoShape[i] != intParam(b);
        voiceLfoShape[i] = intParam(b);
        voiceLfoOneShot[i] = param[b + 5] > 0.5f;
        voiceLfoRate[i] = param[b + 3] < 0.5f ? param[b + 1]
                                              : bpm / 60.0f / (tempoDivisionBars(intParam(b + 4)) * 4.0f);
        voiceLfoBlockStep[i] = float(kControlBlock) * voiceLfoRate[i] / rate;
        globalLfoSynced[i] = param[b + 3] > 0.5f;
        anyGlobalLfoSynced = anyGlobalLfoSynced || globalLfoSynced[i];
        globalLfoBars[i] = tempoDivisionBars(intParam(b + 4));
        globalLfoRate[i] = param[b + 3] < 0.5f ? param[b + 1] : bpm / 60.0f / (globalLfoBars[i] * 4.0f);
        globalLfoBlockStep[i] = float(kControlBlock) * globalLfoRate[i] / float(sampleRate);
    }
    if (changed)
        ++knobVersion;
    planVoiceBlocks();
    gatherGlobalRoutes();
}

void Engine::renderEngine(float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
    {
        if (prepared)
            updateArpSwitch();
        return;
    }
    std::fill(left, left + numSamples, 0.0f);
    std::fill(right, right + numSamples, 0.0f);
    // Nothing is sized for a rate before prepareEngine: stay silent rather than guess.
    if (!prepared)
        return;

    // No denormal ever leaves the engine, whoever calls it.
    simd::DenormalGuard guard;
    forgetReplacedTables();
    updateArpSwitch();

    const double beatsPerSample = double(bpm) / 60.0 / sampleRate;
    const double ppq0 = ppq;
    const bool arpOn = switchOn(kArpBase);
    gatherRenderConstants();
    // Last render's offsets go now: within this render every block routes the same
    // destinations, whose sums each block restarts from zero. No route reads an unrouted LFO's
    // value in this render: it is left for the next reader to compute.
    for (Voice& v : voices)
    {
        clearModulation(v);
        v.lfoValueStale |= ~voiceLfosRouted & 0xffu;
    }

    // The rack follows the voices chunk by chunk: a chunk that starts inside a control block
    // takes the global sources as they stand at its first sample, and runs once its samples
    // are rendered (or the stretch ends).
    int fxDone = 0;
    int fxNext = (kFxChunk - fxChunkPos) % kFxChunk;
    for (int o = 0; o < numSamples; o += kControlBlock)
    {
        const int b = std::min(kControlBlock, numSamples - o);
        beginGlobalBlock(o, beatsPerSample, ppq0);
        if (arpOn)
            runArpClock(o, b, beatsPerSample, ppq0);
        historyBlock = o + b > numSamples - kControlBlock;
        renderVoices(left + o, right + o, b);
        if (fxNext < o + b)
        {
            runRack(left, right, fxDone, fxNext, ppq0);
            fxDone = fxNext;
            startFxChunk(fxNext - o, o, beatsPerSample, ppq0);
            fxNext += kFxChunk;
        }
        advanceGlobalLfos(o, b, beatsPerSample, ppq0);
    }
    historyBlock = true;
    runRack(left, right, fxDone, numSamples, ppq0);
    ppq = ppq0 + double(numSamples) * beatsPerSample;

    const float target = dbToGain(param[kGlobalBase]);
    const float k = 1.0f - float(std::exp(-1.0 / (0.005 * sampleRate)));
    float g = masterGain;
    if (g + (target - g) * k == g)
    {
        // The glide has arrived (or stalled within rounding of its target): every sample's
        // step would leave the gain as it is.
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        g += (target - g) * k;
        left[i] *= g;
        right[i] *= g;
    }
    masterGain = g;
}

void Engine::advanceGlobalLfos(int offset, int numSamples, double beatsPerSample, double ppq0)
{
    // Most whole blocks of free-running LFOs wrap none of them: the eight phases step side by
    // side. Otherwise each LFO takes its own step below, in order, so the random draws keep
    // their order.
    if (numSamples == kControlBlock && globalLfoRateRouted == 0 && !(hostPlaying && anyGlobalLfoSynced)
        && stepLfoPhasesWithinCycle(lfoPhase, globalLfoBlockStep))
        return;
    for (int i = 0; i < kNumLfos; ++i)
    {
        if (hostPlaying && globalLfoSynced[i])
        {
            const double position =
                (double(offset + numSamples) * beatsPerSample + ppq0) / (double(globalLfoBars[i]) * 4.0);
            const float phase = float(position - std::floor(position));
            if (phase < lfoPhase[i])
                lfoHeld[i] = nextBipolar();
            lfoPhase[i] = phase;
            continue;
        }
        const bool whole = numSamples == kControlBlock && (globalLfoRateRouted & (1u << i)) == 0;
        const float step = whole ? globalLfoBlockStep[i] : float(numSamples) * globalLfoRateNow[i] / float(sampleRate);
        float phase = lfoPhase[i] + step;
        if (phase >= 1.0f)
            lfoHeld[i] = nextBipolar();
        // Inside 0..1 the floor is 0 and the phase stays as it is.
        if (!(phase >= 0.0f && phase < 1.0f))
            phase -= std::floor(phase);
        lfoPhase[i] = phase;
    }
}

int Engine::activeVoiceCount() const
{
    int n = 0;
    for (const Voice& v : voices)
        n += v.active() ? 1 : 0;
    return n;
}

void Engine::snapshotForUi(float* destination) const
{
    std::fill(destination, destination + kNumParams, 0.0f);
    const Voice* newest = nullptr;
    for (const Voice& v : voices)
        if (v.active() && (newest == nullptr || v.age > newest->age))
            newest = &v;
    if (newest != nullptr)
        std::copy(newest->modOffset, newest->modOffset + kNumParams, destination);
    std::copy(fxModOffset, fxModOffset + kNumFxParams, destination + kFxParamBase);
}

void Engine::setLfoTable(int lfo, const float* table)
{
    if (lfo < 0 || lfo >= kNumLfos || table == nullptr)
        return;
    LfoTable& t = lfoTables[lfo];
    const int h = 1 - (t.active.load(std::memory_order_relaxed) & 1);
    for (int i = 0; i < kLfoTableSize; ++i)
        t.table[h][i].store(table[i], std::memory_order_relaxed);
    t.active.store(h, std::memory_order_release);
}

void Engine::setEngineUserTable(int oscillator, std::shared_ptr<Wavetable> table)
{
    if (oscillator < 0 || oscillator >= kNumOscillators)
        return;
    if (userTable[oscillator])
        retiredTables.push_back(userTable[oscillator]);
    userTable[oscillator] = std::move(table);
    userTablePublications[oscillator].fetch_add(1, std::memory_order_release);
    activeUserTable[oscillator].store(userTable[oscillator].get(), std::memory_order_release);
    if (retiredTables.size() >= 17)
        retiredTables.erase(retiredTables.begin(), retiredTables.begin() + 8);
}

void Engine::forgetReplacedTables()
{
    // A table replaced before this render started is seen here: whoever frees replaced
    // tables does so only once no render that began before the replacement is running.
    for (int k = 0; k < kNumOscillators; ++k)
    {
        const unsigned published = userTablePublications[k].load(std::memory_order_acquire);
        if (published == userTablePublicationsSeen[k])
            continue;
        userTablePublicationsSeen[k] = published;
        for (Voice& v : voices)
            v.unisonCache[k].forgetTable();
    }
}

const Wavetable* Engine::tableForDisplay(int oscillator) const
{
    if (oscillator < 0 || oscillator >= kNumOscillators)
        return nullptr;
    int t = displayTableChoice[oscillator].load(std::memory_order_relaxed);
    if (t == kUserTableChoice)
    {
        if (const Wavetable* user = activeUserTable[oscillator].load(std::memory_order_acquire))
            return user;
        t = 0;
    }
    return bank ? bank->tableAt(t) : nullptr;
}

const Wavetable* Engine::oscillatorTable(int oscillator) const
{
    int t = intParam(kOscBase + kOscStride * oscillator + 1);
    if (t == kUserTableChoice)
    {
        if (const Wavetable* user = activeUserTable[oscillator].load(std::memory_order_acquire))
            return user;
        t = 0;
    }
    return bank->tableAt(t);
}
} // namespace tx
