// The global modulation and the effect stage. The global sources (the global LFOs, the wheel,
// aftertouch and the macros) move the effect parameters, the global LFOs' own rates and the
// arpeggiator's gate and swing; the rack runs in chunks of kFxChunk samples counted over the
// engine's whole output, so how a host cuts its buffers changes neither where a chunk starts
// nor the modulation it takes.
#include "engine/Engine.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
constexpr int kSourceModWheel = 15;
constexpr int kSourceAftertouch = 16;
constexpr int kSourceMacro1 = 17;
constexpr int kSourceLfo1 = 5;
constexpr int kSourceLfo8 = 12;
constexpr int kArpGateParam = kArpBase + 4;
constexpr int kArpSwingParam = kArpBase + 5;
static_assert(kSourceLfo8 - kSourceLfo1 + 1 == kNumLfos, "global LFO sources");

int lfoRateIndex(int lfo) { return kLfoBase + kLfoStride * lfo + 1; }
bool lfoSynced(const float* param, int lfo) { return param[kLfoBase + kLfoStride * lfo + 3] > 0.5f; }

// The LFO whose rate parameter `index` is, or -1.
int lfoOfRate(int index)
{
    // Integer division finds the LFO block the index lies in, and the comparison with that LFO's
    // own rate index rejects the block's other fields. An index just below kLfoBase would also
    // divide to 0, hence the lower bound.
    const int i = (index - kLfoBase) / kLfoStride;
    return index >= kLfoBase && i < kNumLfos && index == lfoRateIndex(i) ? i : -1;
}
} // namespace

// Runs at the end of gatherRenderConstants, because it reads the routes, paramInRange and
// globalLfoRate filled there.
void Engine::gatherGlobalRoutes()
{
    globalRouteCount = 0;
    globalRoutedSources = 0;
    globalLfoRateRouted = 0;
    arpTimingRouted = false;
    fxRouted = false;
    voiceLfoRateRouted = 0;
    for (int r = 0; r < routeCount; ++r)
    {
        const Route& route = routes[r];
        const int lfo = lfoOfRate(route.index);
        // Marked before the source filter, so a route from a per-voice source counts here too,
        // while globalLfoRateRouted takes global sources only.
        if (lfo >= 0)
            voiceLfoRateRouted |= 1u << lfo;
        if (!isGlobalModSource(route.source))
            continue;
        const bool fx = route.index >= kFxParamBase && route.index < kFxParamBase + kNumFxParams;
        const bool arp = route.index == kArpGateParam || route.index == kArpSwingParam;
        if (!fx && !arp && lfo < 0)
            continue;
        globalRoutes[globalRouteCount++] = GlobalRoute{route.source, route.index, route.amount};
        fxRouted = fxRouted || fx;
        globalRoutedSources |= 1u << route.source;
        if (lfo >= 0)
            globalLfoRateRouted |= 1u << lfo;
        arpTimingRouted = arpTimingRouted || arp;
    }
    for (int o = 0; o < kNumFxParams; ++o)
    {
        const float base = paramInRange[kFxParamBase + o];
        // The flag can only fall here: one changed base value makes the next unmodulated chunk
        // copy the whole set again.
        fxChunkHoldsBase = fxChunkHoldsBase && fxBaseValues[o] == base;
        fxBaseValues[o] = base;
    }
    // Rates, gate and swing start each render unmodulated, so beginGlobalBlock can return early
    // and still leave usable values.
    for (int i = 0; i < kNumLfos; ++i)
        globalLfoRateNow[i] = globalLfoRate[i];
    arpGateNow = paramInRange[kArpGateParam];
    arpSwingNow = paramInRange[kArpSwingParam];
}

// Gives the sources as they stand `ahead` samples into the control block. The stored LFO phases
// belong to the block's start, since advanceGlobalLfos runs after the chunk has started.
void Engine::globalSourceValues(float* src, int ahead, int blockOffset, double beatsPerSample, double ppq0) const
{
    src[kSourceModWheel] = modWheel;
    src[kSourceAftertouch] = aftertouch;
    for (int m = 0; m < kNumMacros; ++m)
        src[kSourceMacro1 + m] = param[kMacroBase + m];
    for (int k = 0; k < kNumLfos; ++k)
    {
        // An unrouted LFO keeps the caller's zero, which no kept route reads.
        if ((globalRoutedSources & (1u << (kSourceLfo1 + k))) == 0)
            continue;
        float phase = lfoPhase[k];
        if (ahead > 0)
        {
            double p = 0.0;
            // A synced phase comes from the song position: one bar is 4 beats, so at beat 6 a
            // one-bar LFO stands at 6 / 4 = 1.5, phase 0.5. A free one adds its elapsed cycles:
            // 0.95 + 0.1 wraps to 0.05.
            if (hostPlaying && globalLfoSynced[k])
                p = (double(blockOffset + ahead) * beatsPerSample + ppq0) / (double(globalLfoBars[k]) * 4.0);
            else
                p = double(phase) + double(ahead) * double(globalLfoRateNow[k]) / sampleRate;
            phase = float(p - std::floor(p));
        }
        const int shape = intParam(kLfoBase + kLfoStride * k);
        src[kSourceLfo1 + k] = lfoWaveform(shape, phase, lfoHeld[k], shape == kLfoCustom ? lfoTables[k].live() : nullptr);
    }
}

// Must run before runArpClock and advanceGlobalLfos, which use the gate, swing and rates set here
// for this block.
void Engine::beginGlobalBlock(int offset, double beatsPerSample, double ppq0)
{
    if (globalLfoRateRouted == 0 && !arpTimingRouted)
        return;
    float src[kNumModSources] = {};
    globalSourceValues(src, 0, offset, beatsPerSample, ppq0);
    float rateOffset[kNumLfos] = {};
    float gateOffset = 0.0f, swingOffset = 0.0f;
    for (int r = 0; r < globalRouteCount; ++r)
    {
        const GlobalRoute& route = globalRoutes[r];
        const float term = src[route.source] * route.amount;
        if (route.index == kArpGateParam)
            gateOffset += term;
        else if (route.index == kArpSwingParam)
            swingOffset += term;
        else if (const int lfo = lfoOfRate(route.index); lfo >= 0)
            rateOffset[lfo] += term;
    }
    const auto modulated = [this](int index, float o) {
        // Offsets are in normalised units. Without one, the base value is returned exactly, not
        // after a round trip through the normalised scale.
        if (o == 0.0f)
            return paramInRange[index];
        return std::min(std::max(modulatedFromNormalised(index, o), paramMin[index]), paramMax[index]);
    };
    // A synced LFO keeps its tempo rate even when a route targets its rate parameter.
    for (int i = 0; i < kNumLfos; ++i)
        if ((globalLfoRateRouted & (1u << i)) && !lfoSynced(param, i))
            globalLfoRateNow[i] = modulated(lfoRateIndex(i), rateOffset[i]);
    arpGateNow = modulated(kArpGateParam, gateOffset);
    arpSwingNow = modulated(kArpSwingParam, swingOffset);
}

// Called once the rack has finished the previous chunk, because runRack reads fxChunkValues in
// place.
void Engine::startFxChunk(int ahead, int blockOffset, double beatsPerSample, double ppq0)
{
    // Unmodulated chunks take the base values, which only change between renders.
    if (!fxRouted)
    {
        // The first unmodulated chunk after a modulated one restores the base and clears the
        // offsets that snapshotForUi reports; later ones skip the copy.
        if (!fxChunkHoldsBase)
        {
            std::copy(fxBaseValues, fxBaseValues + kNumFxParams, fxChunkValues);
            std::fill(fxModOffset, fxModOffset + kNumFxParams, 0.0f);
            fxChunkHoldsBase = true;
        }
        return;
    }
    fxChunkHoldsBase = false;
    float offset[kNumFxParams] = {};
    float src[kNumModSources] = {};
    globalSourceValues(src, ahead, blockOffset, beatsPerSample, ppq0);
    for (int r = 0; r < globalRouteCount; ++r)
    {
        const GlobalRoute& route = globalRoutes[r];
        // The list also holds LFO rate and arpeggiator routes, whose indices would fall outside
        // offset.
        if (route.index >= kFxParamBase && route.index < kFxParamBase + kNumFxParams)
            offset[route.index - kFxParamBase] += src[route.source] * route.amount;
    }
    for (int o = 0; o < kNumFxParams; ++o)
    {
        const int i = kFxParamBase + o;
        fxChunkValues[o] = offset[o] != 0.0f ? (*specs)[std::size_t(i)].fromNormalised(norm[i] + offset[o]) : fxBaseValues[o];
    }
    std::copy(offset, offset + kNumFxParams, fxModOffset);
}

// The stretch must not cross a chunk boundary, as one set of values serves all of it.
void Engine::runRack(float* left, float* right, int from, int to, double ppq0)
{
    // An empty stretch is normal: a chunk that starts at the render's first sample has nothing
    // before it to finish.
    if (to <= from)
        return;
    FxContext ctx;
    ctx.params = fxChunkValues;
    ctx.bpm = bpm;
    ctx.notes = noteStack;
    ctx.noteCount = noteStackCount;
    ctx.hostPlaying = hostPlaying;
    // At 120 bpm and 48000 Hz, a stretch from sample 24000 starts 120 * 24000 / 60 / 48000 = 1
    // beat after ppq0.
    ctx.ppq = ppq0 + double(bpm) * double(from) / 60.0 / sampleRate;
    ctx.chunkOffset = fxChunkPos;
    fx.process(left + from, right + from, to - from, ctx);
    // The position outlives the render: a chunk left 20 samples in makes renderEngine place the
    // next start kFxChunk - 20 samples into the next buffer.
    fxChunkPos = (fxChunkPos + (to - from)) % kFxChunk;
}
} // namespace tx
