#include "engine/Envelope.h"

#include <cmath>

namespace tx
{
namespace
{
inline float curveValue(const EnvelopeRates& r, float t)
{
    return r.linear ? t : (1.0f - std::exp(-r.a * t)) * r.invNorm;
}
} // namespace

float envelopeCurve(const Envelope& envelope, float t)
{
    const float a = 6.0f * envelope.curve;
    if (a < 0.001f)
        return t;
    return (1.0f - std::exp(-a * t)) / (1.0f - std::exp(-a));
}

float envelopeIncrement(float seconds, float sampleRate)
{
    // Negative, zero or non-finite times complete in one sample.
    if (!(seconds > 0.0f) || !(sampleRate > 0.0f))
        return 1.0f;
    const float inc = 1.0f / (seconds * sampleRate);
    return std::isfinite(inc) ? inc : 1.0f;
}

EnvelopeRates envelopeRates(const Envelope& envelope)
{
    EnvelopeRates r;
    r.attackInc = envelopeIncrement(envelope.attack, envelope.sampleRate);
    r.decayInc = envelopeIncrement(envelope.decay, envelope.sampleRate);
    r.releaseInc = envelopeIncrement(envelope.release, envelope.sampleRate);
    r.a = 6.0f * envelope.curve;
    r.linear = !(r.a >= 0.001f);
    r.invNorm = r.linear ? 1.0f : 1.0f / (1.0f - std::exp(-r.a));
    return r;
}

void advanceEnvelope(Envelope& e, const EnvelopeRates& r)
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

void releaseEnvelope(Envelope& e)
{
    if (e.stage == kEnvIdle)
        return;
    e.startLevel = e.level;
    e.stage = kEnvRelease;
    e.progress = 0.0f;
}
} // namespace tx
