#pragma once

// Six-mode waveshaper. Every mode but the bitcrusher runs at twice the rate through
// half-band filters; a tone low-pass and a dry/wet mix follow. The oversampling delays
// the wet signal by 22.5 samples, so the dry signal is passed through the same linear
// path (one equivalent filter) before it is mixed, and mixing a clean signal does not
// comb-filter.
#include "engine/fx/FxContext.h"
#include "engine/fx/HalfbandFir.h"

namespace tx
{
struct Distortion
{
    enum Mode : int
    {
        kSoft = 0,
        kHard = 1,
        kFold = 2,
        kTube = 3,
        kCrush = 4,
        kRectify = 5
    };

    float tone[2] = {};
    float dcIn[2] = {};
    float dcOut[2] = {};
    float crushHeld[2] = {};
    float crushCounter = 0.0f;
    HalfbandFir upFir[2];    // left, right
    HalfbandFir downFir[2];  // left, right
    HalfbandFir dryFir[2];   // the up/down pair's linear response at the base rate
    float dryAlign = 0.0f;   // 0 plain input .. 1 aligned input, ramped
    float sampleRate = 48000.0f;

    Distortion();
    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
