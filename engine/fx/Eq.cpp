#include "engine/fx/Eq.h"

namespace tx
{
void Eq::prepare(float rate)
{
    sampleRate = float(safeSampleRate(rate));
    // The next call designs the filters for the new rate.
    for (float& c : cache)
        c = -1.0f;
}

// The filter states run on through a reset, as the band memories are not lines.
void Eq::reset() {}

void Eq::design(const float* values)
{
    for (int c = 0; c < 2; ++c)
    {
        designShelf(filters[0 + c], sampleRate, kLowShelfHz, values[0], true);
        designPeak(filters[2 + c], sampleRate, values[1], values[2], kPeakQ);
        designShelf(filters[4 + c], sampleRate, kHighShelfHz, values[3], false);
    }
}

void Eq::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float values[4] = {ctx.param(fxp::eqLow), ctx.param(fxp::eqMidFreq), ctx.param(fxp::eqMid),
                             ctx.param(fxp::eqHigh)};
    bool changed = false;
    for (int k = 0; k < 4; ++k)
        if (!(values[k] == cache[k]))
        {
            cache[k] = values[k];
            changed = true;
        }
    if (changed)
        design(values);

    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        // Local copies: the samples could alias the members, which would keep the states in memory.
        Biquad low = filters[0 + c];
        Biquad peak = filters[2 + c];
        Biquad high = filters[4 + c];
        float* x = channels[c];
        for (int i = 0; i < count; ++i)
        {
            x[i] = high.process(peak.process(low.process(x[i])));
            low.flushTiny();
            peak.flushTiny();
            high.flushTiny();
        }
        filters[0 + c] = low;
        filters[2 + c] = peak;
        filters[4 + c] = high;
    }
}
} // namespace tx
