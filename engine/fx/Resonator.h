#pragma once

// Four tuned feedback combs per channel that follow the held notes: one note tunes all
// four, two alternate, four or more take the four newest. The right channel's combs are
// tuned up to 15 cents sharp for width. With no notes held the combs keep their tuning.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Resonator
{
    static constexpr int kCombs = 4;

    DelayLine lines[2 * kCombs];      // left combs 0..3, right combs 4..7; 0.1 s + 4 each
    float damp[2][kCombs] = {};       // damping low-pass memory of each comb
    float delay[2][kCombs] = {};      // current comb delay in samples; 0 means not tuned yet
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

private:
    void retune(const FxContext& ctx, float multiplier, float spreadRatio);
    float combLimit(int line) const;
    // One comb over a run of input; adds its output to heardSum unless that is null.
    void runComb(int c, int k, const float* x, int n, float excite, float g, float d, float* heardSum);
    // All of a channel's combs at once, one per lane, with the same results as runComb
    // comb by comb; false (and nothing done) where that cannot be.
    bool runCombsTogether(int c, const float* x, int n, float excite, float g, float d, int heard, float* wet);
};
} // namespace tx
