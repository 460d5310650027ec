#pragma once

// A short modulated delay (0.5 ms + 1 sample up to 6.5 ms) with saturated feedback,
// mixed half and half with the input; right channel a quarter cycle ahead.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Flanger
{
    DelayLine lines[2];  // 0.02 s + 4 each
    float phase = 0.0f;
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

private:
    void processChunk(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
