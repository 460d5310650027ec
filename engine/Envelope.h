#pragma once

#include <cmath>

// The four voice envelopes: attack, decay, sustain and release with one shared
// segment curve. Stage timing runs per sample; the times are taken once per block.
namespace tx
{
enum EnvelopeStage : int
{
    kEnvIdle = 0,
    kEnvAttack = 1,
    kEnvDecay = 2,
    kEnvSustain = 3,
    kEnvRelease = 4
};

struct Envelope
{
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float curve = 0.0f;
    float sampleRate = 48000.0f;
    float level = 0.0f;
    float startLevel = 0.0f;
    float progress = 0.0f;
    int stage = kEnvIdle;
};

// Segment shape for t in 0..1: linear at curve 0, fast-then-slow for larger curves.
float envelopeCurve(const Envelope& envelope, float t);

// Per-sample increment of a stage lasting `seconds`; a zero time completes in one sample.
float envelopeIncrement(float seconds, float sampleRate);

// Per-block constants of one envelope, so the per-sample step does no division and
// no exponential beyond the curve itself.
struct EnvelopeRates
{
    float attackInc = 1.0f;
    float decayInc = 1.0f;
    float releaseInc = 1.0f;
    float a = 0.0f;          // 6 x curve
    float invNorm = 1.0f;    // 1 / (1 - e^-a)
    bool linear = true;
};

EnvelopeRates envelopeRates(const Envelope& envelope);

// The curve at t. The library's exponential, not a fitted one: envelope levels modulate
// pitch, and a pitch a rounding off moves the phases of every later block.
inline float curveValue(const EnvelopeRates& r, float t)
{
    return r.linear ? t : (1.0f - std::exp(-r.a * t)) * r.invNorm;
}

// One sample of the envelope.
inline void advanceEnvelope(Envelope& e, const EnvelopeRates& r)
{
    switch (e.stage)
    {
    case kEnvAttack:
        e.progress += r.attackInc;
        if (e.progress >= 1.0f)
        {
            e.stage = kEnvDecay;
            e.level = 1.0f;
            e.startLevel = 1.0f;
            e.progress = 0.0f;
        }
        else
            e.level = e.startLevel + (1.0f - e.startLevel) * curveValue(r, e.progress);
        break;
    case kEnvDecay:
        e.progress += r.decayInc;
        if (e.progress >= 1.0f)
        {
            e.level = e.sustain;
            e.stage = kEnvSustain;
        }
        else
            e.level = 1.0f + (e.sustain - 1.0f) * curveValue(r, e.progress);
        break;
    case kEnvSustain:
        e.level = e.sustain;
        break;
    case kEnvRelease:
        e.progress += r.releaseInc;
        if (e.progress >= 1.0f)
        {
            e.stage = kEnvIdle;
            e.level = 0.0f;
        }
        else
            e.level = e.startLevel * (1.0f - curveValue(r, e.progress));
        break;
    default:
        e.level = 0.0f;
        break;
    }
}

// Gate off: a running envelope falls from its current level.
void releaseEnvelope(Envelope& envelope);

// A whole control block of an envelope in attack, decay or release that stays in its
// segment: the same levels as kControlBlock calls of advanceEnvelope, written to `levels`,
// without the per-sample dispatch on the stage. Returns false, changing nothing, when the
// segment ends inside the block or the envelope is in no segment.
bool advanceEnvelopeInSegment(Envelope& envelope, const EnvelopeRates& rates, float* levels);

// The same for a modulation envelope, whose level is read only at the end of the block:
// n steps of its clock, and the level they leave. False, changing nothing, as above.
bool advanceModEnvelopeInSegment(Envelope& envelope, const EnvelopeRates& rates, int n);
} // namespace tx
