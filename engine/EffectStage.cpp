// The effect stage: the global modulation sources move the effect parameters, then the
// rack runs over the render stretch in chunks of kFxChunk samples.
#include "engine/Engine.h"
#include "params/ParamTable.h"

#include <algorithm>

namespace tx
{
namespace
{
constexpr int kSourceModWheel = 15;
constexpr int kSourceAftertouch = 16;
constexpr int kSourceMacro1 = 17;
constexpr int kSourceLfo1 = 5;
constexpr int kSourceLfo8 = 12;
} // namespace

void Engine::processEffects(float* left, float* right, int numSamples, double ppq0)
{
    // The sources stand as they are after the whole stretch, so every chunk of it sees
    // the same modulation: the offsets and values are formed once.
    float offset[kNumFxParams] = {};
    for (int s = 0; s < kNumModSlots; ++s)
    {
        const int base = kModSlotBase + kModSlotStride * s;
        const int source = intParam(base);
        if (!isGlobalModSource(source))
            continue;
        const int dest = intParam(base + 1);
        if (dest <= 0 || dest >= int(destinations->size()))
            continue;
        const int p = (*destinations)[std::size_t(dest)];
        if (p < kFxParamBase || p >= kFxParamBase + kNumFxParams)
            continue;
        float v;
        if (source == kSourceModWheel)
            v = modWheel;
        else if (source == kSourceAftertouch)
            v = aftertouch;
        else if (source >= kSourceMacro1)
            v = param[kMacroBase + (source - kSourceMacro1)];
        else
        {
            const int k = source - kSourceLfo1;
            const int shape = intParam(kLfoBase + kLfoStride * k);
            v = lfoWaveform(shape, lfoPhase[k], lfoHeld[k], shape == kLfoCustom ? lfoTables[k].live() : nullptr);
        }
        offset[p - kFxParamBase] += v * param[base + 2];
    }
    static_assert(kSourceLfo8 - kSourceLfo1 + 1 == kNumLfos, "global LFO sources");

    float value[kNumFxParams];
    for (int o = 0; o < kNumFxParams; ++o)
    {
        const int i = kFxParamBase + o;
        // Stored values are finite; a value outside its range is held at the nearest end.
        value[o] = offset[o] != 0.0f ? (*specs)[std::size_t(i)].fromNormalised(norm[i] + offset[o])
                                     : std::min(std::max(param[i], paramMin[i]), paramMax[i]);
    }
    std::copy(offset, offset + kNumFxParams, fxModOffset);

    FxContext ctx;
    ctx.params = value;
    ctx.bpm = bpm;
    ctx.notes = noteStack;
    ctx.noteCount = noteStackCount;
    ctx.hostPlaying = hostPlaying;
    for (int c = 0; c < numSamples; c += kFxChunk)
    {
        ctx.ppq = ppq0 + double(bpm) * double(c) / 60.0 / sampleRate;
        fx.process(left + c, right + c, std::min(kFxChunk, numSamples - c), ctx);
    }
}
} // namespace tx
