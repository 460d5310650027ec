#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// Placeholder until the page is built: an empty area of the page's size.
class PresetBrowser : public juce::Component
{
public:
    PresetBrowser(TonnixProcessor& processor);

    void rebuildFilters() {}
    void applyFilter() {}

    std::function<void()> onClose;
    std::vector<int> shown; // library entry indices listed now, in display order
};
} // namespace ui
