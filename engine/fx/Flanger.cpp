#include "engine/fx/Flanger.h"

#include "engine/fx/FxMath.h"

#include <cmath>

namespace tx
{
void Flanger::prepare(float rate)
{
    sampleRate = rate;
    for (DelayLine& line : lines)
        line.resize(int(0.02f * rate) + 4);
}

void Flanger::reset()
{
    for (DelayLine& line : lines)
        line.clear();
}

void Flanger::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float rate = ctx.params[fxp::flaRate];
    const float depth = ctx.params[fxp::flaDepth];
    const float feedback = ctx.params[fxp::flaFeedback];
    const float mix = ctx.params[fxp::flaMix];
    const float sr = sampleRate;
    const float step = rate / sr;
    const float sweep = depth * 0.006f * sr;   // up to 6 ms
    const float base = 0.0005f * sr + 1.0f;    // 1 sample plus 0.5 ms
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
            const float c = cosCycles(table, ph + 0.25f * float(j));
            const float u = line.readBack(sweep * (0.5f - 0.5f * c) + base);
            line.write(flushTiny(fastTanh(feedback * u + x)));
            io[j][i] = x + ((u + x) * 0.5f - x) * mix;
        }
    }
    phase = ph;
}
} // namespace tx
