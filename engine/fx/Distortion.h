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
// The linear response of zero-stuffing, the up filter and the down filter as one filter
// at the base rate: the weight of the input j samples back is 2 (h*h)[2j + 1]. Only the
// weights from 11 to 34 samples back are not zero, centred on the 22.5-sample lag.
struct AlignedDry
{
    static constexpr int kLength = 46;  // j = 0..45

    float weights[kLength] = {};        // by age: weights[j] weighs x[n - j]
    float history[2 * kLength] = {};    // inputs twice, newest first from pos
    int pos = 0;
    int first = 0, last = kLength - 1;  // the non-zero weights

    void design(const HalfbandFir& halfband);
    void push(float x)
    {
        pos = pos > 0 ? pos - 1 : kLength - 1;
        history[pos] = x;
        history[pos + kLength] = x;
    }
    float process(float x);
    void clear();
};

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
    HalfbandUpsampler upFir[2];    // left, right
    HalfbandDecimator downFir[2];  // left, right
    AlignedDry dry[2];             // the dry signal with the wet path's lag
    float dryAlign = 0.0f;         // 0 plain input .. 1 aligned input, ramped
    float sampleRate = 48000.0f;

    Distortion();
    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

private:
    void processChunk(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
