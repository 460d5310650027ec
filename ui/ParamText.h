#pragma once

#include "params/ParamSpec.h"

#include <juce_core/juce_core.h>

namespace ui
{
// The value text a knob shows for a parameter value in its own range: choice labels,
// On/Off, signed integers, and per unit kHz/Hz, ms/s, dB, ms, st, ct or percent.
juce::String formatParamValue(const ParamSpec& spec, float value);

// A modulation amount -1..1 as a whole percentage with its sign ("+35%", "-10%", "0%").
juce::String formatAmountPercent(float amount);
} // namespace ui
