/*
 * Runs each channel through a chain of allpass stages whose corner is swept by a shared phase,
 * then blends the result with the dry input, so the notches come from the two cancelling. The last
 * stage's output, squashed by fastTanh, feeds the next sample's input. State is copied to locals
 * on entry and stored back after the loop, which lets consecutive calls continue seamlessly.
 */
#include "engine/fx/Phaser.h"

#include "engine/fx/FxMath.h"

#include <algorithm>
#include <cmath>

namespace tx
{
void Phaser::prepare(float rate) { sampleRate = rate; }

// There are no delay lines to silence; allpass memories, feedback and phase carry on.
void Phaser::reset() {}

void Phaser::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float rate = ctx.params[fxp::phaRate];
    const float depth = ctx.params[fxp::phaDepth];
    const float fb = ctx.params[fxp::phaFeedback];
    const float mix = ctx.params[fxp::phaMix];
    const float sr = sampleRate;
    const float step = rate / sr;
    const float pi = kTwoPi * 0.5f;
    float* io[2] = {left, right};
    // Working copies: the outputs are floats too, so members would be reloaded after
    // every store.
    float s[2][kStages];
    float fbk[2] = {feedback[0], feedback[1]};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < kStages; ++k)
            s[j][k] = allpass[j][k];
    float ph = phase;
    float a[2] = {coefficient[0], coefficient[1]};
    for (int i = 0; i < count; ++i)
    {
        ph = wrapPhase(ph + step);
        // Every 16 samples of the chunk, counted from its first sample.
        if ((ctx.chunkOffset + i) % kCoefficientInterval == 0)
        {
            for (int j = 0; j < 2; ++j)
            {
                const float sweep = 0.5f + 0.5f * std::sin(kTwoPi * (ph + 0.25f * float(j)));
                // Full depth reaches 220 * 2^4.5, about 4978 Hz; the cap at 0.45 of the rate keeps
                // tan below its pole.
                const float fc = std::min(220.0f * std::exp2(depth * 4.5f * sweep), 0.45f * sr);
                const float t = std::tan(pi * fc / sr);
                a[j] = (t - 1.0f) / (t + 1.0f);
            }
        }
        for (int j = 0; j < 2; ++j)
        {
            const float x = io[j][i];
            float v = x + fb * fbk[j];
            for (int k = 0; k < kStages; ++k)
            {
                const float y = a[j] * v + s[j][k];
                s[j][k] = v - a[j] * y;
                v = y;
            }
            fbk[j] = fastTanh(v);
            io[j][i] = x + (v - x) * mix;
        }
    }
    phase = ph;
    for (int j = 0; j < 2; ++j)
    {
        coefficient[j] = a[j];
        feedback[j] = flushTiny(fbk[j]);
        for (int k = 0; k < kStages; ++k)
            allpass[j][k] = flushTiny(s[j][k]);
    }
}
} // namespace tx
