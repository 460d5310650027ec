#pragma once

#include "KitProbes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A whole press-drag-release on a component through its handlers, with modifiers: a press
// at one point, drags through others and the release at the last.
struct MouseGesture
{
    juce::Component& target;
    juce::Point<float> down;
    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;

    juce::MouseEvent at(juce::Point<float> position, bool dragged) const
    {
        return kitprobe::mouseEvent(target, position, down, mods, dragged);
    }

    // Press, drag through every point, release at the last one (or at the press point).
    void run(const std::vector<juce::Point<float>>& path = {}) const
    {
        target.mouseDown(at(down, false));
        for (const auto& p : path)
            target.mouseDrag(at(p, true));
        target.mouseUp(at(path.empty() ? down : path.back(), !path.empty()));
    }
};

inline juce::ModifierKeys withAlt()
{
    return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
}

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier); }
