#pragma once

// Single-sideband frequency shifter: two allpass chains form a 90-degree pair, which a
// quadrature oscillator turns into a shift of every partial by a fixed number of hertz.
#include "engine/fx/FxContext.h"

namespace tx
{
struct FreqShifter
{
    static constexpr int kSections = 4;

    float chainA[2][4 * kSections] = {};  // per section: x1, x2, y1, y2
    float chainB[2][4 * kSections] = {};
    float prevA[2] = {};                  // chain A's output one sample ago
    float phase = 0.0f;
    float feedback[2] = {};
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);
};
} // namespace tx
