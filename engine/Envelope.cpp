#include "engine/Envelope.h"

#include <cmath>

namespace tx
{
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

void releaseEnvelope(Envelope& e)
{
    if (e.stage == kEnvIdle)
        return;
    e.startLevel = e.level;
    e.stage = kEnvRelease;
    e.progress = 0.0f;
}
} // namespace tx
