#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// Geometry of a rotary dial inside its slider bounds, shared by the look and feel that
// draws the dial and the knob that draws its modulation over it. Angles run clockwise
// from twelve o'clock.
struct DialGeometry
{
    static constexpr float startAngle = 3.8327432f;   // 1.22 pi
    static constexpr float endAngle = 8.733627f;      // 2.78 pi
    static constexpr float sweep = 4.900884f;

    float cx = 0.0f;
    float cy = 0.0f;
    float radius = 0.0f;

    static DialGeometry of(juce::Rectangle<float> bounds);

    // The angle of a normalised value 0..1.
    static float angleFor(float normalised) { return startAngle + sweep * normalised; }
    // The point at an angle and a distance from the centre.
    juce::Point<float> pointAt(float angle, float distance) const;
};
} // namespace ui
