#pragma once

// What the rack hands every effect for one chunk of at most kFxChunk samples.
//
// Every effect of the rack is a plain structure with the same three operations:
//   void prepare(float sampleRate);  sizes and clears its lines (allocates; never on the audio thread)
//   void reset();                    silences its lines and voices, keeps the write indices
//   void process(float* left, float* right, int count, const FxContext& ctx);
//                                    count <= kFxChunk, in place, allocation-free
// The rack (FxRack) owns one of each as a member and calls them in the user's order.
// Before its first prepare an effect has no lines; the rack does not call it then.
#include "params/Limits.h"

namespace tx
{
struct FxContext
{
    const float* params = nullptr;  // kNumFxParams real (not normalised) values after modulation, by block offset
    float bpm = 120.0f;
    const int* notes = nullptr;     // held notes, newest first
    int noteCount = 0;              // 0..kNoteStackSize
    bool hostPlaying = false;
    double ppq = 0.0;               // song position in quarter notes at the call's first sample
    // Samples of this chunk that earlier calls processed: a host buffer that ends inside a
    // chunk leaves its rest to the next call, which continues the chunk instead of starting one.
    int chunkOffset = 0;

    float param(int offset) const { return params[offset]; }
};

// Offsets of the effect parameters inside the effect block (parameter index - kFxParamBase).
// The block order differs from the rack order; each effect's "on" switch comes first.
namespace fxp
{
enum : int
{
    distOn = 0, distMode, distDrive, distTone, distMix,                               // 0..4
    frcOn = 5, frcGrid, frcRepeat, frcChance, frcReverse, frcPitch, frcMix,           // 5..11
    choOn = 12, choRate, choDepth, choMix,                                            // 12..15
    phaOn = 16, phaRate, phaDepth, phaFeedback, phaMix,                               // 16..20
    resOn = 21, resOctave, resDecay, resBright, resSpread, resMix,                    // 21..26
    dlyOn = 27, dlySync, dlyDiv, dlyTime, dlyFeedback, dlyPingpong, dlyTone, dlyMix,  // 27..34
    revOn = 35, revSize, revDecay, revDamp, revPredelay, revWidth, revMix,            // 35..41
    eqOn = 42, eqLow, eqMidFreq, eqMid, eqHigh,                                       // 42..46
    cmpOn = 47, cmpMode, cmpAmount, cmpTime, cmpGain, cmpMix,                         // 47..52
    flaOn = 53, flaRate, flaDepth, flaFeedback, flaMix,                               // 53..57
    hypOn = 58, hypDetune, hypRate, hypSize, hypMix,                                  // 58..62
    fshOn = 63, fshShift, fshFeedback, fshMix,                                        // 63..66
};
static_assert(fshMix + 1 == kNumFxParams, "effect block layout");
} // namespace fxp
} // namespace tx
