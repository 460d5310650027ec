/*
 * Turns a phase x in cycles, 0 to 1, into one LFO value; it keeps no state, so the caller supplies
 * both the phase and the held value.
 */
#include "engine/Lfo.h"

#include <cmath>

namespace tx
{
float lfoWaveform(int shape, float x, float held, const std::atomic<float>* table)
{
    switch (shape)
    {
    case kLfoSine:
        return std::sin(6.283185307179586f * x);
    case kLfoTriangle:
        // Starts at 0 and rises like the sine: 1 at x = 0.25, 0 at 0.5, -1 at 0.75.
        if (x < 0.25f)
            return 4.0f * x;
        if (x < 0.75f)
            return 2.0f - 4.0f * x;
        return 4.0f * x - 4.0f;
    case kLfoSawUp:
        return 2.0f * x - 1.0f;
    case kLfoSawDown:
        return 1.0f - 2.0f * x;
    case kLfoSquare:
        return x < 0.5f ? 1.0f : -1.0f;
    case kLfoSampleHold:
        return held;
    case kLfoCustom:
    {
        if (table == nullptr)
            return 0.0f;
        const float t = float(kLfoTableSize) * x;
        int i = t >= 0.0f ? int(t) : 0;
        // At x = 1 the index is pulled back to the last point and frac becomes 1, which yields
        // table[0].
        if (i > kLfoTableSize - 1)
            i = kLfoTableSize - 1;
        const float frac = t - float(i);
        const float a = table[i].load(std::memory_order_relaxed);
        const float b = table[(i + 1) % kLfoTableSize].load(std::memory_order_relaxed);
        return a + (b - a) * frac;
    }
    default:
        return 0.0f;
    }
}
} // namespace tx
