#pragma once

#include "ui/Knob.h"

namespace ui
{
// One route's amount inside the knob's menu: the source name, a bipolar slider bound to
// the slot's amount parameter and the amount in percent.
class Knob::AmountItem : public juce::PopupMenu::CustomComponent
{
public:
    AmountItem(juce::AudioProcessorValueTreeState& parameters, const ModRoute& route);
    ~AmountItem() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;

private:
    int slot;
    int source;
    float builtAmount;
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
} // namespace ui
