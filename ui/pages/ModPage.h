#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class ModPage : public juce::Component
{
public:
    ModPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);

    // Labels of the four macro knobs; an empty or missing name reads "Macro n".
    void setMacroNames(const juce::StringArray& names) { juce::ignoreUnused(names); }
};
} // namespace ui
