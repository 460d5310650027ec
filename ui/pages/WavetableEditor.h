#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class WavetableEditor : public juce::Component
{
public:
    WavetableEditor(TonnixProcessor& processor);

    // Hands the edited table to the processor, which plays it from then on.
    void commit() { processorRef.setUserTable(oscIndex, table); }

    std::function<void()> onClose;
    TonnixProcessor& processorRef;
    tx::UserTable table;
    int oscIndex = 0;
    int currentFrame = 0;
};
} // namespace ui
