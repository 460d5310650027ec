#pragma once

#include "KitProbes.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A pointer gesture on one component, driven through its handlers without a window: press
// at one point, then drag or release at others, in the component's own coordinates.
struct PointerEvents
{
    juce::Component& target;

    void press(juce::Point<float> p) const { target.mouseDown(kitprobe::mouseEvent(target, p, p, leftButton(), false)); }
    void drag(juce::Point<float> from, juce::Point<float> to) const
    {
        target.mouseDrag(kitprobe::mouseEvent(target, to, from, leftButton(), true));
    }
    void release(juce::Point<float> from, juce::Point<float> to) const
    {
        target.mouseUp(kitprobe::mouseEvent(target, to, from, {}, from != to));
    }
    void move(juce::Point<float> p) const { target.mouseMove(kitprobe::mouseEvent(target, p, p, {}, false)); }

    static juce::ModifierKeys leftButton() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }
};
