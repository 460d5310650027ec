/*
 * Turns parameter values into display text. The parameter's kind picks the route: choices,
 * switches and integers are finished in formatParamValue, while floats leave its switch and go to
 * formatFloat, where the unit decides scale, decimals and suffix.
 */
#include "ui/ParamText.h"

#include <cmath>

namespace ui
{
namespace
{
// A value that rounds to zero is shown without a minus sign ("-0.00" reads as a fault).
juce::String unsignedZero(const juce::String& text)
{
    // "-0.00" holds nothing but these characters and loses its sign; "-0.01" contains a 1 and
    // keeps it.
    if (text.startsWithChar('-') && text.containsOnly("-0."))
        return text.substring(1);
    return text;
}

// Fixed point with exactly n decimals.
juce::String fixed(double x, int decimals) { return unsignedZero(juce::String(x, decimals)); }

// The framework's plain double text: six significant digits, no trailing zeros.
juce::String plain(double x) { return unsignedZero(juce::String(x)); }

juce::String plus(bool show) { return show ? "+" : ""; }

juce::String formatFloat(const ParamSpec& spec, double x)
{
    const juce::String& unit = spec.unit;
    if (spec.unit == "Hz")
    {
        // 1500 gives "1.50 kHz" and 5 gives "5.00 Hz".
        if (std::abs(x) >= 1000.0)
            return fixed(x / 1000.0, 2) + " kHz";
        return (std::abs(x) < 10.0 ? fixed(x, 2) : plain(x)) + " Hz";
    }
    // 0.25 gives "250 ms" and 1.5 gives "1.50 s".
    if (unit == "s")
        return x < 1.0 ? plain(x * 1000.0) + " ms" : fixed(x, 2) + " s";
    if (unit == "dB")
        return fixed(x, 1) + " dB";
    if (unit == "ms")
        return plain(x) + " ms";
    if (unit == "st")
        return plus(x > 0.0) + fixed(x, 2) + " st";
    if (unit == "ct")
        return plus(x > 0.0) + plain(x) + " ct";
    // Any other unit is taken as a fraction, so 0.35 reads as 35%, with a plus only if the range
    // reaches below zero.
    return plus(spec.min < 0.0f && x > 0.0) + plain(x * 100.0) + "%";
}
} // namespace

juce::String formatAmountPercent(float amount)
{
    return plus(amount > 0.0f) + juce::String(juce::roundToInt(amount * 100.0f)) + "%";
}

juce::String formatParamValue(const ParamSpec& spec, float value)
{
    switch (spec.kind)
    {
    case ParamKind::Choice:
    {
        if (spec.choices.empty())
            return {};
        const int index = int(value);   // truncates toward zero
        // An index past either end shows the nearest existing label.
        const int clamped = index < 0 ? 0 : juce::jmin(index, int(spec.choices.size()) - 1);
        return juce::String(spec.choices[size_t(clamped)].label);
    }
    case ParamKind::Bool:
        return value > 0.5f ? "On" : "Off";
    case ParamKind::Int:
    {
        // Rounding comes before the sign test, so 0.3 shows "0" and not "+0".
        const int rounded = juce::roundToInt(value);
        return plus(spec.min < 0.0f && rounded > 0) + juce::String(rounded);
    }
    case ParamKind::Float:
        break;
    }
    return formatFloat(spec, double(value));
}
} // namespace ui
