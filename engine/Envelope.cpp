/*
 * Turns an envelope's times and curve into per-block constants, then moves it a whole block at a
 * time while it stays in one timed segment. Both block steps read the rates from envelopeRates.
 * When one returns false the envelope is untouched, so advanceEnvelope can take the same samples
 * singly and make the stage change.
 */
#include "engine/Envelope.h"

#include "params/Limits.h"

#include <cmath>

namespace tx
{
float envelopeCurve(const Envelope& envelope, float t)
{
    const float a = 6.0f * envelope.curve;
    // Near a = 0 the quotient below tends to 0 / 0, so the straight line stands in.
    if (a < 0.001f)
        return t;
    return (1.0f - std::exp(-a * t)) / (1.0f - std::exp(-a));
}

float envelopeIncrement(float seconds, float sampleRate)
{
    // Negative, zero or non-finite times complete in one sample.
    if (!(seconds > 0.0f) || !(sampleRate > 0.0f))
        return 1.0f;
    // 0.01 s at 48000 Hz gives 1/480 per sample.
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
    // The negated test also sends a NaN curve to the linear shape.
    r.linear = !(r.a >= 0.001f);
    r.invNorm = r.linear ? 1.0f : 1.0f / (1.0f - std::exp(-r.a));
    return r;
}

namespace
{
float segmentIncrement(const Envelope& e, const EnvelopeRates& r)
{
    switch (e.stage)
    {
    case kEnvAttack: return r.attackInc;
    case kEnvDecay: return r.decayInc;
    case kEnvRelease: return r.releaseInc;
    // Idle and sustain have no clock; the block steps take 0 as a refusal.
    default: return 0.0f;
    }
}

// The level of the envelope's segment for curve values c.
template <typename T>
T segmentLevel(const Envelope& e, T c)
{
    if (e.stage == kEnvAttack)
        return T(e.startLevel) + (T(1.0f) - T(e.startLevel)) * c;
    if (e.stage == kEnvDecay)
        return T(1.0f) + (T(e.sustain) - T(1.0f)) * c;
    return T(e.startLevel) * (T(1.0f) - c);
}
} // namespace

bool advanceEnvelopeInSegment(Envelope& e, const EnvelopeRates& r, float* levels)
{
    const float inc = segmentIncrement(e, r);
    if (inc == 0.0f)
        return false;
    // The clock steps one sample after another, as the per-sample step adds; the segment
    // must not end inside the block.
    float p = e.progress;
    // Clock values wait here so that a refusal leaves e and levels unwritten.
    float t[kControlBlock];
    for (float& value : t)
    {
        p += inc;
        if (p >= 1.0f)
            return false;
        value = p;
    }
    for (int j = 0; j < kControlBlock; ++j)
        levels[j] = segmentLevel(e, curveValue(r, t[j]));
    e.progress = p;
    e.level = levels[kControlBlock - 1];
    return true;
}

bool advanceModEnvelopeInSegment(Envelope& e, const EnvelopeRates& r, int n)
{
    const float inc = segmentIncrement(e, r);
    if (inc == 0.0f)
        return false;
    float p = e.progress;
    for (int j = 0; j < n; ++j)
    {
        p += inc;
        if (p >= 1.0f)
            return false;
    }
    e.progress = p;
    // Only the last sample's level is needed, so the curve is evaluated once.
    e.level = segmentLevel(e, curveValue(r, p));
    return true;
}

void releaseEnvelope(Envelope& e)
{
    if (e.stage == kEnvIdle)
        return;
    // Releasing again restarts the full release time from the level reached so far.
    e.startLevel = e.level;
    e.stage = kEnvRelease;
    e.progress = 0.0f;
}
} // namespace tx
