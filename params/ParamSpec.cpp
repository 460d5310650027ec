/*
 * Maps parameter values to and from 0..1 along a power curve, and fills in descriptors for the
 * four parameter kinds. Both directions take their exponent from skewExponent, so inside the range
 * they undo each other up to rounding.
 */
#include "params/ParamSpec.h"

#include <algorithm>
#include <cmath>
#include <utility>

float ParamSpec::skewExponent() const
{
    if (centre <= min || centre >= max)
        return 1.0f;
    // Solves p^e = 0.5 for the centre's linear position p: with 0..2 and centre 0.2, p is 0.1 and
    // e about 0.301. The test above keeps p off 0 and 1, where the logarithms break down.
    return std::log(0.5f) / std::log((centre - min) / (max - min));
}

float ParamSpec::toNormalised(float value) const
{
    if (min >= max)
        return 0.0f;
    const float t = std::clamp((value - min) / (max - min), 0.0f, 1.0f);
    const float e = skewExponent();
    return e != 1.0f ? std::pow(t, e) : t;
}

float ParamSpec::fromNormalised(float normalised) const
{
    float t = std::clamp(normalised, 0.0f, 1.0f);
    const float e = skewExponent();
    if (e != 1.0f)
        t = std::pow(t, 1.0f / e);
    return min + (max - min) * t;
}

ParamSpec floatSpec(std::string id, std::string name, float min, float max, float defaultValue,
                    float centre, std::string unit, bool modulatable)
{
    ParamSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = ParamKind::Float;
    s.min = min;
    s.max = max;
    s.defaultValue = defaultValue;
    s.centre = centre;
    s.unit = std::move(unit);
    s.modulatable = modulatable;
    return s;
}

ParamSpec intSpec(std::string id, std::string name, int min, int max, int defaultValue, bool modulatable)
{
    ParamSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = ParamKind::Int;
    s.min = static_cast<float>(min);
    s.max = static_cast<float>(max);
    s.defaultValue = static_cast<float>(defaultValue);
    s.modulatable = modulatable;
    return s;
}

ParamSpec boolSpec(std::string id, std::string name, bool defaultOn)
{
    ParamSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = ParamKind::Bool;
    s.min = 0.0f;
    s.max = 1.0f;
    s.defaultValue = defaultOn ? 1.0f : 0.0f;
    return s;
}

ParamSpec choiceSpec(std::string id, std::string name, std::vector<ParamSpec::Choice> choices,
                     int defaultIndex)
{
    ParamSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = ParamKind::Choice;
    s.min = 0.0f;
    // The size has to be read before choices is moved from below. Three choices give 0..2.
    // modulatable keeps its default of false, so a choice row is not offered as a modulation
    // destination.
    s.max = static_cast<float>(choices.size()) - 1.0f;
    s.defaultValue = static_cast<float>(defaultIndex);
    s.choices = std::move(choices);
    return s;
}
