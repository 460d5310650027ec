#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class ArpPage : public juce::Component
{
public:
    ArpPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);

};
} // namespace ui
