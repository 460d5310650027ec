/*
 * Fits a circle into bounds inset by 6 on each side, never with a negative size, and places points
 * around its centre.
 */
#include "ui/DialGeometry.h"

#include <cmath>

namespace ui
{
DialGeometry DialGeometry::of(juce::Rectangle<float> bounds)
{
    const float w = juce::jmax(bounds.getWidth() - 12.0f, 0.0f);
    const float h = juce::jmax(bounds.getHeight() - 12.0f, 0.0f);
    DialGeometry d;
    d.cx = bounds.getX() + 6.0f + w / 2.0f;
    d.cy = bounds.getY() + 6.0f + h / 2.0f;
    d.radius = juce::jmin(w, h) / 2.0f;
    return d;
}

juce::Point<float> DialGeometry::pointAt(float angle, float distance) const
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lies straight above the
    // centre.
    return { cx + distance * std::sin(angle), cy - distance * std::cos(angle) };
}
} // namespace ui
