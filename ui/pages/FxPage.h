#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Page.h"
#include "ui/pages/RackList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// The "FX" page: the rack list on the left and the twelve effect panels in a grid of three
// columns in signal-flow order. Dragging a panel by its header, like dragging a rack row,
// changes the processor's effect order; both views follow that order.
class FxPage : public Page, public juce::Timer
{
public:
    struct Panel
    {
        int effect = 0;   // rack index 0..11
        int section = 0;
        juce::ToggleButton* onToggle = nullptr;
        juce::ComboBox* firstCombo = nullptr;
        juce::ComboBox* secondCombo = nullptr;
        std::vector<Knob*> knobs;
    };

    FxPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);
    ~FxPage() override;

    void timerCallback() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The effect whose panel header (top 32 px) or whole section holds the point, or -1.
    int panelHeaderAt(juce::Point<int> p) const;
    int panelSectionAt(juce::Point<int> p) const;
    // The panel of an effect (the first panel for an effect the list lacks).
    const Panel& panelFor(int effect) const;
    juce::Rectangle<int> sectionBounds(int effect) const;

    RackList rackList;
    std::vector<Panel> panels;
    int rackSection = 0;
    int rackHover = -1;
    int draggedPanel = -1;
    int hoveredPanel = -1;
    FxOrder order{};
    juce::TextButton* syncToggle = nullptr;
    juce::TextButton* pingToggle = nullptr;

private:
    void buildPanel(int effect);
    void layoutPanel(const Panel& panel, juce::Rectangle<int> area);
    void paintGrip(juce::Graphics& g, const Panel& panel) const;
    void paintDistortionCurve(juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintFractureSteps(juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintResonatorNotes(juce::Graphics& g, juce::Rectangle<int> area) const;
    int panelHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FxPage)
};
} // namespace ui
