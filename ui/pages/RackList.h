#pragma once

#include "params/Limits.h"
#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace ui
{
using FxOrder = std::array<int, tx::kNumFx>;

// The order with the effect at position `from` taken out and put back at position `to`;
// the effects between shift by one. Positions outside 0..11 leave the order as it is.
FxOrder movedFxOrder(const FxOrder& order, int from, int to);

// Whether the effect (rack index) is switched on.
bool fxSwitchOn(TonnixProcessor& processor, int effect);

// The processor's effect order as the editor reads it.
FxOrder currentFxOrder(const TonnixProcessor& processor);

// The twelve effects in signal-flow order, one row each; dragging a row moves its effect.
// Every move is handed to the processor whole, so the audio thread never sees a list that
// names an effect twice.
class RackList : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit RackList(TonnixProcessor& processor);
    ~RackList() override;

    void timerCallback() override;

    // The effect (rack index) whose row the pointer is over, or -1.
    std::function<void(int)> onHover;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The row under a y position, -1 above the first row or from twelve rows down.
    int rowAt(float y) const;
    int getDragRow() const { return dragRow; }

private:
    int rowHeight() const { return getHeight() / tx::kNumFx; }
    // Lights the row (or none, -1) and names its effect to onHover when it changed.
    void hover(int row);
    void paintRow(juce::Graphics& g, int row, int effect) const;

    TonnixProcessor& processor;
    int dragRow = -1;
    int hoverRow = -1;
    float dragY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RackList)
};
} // namespace ui
