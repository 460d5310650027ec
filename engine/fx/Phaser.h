#pragma once

// Six first-order allpass stages per channel swept between 220 Hz and about 5 kHz,
// with saturated feedback; coefficients are refreshed every 16 samples.
#include "engine/fx/FxContext.h"

namespace tx
{
struct Phaser
{
    static constexpr int kStages = 6;
    static constexpr int kCoefficientInterval = 16;

    float allpass[2][kStages] = {};
    float feedback[2] = {};
    float phase = 0.0f;
    float coefficient[2] = {};   // the last refresh's, for a call that continues a chunk
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
