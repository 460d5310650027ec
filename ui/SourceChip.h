#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// A small pill that stands for one modulation source: drag it onto a knob to route the
// source there; hovering it lights the knobs it already modulates.
class SourceChip : public juce::Component, public juce::SettableTooltipClient
{
public:
    SourceChip(int sourceIndex, const juce::String& label);
    ~SourceChip() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int getSourceIndex() const { return sourceIndex; }
    const juce::String& getLabel() const { return label; }

private:
    int sourceIndex;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SourceChip)
};
} // namespace ui
