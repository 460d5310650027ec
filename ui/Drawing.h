#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// Draws the text in capitals with makeFont(height, style) and the extra kerning factor, in
// the context's current colour, never with an ellipsis.
void drawSpacedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, float kerning,
                    int style = juce::Font::plain);

// Neon stroke: four widening translucent strokes of the colour under a thin white core.
void strokeGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness,
                float intensity = 1.0f);

// A solid dot with a soft halo of four times its radius and a white centre.
void drawGlowDot(juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float radius);

// A page section panel: translucent gradient body, gradient outline, top highlight and
// corner brackets in the accent.
void drawHudPanel(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent);

// The dark grid behind a display.
void drawGridBackdrop(juce::Graphics& g, juce::Rectangle<float> area);
} // namespace ui
