#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class PresetBar : public juce::Component
{
public:
    PresetBar(TonnixProcessor& processor);

    std::function<void()> onBrowse;
    std::function<void()> onSave;
    std::function<void(int step)> onStep;
    std::function<void(const juce::String& genre, const juce::String& role)> onGenerate;
};
} // namespace ui
