#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class OscPage : public juce::Component
{
public:
    OscPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);

    std::function<void(int osc)> onEditTable;
};
} // namespace ui
