#pragma once

#include "engine/Simd.h"
#include "params/Limits.h"

#include <atomic>
#include <cmath>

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

// A voice LFO's state but its phase, which the voice keeps with the other LFOs' phases so
// they step side by side.
struct LfoState
{
    int shape = 0;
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

// Value of an LFO shape at phase 0..1; `table` may be null (custom then gives 0). Inline: the
// voices evaluate every routed LFO at every block.
inline float lfoWaveform(int shape, float x, float held, const std::atomic<float>* table)
{
    switch (shape)
    {
    case kLfoSine:
        return std::sin(6.283185307179586f * x);
    case kLfoTriangle:
        if (x < 0.25f)
            return 4.0f * x;
        if (x < 0.75f)
            return 2.0f - 4.0f * x;
        return 4.0f * x - 4.0f;
    case kLfoSawUp:
        return 2.0f * x - 1.0f;
    case kLfoSawDown:
        return 1.0f - 2.0f * x;
    case kLfoSquare:
        return x < 0.5f ? 1.0f : -1.0f;
    case kLfoSampleHold:
        return held;
    case kLfoCustom:
    {
        if (table == nullptr)
            return 0.0f;
        const float t = float(kLfoTableSize) * x;
        int i = t >= 0.0f ? int(t) : 0;
        if (i > kLfoTableSize - 1)
            i = kLfoTableSize - 1;
        const float frac = t - float(i);
        const float a = table[i].load(std::memory_order_relaxed);
        const float b = table[(i + 1) % kLfoTableSize].load(std::memory_order_relaxed);
        return a + (b - a) * frac;
    }
    default:
        return 0.0f;
    }
}

// The eight phases of a set of LFOs stepped side by side, where every one stays within 0..1;
// false, changing nothing, where one would leave it (its wrap draws a random value, in LFO
// order). With steps known not to be negative, a phase (never below 0) cannot fall below 0.
template <bool ForwardSteps = false>
inline bool stepLfoPhasesWithinCycle(float* phase, const float* step)
{
    static_assert(kNumLfos == 8, "two vectors of four phases");
    using simd::F4;
    const F4 low = F4::load(phase) + F4::load(step);
    const F4 high = F4::load(phase + 4) + F4::load(step + 4);
    const simd::M4 below = (low < F4(1.0f)) & (high < F4(1.0f));
    if (!simd::all(ForwardSteps ? below : below & (low >= F4(0.0f)) & (high >= F4(0.0f))))
        return false;
    low.store(phase);
    high.store(phase + 4);
    return true;
}
} // namespace tx
