#pragma once

// Stereo or ping-pong echo, free in milliseconds or synced to a tempo division. The
// recirculated signal is low-passed (tone), high-passed at 90 Hz and saturated; the
// wet output is the unfiltered tap. Time changes glide over about 80 ms.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxContext.h"

namespace tx
{
struct Delay
{
    DelayLine lines[2];      // left, right; 2.6 s + 4 each
    float lowPass[2] = {};   // tone low-pass memories
    float highPass[2] = {};  // 90 Hz low-pass memories; the signal minus this is the high-passed feedback
    float smoothed = 0.0f;   // smoothed delay time in samples; 0 means take the target at once
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    void process(float* left, float* right, int count, const FxContext& ctx);

    // The delay time the parameters ask for, in samples, within the line.
    float targetSamples(const FxContext& ctx) const;
};
} // namespace tx
