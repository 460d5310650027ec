#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events for driving a component's handlers directly, without a window: a press at
// one point and a drag or release at another, in the component's own coordinates.
struct PointerEvents
{
    juce::Component& target;

    juce::MouseEvent at(juce::Point<float> position, juce::Point<float> pressedAt, bool dragged = false,
                        juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)) const
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                now, pressedAt, now, 1, dragged);
    }

    void press(juce::Point<float> p) const { target.mouseDown(at(p, p)); }
    void drag(juce::Point<float> from, juce::Point<float> to) const { target.mouseDrag(at(to, from, true)); }
    void release(juce::Point<float> from, juce::Point<float> to) const
    {
        target.mouseUp(at(to, from, from != to, juce::ModifierKeys()));
    }
    void move(juce::Point<float> p) const { target.mouseMove(at(p, p, false, juce::ModifierKeys())); }
};
