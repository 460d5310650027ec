#include "engine/Engine.h"
#include "engine/Oscillators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    const float c = r.linear ? e.progress : (1.0f - std::exp(-r.a * e.progress)) * r.invNorm;
    if (e.stage == kEnvAttack)
        e.level = e.startLevel + (1.0f - e.startLevel) * c;
    else if (e.stage == kEnvDecay)
        e.level = 1.0f + (e.sustain - 1.0f) * c;
    else if (e.stage == kEnvRelease)
        e.level = e.startLevel * (1.0f - c);
}

inline float noteSource(int note) { return float(note - 60) / 60.0f; }
} // namespace

void Engine::beginVoiceBlock(Voice& v, VoiceBlock& block, int n)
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
            l.value = lfoWaveform(l.shape, l.phase, l.held, l.shape == kLfoCustom ? lfoTables[i].live() : nullptr);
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

    // 2. and 3. Last block's offsets out, this block's routes in.
    for (int i = 0; i < v.touchedCount; ++i)
        v.modOffset[v.touched[i]] = 0.0f;
    v.touchedCount = 0;
    for (int r = 0; r < routeCount; ++r)
    {
        const Route& route = routes[r];
        v.modOffset[route.index] += route.amount * src[route.source];
        v.touched[v.touchedCount++] = route.index;
    }

    // 4. Envelope parameters, unmodulated, so knob changes reach sounding notes.
    const float rate = float(sampleRate);
    for (int k = 0; k < kNumEnvelopes; ++k)
    {
        const int b = kEnvBase + kEnvStride * k;
        Envelope& e = v.env[k];
        e.attack = param[b];
        e.decay = param[b + 1];
        e.sustain = param[b + 2];
        e.release = param[b + 3];
        e.curve = param[b + 4];
        e.sampleRate = rate;
    }

    // 5. Voice LFOs. A value no route reads is left for the next reader to compute.
    for (int i = 0; i < kNumLfos; ++i)
    {
        LfoState& l = v.lfo[i];
        l.shape = voiceLfoShape[i];
        if (!l.finished)
        {
            l.phase += n == kControlBlock ? voiceLfoBlockStep[i] : float(n) * voiceLfoRate[i] / rate;
            if (l.phase >= 1.0f)
            {
                if (voiceLfoOneShot[i])
                {
                    l.phase = 0.9999f;
                    l.finished = true;
                }
                else
                {
                    l.phase -= std::floor(l.phase);
                    l.held = nextBipolar();
                }
            }
            else if (l.phase < 0.0f)
                l.phase -= std::floor(l.phase);
        }
        if (routedSources & (1u << (kSourceLfo1 + i)))
        {
            l.value = lfoWaveform(l.shape, l.phase, l.held, l.shape == kLfoCustom ? lfoTables[i].live() : nullptr);
            v.lfoValueStale &= ~(1u << i);
        }
        else
            v.lfoValueStale |= 1u << i;
    }

    // 6. Glide and 7. the playing pitch.
    const float glide = param[kGlideParam];
    if (glide > 0.0005f)
        v.pitch += (float(v.note) - v.pitch) * (1.0f - std::exp(-3.0f * float(n) / (glide * rate)));
    else
        v.pitch = float(v.note);
    const float p = v.pitch + param[kBendRangeParam] * pitchBend;

    // 8. Sources into the buses.
    const bool serial = intParam(kRoutingParam) == 0;
    block.serial = serial;
    VoiceBuses& buses = block.buses;
    float current[kNumBlockSources][kControlBlock];
    for (int j = 0; j < kControlBlock; ++j)
    {
        buses.f1Left[j] = buses.f1Right[j] = buses.f2Left[j] = buses.f2Right[j] = 0.0f;
        buses.directLeft[j] = buses.directRight[j] = 0.0f;
        for (int s = 0; s < kNumBlockSources; ++s)
            current[s][j] = 0.0f;
    }
    renderSources(v, p, serial, buses, current, n);

    // Keep the most recent kControlBlock samples of each source, oldest first.
    for (int s = 0; s < kNumBlockSources; ++s)
    {
        float* last = v.lastBlock[s];
        if (n < kControlBlock)
            std::memmove(last, last + n, sizeof(float) * size_t(kControlBlock - n));
        std::memcpy(last + (kControlBlock - n), current[s], sizeof(float) * size_t(n));
    }

    // 9. The filters' block values; the filters run for all voices at once (renderEngine).
    for (int s = 0; s < kNumFilters; ++s)
    {
        const int b = kFilterBase + kFilterStride * s;
        FilterControls& c = block.filter[s];
        c = FilterControls();
        c.on = param[b] >= 0.5f;
        if (!c.on)
            continue;
        c.type = intParam(b + 1);
        c.cutoff = modulatedValue(v, b + 2) * keyTrackMultiplier(v.pitch, modulatedValue(v, b + 5));
        c.resonance = modulatedValue(v, b + 3);
        c.drive = modulatedValue(v, b + 4);
        c.mix = modulatedValue(v, b + 6);
    }
}

void Engine::endVoiceBlock(Voice& v, const VoiceBlock& block, float* left, float* right, int n)
{
    // 10. Envelopes and the amplitude stage.
    const bool serial = block.serial;
    const VoiceBuses& buses = block.buses;
    float amp[kControlBlock];
    Envelope& e1 = v.env[0];
    const EnvelopeRates& r1 = envelopeRate[0];
    if (e1.stage == kEnvSustain)
    {
        // Held: the level is the sustain for the whole block.
        e1.level = e1.sustain;
        for (int j = 0; j < n; ++j)
            amp[j] = e1.level * v.velocity;
    }
    else
        for (int j = 0; j < n; ++j)
        {
            advanceEnvelope(e1, r1);
            amp[j] = e1.level * v.velocity;
        }
    for (int k = 1; k < kNumEnvelopes; ++k)
        advanceModEnvelope(v.env[k], envelopeRate[k], n);

    for (int j = 0; j < n; ++j)
    {
        left[j] += filterPairOutput(serial, buses.directLeft[j], buses.f1Left[j], buses.f2Left[j]) * amp[j];
        right[j] += filterPairOutput(serial, buses.directRight[j], buses.f1Right[j], buses.f2Right[j]) * amp[j];
    }
}

void Engine::renderVoice(Voice& v, float* left, float* right, int n)
{
    VoiceBlock& block = voiceBlocks[0];
    beginVoiceBlock(v, block, n);
    Voice* one = &v;
    runVoiceFilters(&one, &block, 1, n);
    endVoiceBlock(v, block, left, right, n);
}

void Engine::runVoiceFilters(Voice* const* voices, VoiceBlock* blocks, int count, int n)
{
    // Filter 1 of every voice, then (serial routing) its output into filter 2's buses, then
    // filter 2: per voice the order of the two filters is kept, and up to four voices share
    // one run of a slot's kernel.
    const float rate = float(sampleRate);
    for (int s = 0; s < kNumFilters; ++s)
    {
        for (int first = 0; first < count; first += 4)
        {
            FilterState* slots[4];
            FilterControls controls[4];
            float* busLeft[4];
            float* busRight[4];
            int lanes = 0;
            for (int k = first; k < std::min(count, first + 4); ++k)
            {
                if (!blocks[k].filter[s].on)
                    continue;
                slots[lanes] = &voices[k]->filter[s];
                controls[lanes] = blocks[k].filter[s];
                busLeft[lanes] = s == 0 ? blocks[k].buses.f1Left : blocks[k].buses.f2Left;
                busRight[lanes] = s == 0 ? blocks[k].buses.f1Right : blocks[k].buses.f2Right;
                ++lanes;
            }
            processFilterVoices(slots, controls, rate, busLeft, busRight, lanes, n);
        }
        if (s == 0)
            for (int k = 0; k < count; ++k)
            {
                if (!blocks[k].serial)
                    continue;
                VoiceBuses& b = blocks[k].buses;
                for (int j = 0; j < n; ++j)
                {
                    b.f2Left[j] += b.f1Left[j];
                    b.f2Right[j] += b.f1Right[j];
                }
            }
    }
}
} // namespace tx
