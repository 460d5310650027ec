#include "engine/fx/Chorus.h"

#include "engine/fx/FxMath.h"

#include <cmath>

namespace tx
{
void Chorus::prepare(float rate)
{
    sampleRate = rate;
    for (DelayLine& line : lines)
        line.resize(int(0.05f * rate) + 4);
}

void Chorus::reset()
{
    for (DelayLine& line : lines)
        line.clear();
}

void Chorus::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float rate = ctx.params[fxp::choRate];
    const float depth = ctx.params[fxp::choDepth];
    const float mix = ctx.params[fxp::choMix];
    const float sr = sampleRate;
    const float step = rate / sr;
    const float m = depth * 0.006f * sr;     // modulation depth, up to 6 ms
    const float baseB = 0.011f * sr;         // 11 ms
    const float baseA = baseB * 1.37f;       // about 15.07 ms
    const float* table = sineTable();
    float* io[2] = {left, right};
    float ph = phase;  // a working copy: the outputs are floats too
    for (int i = 0; i < count; ++i)
    {
        ph = wrapPhase(ph + step);
        for (int j = 0; j < 2; ++j)
        {
            const float x = io[j][i];
            DelayLine& line = lines[j];
            line.write(x);
            const float s = sinCycles(table, ph + 0.25f * float(j));
            // Tap A swings opposite to tap B: sin(theta + pi) = -sin(theta).
            const float a = line.readBack((0.5f - 0.5f * s) * m + baseA);
            const float b = line.readBack((0.5f + 0.5f * s) * m + baseB);
            io[j][i] = x + ((a + b) * 0.5f - x) * mix;
        }
    }
    phase = ph;
}
} // namespace tx
