#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// One of the modulation page's eight LFO tabs: a click selects the LFO, a drag carries it
// onto a knob as a modulation source.
class LfoTab : public juce::Component, public juce::SettableTooltipClient
{
public:
    // A press and release closer than this is a click, not a drag.
    static constexpr int kClickDistance = 4;

    explicit LfoTab(int index);
    ~LfoTab() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int sourceIndex() const { return index + 5; }

    std::function<void(int)> onSelect;
    const int index;
    bool selected = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoTab)
};
} // namespace ui
