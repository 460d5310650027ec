#pragma once

// A pre-delay, four allpass diffusers in series and an eight-line feedback delay
// network mixed by a Hadamard matrix, each line damped by a low-pass and scaled so the
// tail falls 60 dB in the decay time. Two lines are modulated slightly against ringing.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Reverb
{
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;

    DelayLine lines[kLines];           // feedback network; 0.2 s + 4 each
    DelayLine predelay;                // 0.21 s + 4
    DelayLine diffusers[kDiffusers];   // 0.02 s + 4 each
    float damp[kLines] = {};           // damping low-pass memory of each network line
    float phase = 0.0f;                // modulation phase 0..1
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

    // Network line delays in samples for a size of 0..1.
    void lineDelays(float size, float* out) const;
};
} // namespace tx
