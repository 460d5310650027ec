#pragma once

// Dimension effect: six slowly modulated voices (three per side, 8 to 22 ms), each side
// joined by a delayed copy of the other side's voices.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Hyper
{
    static constexpr int kVoices = 6;

    DelayLine input[2];  // 0.06 s + 4 each
    DelayLine cross[2];  // 0.03 s + 4 each: the two voice sums
    float phase[kVoices] = {};
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();  // voice phases spread over the cycle: k / 6
    void process(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
