#pragma once

#include "processor/LfoShape.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace ui
{
// The drawn shapes the modulation page's shape buttons load: "Ramp", "Decay", "Tri",
// "Pump" and "Steps". An unknown name gives an empty list.
std::vector<tx::LfoPoint> lfoShapePreset(const juce::String& name);
const juce::StringArray& lfoShapePresetNames();

// "Rand": 4 to 9 equal segments from x 0 to x 1, each point a random value and curve.
std::vector<tx::LfoPoint> randomLfoShape(juce::Random& random);
} // namespace ui
