#pragma once

// Either a broadband 4:1 compressor ("clean") or a three-band upward and downward
// compressor ("ott") split at 120 Hz and 2.5 kHz by fourth-order filter pairs.
#include "engine/fx/Biquad.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Compressor
{
    // Envelope followers: clean mode uses entry 0; "ott" uses 0 low, 1 mid, 2 high.
    float env[3] = {};
    // Band-split filters in pairs of two in series, pair p at 2p and 2p + 1:
    // 0, 1 low-pass 120 Hz left, right; 2, 3 high-pass 120 Hz; 4, 5 low-pass 2500 Hz;
    // 6, 7 high-pass 2500 Hz.
    Biquad split[16];
    float sampleRate = 48000.0f;
    bool designed = false;  // the split filters exist only after prepare

    static constexpr float kLowSplitHz = 120.0f;
    static constexpr float kHighSplitHz = 2500.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

    // Gain in dB the "ott" mode gives a band at a level in dB, for an amount of 0..1.
    static float ottGainDb(float levelDb, float amount);

private:
    // One filter pair over a run of samples.
    void splitPair(int pair, const float* x, float* y, int n);
    void processClean(float* left, float* right, int count, float amount, float makeup, float mix, float ka, float kr);
    void processOtt(float* left, float* right, int count, float amount, float makeup, float mix, float ka, float kr);
};
} // namespace tx
