#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
class Knob;

// The transparent layer over the main view that carries a modulation drag: it holds the
// dragged source, draws the cable to the pointer, highlights the knob that would take the
// drop, springs a page tab open under the cable and writes the route on the drop. It
// takes no clicks.
//
// The tab and the knob it remembers are held through SafePointers: a drag that outlives
// them (the page was hidden, the editor closed) finds them null and does nothing with them.
class ModDragOverlay : public juce::Component, private juce::Timer
{
public:
    static constexpr int kSpringMs = 350;
    static constexpr float kDropAmount = 0.35f;

    ModDragOverlay();
    ~ModDragOverlay() override;

    void paint(juce::Graphics& g) override;

    // The knob under a point in overlay coordinates that would take the dragged source.
    Knob* knobAt(juce::Point<float> point) const;

    // The drag steps behind updateModDrag and endModDrag.
    void dragTo(juce::Component& sourceComponent, int sourceIndex, juce::Point<float> position);
    void dropAt(juce::Point<float> position);

    int dragSource = 0;
    int hoveredSource = 0;

    juce::Point<float> getCableStart() const { return cableStart; }
    juce::Point<float> getPointer() const { return pointer; }
    juce::Button* getHoveredTab() const { return hoveredTab.getComponent(); }
    Knob* getDropTarget() const;
    bool isSpringTimerRunning() const { return isTimerRunning(); }

    // The spring-loaded tab fires (what the one-shot timer runs).
    void springTab();

private:
    void timerCallback() override;
    juce::Button* tabAt(juce::Point<float> point) const;
    void setDropTarget(Knob* knob);
    void repaintCable(juce::Rectangle<float> box);
    // Writes the route of the dragged source to the knob's parameter, when there is room.
    void routeTo(Knob& knob) const;

    juce::Component::SafePointer<juce::Button> hoveredTab;
    juce::Point<float> cableStart;
    juce::Point<float> pointer;
    juce::Rectangle<float> cableBox;
    juce::Component::SafePointer<Knob> dropTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModDragOverlay)
};

// The overlay a source component reaches: at each level from the component up through its
// parents, the first overlay among that level's direct children. Null when there is none.
ModDragOverlay* findModDragOverlay(juce::Component* component);

// A source component forwards its mouse drag and mouse up here; the hovered source on
// enter (its index) and exit (0).
void updateModDrag(juce::Component* sourceComponent, int sourceIndex, const juce::MouseEvent& e);
void endModDrag(juce::Component* sourceComponent, const juce::MouseEvent& e);
void setHoveredModSource(juce::Component* component, int sourceIndex);
} // namespace ui
