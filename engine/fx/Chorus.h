#pragma once

// Two modulated taps per channel around 11 ms and 15 ms, averaged; the right channel's
// modulation runs a quarter cycle ahead of the left.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Chorus
{
    DelayLine lines[2];  // 0.05 s + 4 each
    float phase = 0.0f;
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
