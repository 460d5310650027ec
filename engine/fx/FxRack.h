#pragma once

// The effects rack: twelve effects run in the user's order, in place, on chunks of at
// most kFxChunk samples. Every effect is a member; all of their lines are sized only in
// prepare, so process allocates nothing. Until the first prepare the rack is silent.
#include "engine/Random.h"
#include "engine/fx/Chorus.h"
#include "engine/fx/Compressor.h"
#include "engine/fx/Delay.h"
#include "engine/fx/Distortion.h"
#include "engine/fx/Eq.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Fracture.h"
#include "engine/fx/FreqShifter.h"
#include "engine/fx/FxContext.h"
#include "engine/fx/Hyper.h"
#include "engine/fx/Phaser.h"
#include "engine/fx/Resonator.h"
#include "engine/fx/Reverb.h"
#include "params/Limits.h"

#include <atomic>
#include <cstdint>

namespace tx
{
struct FxRack
{
    FxRack();
    FxRack(const FxRack&) = delete;
    FxRack& operator=(const FxRack&) = delete;

    // Display state for the effects page, written by the audio thread after every chunk.
    std::atomic<bool> fractureActive{false};  // the fracture is replaying a slice
    std::atomic<int> fractureStep{0};         // fracture grid steps modulo 16
    // Rack indices in processing order. Written slot by slot from the message thread
    // (setOrder); a chunk that sees a half-written order runs the last complete one.
    std::atomic<int> order[kNumFx];
    float sampleRate = 48000.0f;
    std::uint32_t rng = kRandomSeed;  // the rack's own random state (fracture decisions)

    Distortion distortion;
    Fracture fracture;
    Chorus chorus;
    Flanger flanger;
    Phaser phaser;
    Hyper hyper;
    FreqShifter freqShifter;
    Resonator resonator;
    Delay delay;
    Reverb reverb;
    Eq eq;
    Compressor compressor;

    // Sizes and clears every line for the rate, then resets. Allocates: never on the
    // audio thread. Rates that are not a positive number count as 48 kHz.
    void prepare(float rate);
    // Silences every line and voice; write indices, clocks and filter memories stay.
    void reset();
    // In place; a count above kFxChunk is processed in chunks.
    void process(float* left, float* right, int count, const FxContext& ctx);

    // Message thread: 12 rack indices; relaxed stores, no validation.
    void setOrder(const int* indices);
    void getOrder(int* indices) const;
    bool isPrepared() const { return prepared; }

    void processDistortion(float* left, float* right, int count, const FxContext& ctx);
    void processFracture(float* left, float* right, int count, const FxContext& ctx);
    void processChorus(float* left, float* right, int count, const FxContext& ctx);
    void processFlanger(float* left, float* right, int count, const FxContext& ctx);
    void processPhaser(float* left, float* right, int count, const FxContext& ctx);
    void processHyper(float* left, float* right, int count, const FxContext& ctx);
    void processFreqShift(float* left, float* right, int count, const FxContext& ctx);
    void processResonator(float* left, float* right, int count, const FxContext& ctx);
    void processDelay(float* left, float* right, int count, const FxContext& ctx);
    void processReverb(float* left, float* right, int count, const FxContext& ctx);
    void processEq(float* left, float* right, int count, const FxContext& ctx);
    void processCompressor(float* left, float* right, int count, const FxContext& ctx);

private:
    void processChunk(float* left, float* right, int count, const FxContext& ctx);
    void runEffect(int rackIndex, float* left, float* right, int count, const FxContext& ctx);
    // Takes the shared order; keeps the previous one when the new one repeats an index.
    void takeOrder();

    bool prepared = false;
    int runOrder[kNumFx];  // audio thread: the order the last chunk ran
    float defaults[kNumFxParams];  // stand in for parameter values that are not numbers
};
} // namespace tx
