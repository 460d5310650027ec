#pragma once

// Small numeric helpers shared by the rack's effects.
#include <cmath>

namespace tx
{
constexpr float kTwoPi = 6.28318530717958647692f;

// A modulation phase advanced by less than one cycle returns to 0..1 by one
// subtraction; anything else (a huge step, infinity, not a number) is folded back
// without a loop, so a bad rate can never stall the audio thread.
inline float wrapPhase(float phase)
{
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (!(phase >= 0.0f && phase < 1.0f))
    {
        phase -= std::floor(phase);
        if (!(phase >= 0.0f && phase < 1.0f))
            phase = 0.0f;
    }
    return phase;
}

// Recursive states that decay towards zero would otherwise pass through the slow
// denormal range when the host has not switched flush-to-zero on.
inline float flushTiny(float x) { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// A value that is not a finite number is replaced by a fallback.
inline float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }
} // namespace tx
