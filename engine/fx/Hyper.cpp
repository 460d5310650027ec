#include "engine/fx/Hyper.h"

#include "engine/fx/FxMath.h"

#include <cmath>

namespace tx
{
void Hyper::prepare(float rate)
{
    sampleRate = rate;
    for (DelayLine& line : input)
        line.resize(int(0.06f * rate) + 4);
    for (DelayLine& line : cross)
        line.resize(int(0.03f * rate) + 4);
}

void Hyper::reset()
{
    for (DelayLine& line : input)
        line.clear();
    for (DelayLine& line : cross)
        line.clear();
    for (int k = 0; k < kVoices; ++k)
        phase[k] = float(k) / float(kVoices);
}

void Hyper::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float detune = ctx.params[fxp::hypDetune];
    const float rate = ctx.params[fxp::hypRate];
    const float size = ctx.params[fxp::hypSize];
    const float mix = ctx.params[fxp::hypMix];
    const float sr = sampleRate;
    const float sweep = (0.0005f + 0.004f * detune) * sr;  // 0.5 to 4.5 ms of modulation
    float step[kVoices], base[kVoices];
    for (int k = 0; k < kVoices; ++k)
    {
        step[k] = (0.7f + 0.13f * float(k)) * rate / sr;
        base[k] = 0.008f * sr * (1.0f + 0.35f * float(k));  // 8 to 22 ms
    }
    const float crossLeft = 0.02f * size * sr + 1.0f;
    const float crossRight = 0.017f * size * sr + 1.0f;
    const float crossGain = 0.6f * size;
    const float voiceGain = 2.0f / float(kVoices);  // each side averages its three voices
    const float* table = sineTable();
    float ph[kVoices];  // working copies: the outputs are floats too
    for (int k = 0; k < kVoices; ++k)
        ph[k] = phase[k];
    for (int i = 0; i < count; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        input[0].write(l);
        input[1].write(r);
        float sum[2] = {0.0f, 0.0f};
        for (int k = 0; k < kVoices; ++k)
        {
            ph[k] = wrapPhase(ph[k] + step[k]);
            const int side = k & 1;
            const float d = sweep * (0.5f + 0.5f * sinCycles(table, ph[k])) + base[k];
            sum[side] += input[side].readBack(d) * voiceGain;
        }
        cross[0].write(sum[0]);
        cross[1].write(sum[1]);
        const float cl = cross[1].readBack(crossLeft);
        const float cr = cross[0].readBack(crossRight);
        left[i] = l + (sum[0] + crossGain * cl - l) * mix;
        right[i] = r + (sum[1] + crossGain * cr - r) * mix;
    }
    for (int k = 0; k < kVoices; ++k)
        phase[k] = ph[k];
}
} // namespace tx
