#include "engine/fx/Flanger.h"

#include "engine/fx/FxMath.h"

#include <algorithm>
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
    for (int c = 0; c < count; c += kFxChunk)
        processChunk(left + c, right + c, std::min(kFxChunk, count - c), ctx);
}

void Flanger::processChunk(float* left, float* right, int count, const FxContext& ctx)
{
    const float rate = ctx.params[fxp::flaRate];
    const float depth = std::max(0.0f, ctx.params[fxp::flaDepth]);
    const float feedback = ctx.params[fxp::flaFeedback];
    const float mix = ctx.params[fxp::flaMix];
    const float sr = sampleRate;
    const float step = rate / sr;
    const float sweep = depth * 0.006f * sr;   // up to 6 ms
    const float base = 0.0005f * sr + 1.0f;    // 1 sample plus 0.5 ms
    const float* table = sineTable();

    float ph[kFxChunk];
    float p = phase;
    for (int i = 0; i < count; ++i)
        ph[i] = p = wrapPhase(p + step);
    phase = p;

    // Every read reaches at least `base` samples back, so a run shorter than that reads
    // only what was written before the run: the run's saturations can be formed together.
    const int run = std::max(1, int(base) - 1);
    float* io[2] = {left, right};
    for (int j = 0; j < 2; ++j)
    {
        DelayLine& line = lines[j];
        float* x = io[j];
        for (int s = 0; s < count; s += run)
        {
            const int n = std::min(run, count - s);
            float u[kFxChunk], w[kFxChunk];
            for (int i = 0; i < n; ++i)
            {
                const float c = cosCycles(table, ph[s + i] + 0.25f * float(j));
                const float d = sweep * (0.5f - 0.5f * c) + base;
                u[i] = line.readBack(d - float(i));  // line.pos is where sample s goes
                w[i] = feedback * u[i] + x[s + i];
            }
            fastTanhBlock(w, w, n);
            for (int i = 0; i < n; ++i)
            {
                line.write(flushTiny(w[i]));
                const float in = x[s + i];
                x[s + i] = in + ((u[i] + in) * 0.5f - in) * mix;
            }
        }
    }
}
} // namespace tx
