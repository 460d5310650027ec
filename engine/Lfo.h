#pragma once

#include "params/Limits.h"

#include <atomic>

// LFO shapes, the per-voice LFO state and the custom drawn tables.
namespace tx
{
enum LfoShape : int
{
    kLfoSine = 0,
    kLfoTriangle = 1,
    kLfoSawUp = 2,
    kLfoSawDown = 3,
    kLfoSquare = 4,
    kLfoSampleHold = 5,
    kLfoCustom = 6
};

struct LfoState
{
    int shape = 0;
    float phase = 0.0f;
    float held = 0.0f;
    float value = 0.0f;
    bool finished = false;
};

// A custom shape in two halves: the message thread writes the half the audio thread
// is not reading, then flips `active`. Entries are relaxed atomics so a reader that
// overlaps a second write sees old or new values, never a torn or racy read.
struct LfoTable
{
    std::atomic<float> table[2][kLfoTableSize] {};
    // 0 until the engine publishes its default shape, which makes half 1 live.
    std::atomic<int> active {0};

    // The live half, read once per LFO per control block.
    const std::atomic<float>* live() const { return table[active.load(std::memory_order_acquire) & 1]; }
};

// Value of an LFO shape at phase 0..1; `table` may be null (custom then gives 0).
float lfoWaveform(int shape, float phase, float held, const std::atomic<float>* table);
} // namespace tx
