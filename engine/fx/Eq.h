#pragma once

// Three-band equaliser: a 120 Hz low shelf, a sweepable peak (Q 0.8) and a 7 kHz high
// shelf. The filters are redesigned only when a band's value changes; the EQ has no mix.
#include "engine/fx/Biquad.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Eq
{
    // Low shelf left, right; peak left, right; high shelf left, right.
    Biquad filters[6];
    // The eq_low, eq_mid_freq, eq_mid and eq_high values the filters were designed for.
    float cache[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float sampleRate = 48000.0f;

    static constexpr float kLowShelfHz = 120.0f;
    static constexpr float kHighShelfHz = 7000.0f;
    static constexpr float kPeakQ = 0.8f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

private:
    void design(const float* values);
};
} // namespace tx
