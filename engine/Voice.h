#pragma once

#include <cstddef>

#include "engine/Envelope.h"
#include "engine/Filter.h"
#include "engine/Lfo.h"
#include "engine/Oscillators.h"
#include "params/Limits.h"

#include <cmath>
#include <cstdint>

namespace tx
{
// Sources of the current and previous block that warps can read: oscillators A, B, C,
// the sub and the noise.
constexpr int kNumBlockSources = 5;
constexpr int kSourceSub = 3;
constexpr int kSourceNoise = 4;

// 2^x of the last argument, kept: the pitch a voice plays and the knobs behind its key
// tracking change far less often than once per block.
struct CachedExp2
{
    float in = 0.0f;
    float out = 1.0f;
    float operator()(float x)
    {
        if (!(x == in))
        {
            in = x;
            out = std::exp2(x);
        }
        return out;
    }
};

// One of the 16 voices. A voice is active exactly while env[0] is not idle.
struct Voice
{
    int note = 60;
    float pitch = 60.0f;         // semitones, gliding towards `note`
    float velocity = 1.0f;
    float noteRandom = 0.0f;     // drawn at each start
    bool gate = false;           // key held for this voice
    std::uint64_t age = 0;       // engine voiceAge at the last start
    Envelope env[kNumEnvelopes];
    LfoState lfo[kNumLfos];
    alignas(16) float lfoPhase[kNumLfos] = {};   // of lfo[i], 0..1
    double unisonPhase[kNumOscillators][kMaxUnison] = {};
    double subPhase = 0.0;
    float noiseState[2][3] = {};
    FilterState filter[kNumFilters];
    float modOffset[kNumParams] = {};   // normalised offsets by parameter index
    int touched[kNumModSlots] = {};     // parameter indices given an offset this block
    int touchedCount = 0;
    // Mono output of each source over the last kControlBlock samples, oldest first, so a
    // warp reading "the previous block" sees the same delay whatever the block lengths.
    float lastBlock[kNumBlockSources][kControlBlock] = {};

    // Bit i set: LFO i's `value` was not computed in the last block because no route
    // read it; it is computed from the LFO's state when a route next needs it.
    unsigned lfoValueStale = 0;
    // Bit i: voice LFO i is a one-shot that has finished (lfo[i].finished), read in one test.
    unsigned lfoFinished = 0;
    UnisonCache unisonCache[kNumOscillators];
    CachedExp2 pitchExp2;                 // the oscillators' base frequency
    CachedExp2 subExp2;                   // the sub's frequency
    CachedExp2 keyTrackExp2[kNumFilters]; // the filters' key tracking
    unsigned knobVersion = 0;             // the engine's knob version last copied into env and lfo
    // Bit s: lastBlock[s] is all zeros (only this voice's render writes other values there;
    // a start clears it, which keeps the bit true).
    unsigned silentHistory = 0;

    bool active() const { return env[0].stage != kEnvIdle; }
};

// One voice's control block between its source stage and its amplitude stage: the six
// buses, the filters' block values and the routing.
struct VoiceBlock
{
    VoiceBuses buses;
    FilterControls filter[kNumFilters];
    bool serial = true;
    bool feedPending = false;   // serial routing whose filter-1 output is not yet in filter 2's buses
};

// The bus pairs the amplitude stage sums, in the order of the full sum, as offsets in floats
// into VoiceBuses. A pair no source or filter writes is left out: it holds zeros, and x + 0
// is x (a -0 turned +0 vanishes in the outputs, which start at +0 and only gain sums).
struct BusSumTerms
{
    int count = 0;
    bool feed = false;   // three terms summed as direct + (filter 2 + filter 1)
    int left[3] = {};
    int right[3] = {};
};
} // namespace tx
