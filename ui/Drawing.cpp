/*
 * Paints shared decorations straight into the caller's graphics context: spaced capitals, glow
 * strokes, dots, panels and a grid. Nothing is kept between calls, so a result follows from the
 * arguments, the context and the Palette constants. Layers go on from back to front, so the order
 * of the drawing calls is part of the look. The colour, gradient or font set last stays in the
 * context.
 */
#include "ui/Drawing.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace ui
{
namespace
{
void strokeOnce(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawSpacedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, float kerning, int style)
{
    // The kerning factor is a share of the font height: 0.35 at height 9 adds about 3.15 units of
    // spacing per letter.
    g.setFont(makeFont(height, style).withExtraKerningFactor(kerning));
    g.drawText(text.toUpperCase(), area, justification, false);
}

// Widths scale with thickness: 2 gives strokes of 12, 6.4, 3.6 and 2 under a 0.7 core. Intensity
// scales the alphas and must not be negative; at 0 only the main stroke is left, at alpha 0.1.
void strokeGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness, float intensity)
{
    const float k = intensity;
    strokeOnce(g, path, colour.withAlpha(0.06f * k), 6.0f * thickness);
    strokeOnce(g, path, colour.withAlpha(0.14f * k), 3.2f * thickness);
    strokeOnce(g, path, colour.withAlpha(0.32f * k), 1.8f * thickness);
    // The sum reaches 1 at intensity 1, and jmin holds it there for stronger glows.
    strokeOnce(g, path, colour.withAlpha(juce::jmin(1.0f, 0.9f * k + 0.1f)), thickness);
    strokeOnce(g, path, juce::Colours::white.withAlpha(0.35f * k), 0.35f * thickness);
}

void drawGlowDot(juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float radius)
{
    const float halo = 4.0f * radius;
    // In a radial gradient the second point only sets the radius, so the fade ends exactly at the
    // edge of the ellipse filled below: 12 units out for a radius of 3.
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(juce::uint8(0x8c)), centre,
                                           colour.withAlpha(juce::uint8(0)), centre.translated(halo, 0.0f), true));
    g.fillEllipse(centre.x - halo, centre.y - halo, 2.0f * halo, 2.0f * halo);
    g.setColour(colour);
    g.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0xcc)));
    g.fillEllipse(centre.x - radius / 2.0f, centre.y - radius / 2.0f, radius, radius);
}

void drawHudPanel(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill(juce::ColourGradient(Palette::panel.withAlpha(juce::uint8(0xc7)), x, y,
                                           Palette::panelDeep.withAlpha(juce::uint8(0x9e)), x, y + h, false));
    g.fillRoundedRectangle(area, 10.0f);

    juce::ColourGradient outline(accent.withAlpha(juce::uint8(0x73)), x, y,
                                 Palette::magenta.withAlpha(juce::uint8(0x2e)), x + w, y + h, false);
    outline.addColour(0.5, juce::Colours::white.withAlpha(juce::uint8(0x0d)));
    g.setGradientFill(outline);
    // The half-unit inset keeps the 1-unit line inside the area, and jmax stops a tiny area from
    // giving a negative size.
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), 10.0f, 1.0f);

    // The highlight leaves out the 10-unit corner rounding at both ends, so it needs a width above
    // 20.
    if (w - 10.0f > 10.0f)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0f)));
        g.drawHorizontalLine(int(y + 1.5f), x + 10.0f, x + w - 10.0f);
    }

    juce::Path brackets;
    const auto corner = [&brackets](float ax, float ay, float cx, float cy, float bx, float by) {
        brackets.startNewSubPath(ax, ay);
        brackets.lineTo(cx, cy);
        brackets.lineTo(bx, by);
    };
    corner(x + 3, y + 12, x + 3, y + 3, x + 12, y + 3);
    corner(x + w - 12, y + 3, x + w - 3, y + 3, x + w - 3, y + 12);
    corner(x + 3, y + h - 12, x + 3, y + h - 3, x + 12, y + h - 3);
    corner(x + w - 12, y + h - 3, x + w - 3, y + h - 3, x + w - 3, y + h - 12);
    g.setColour(accent.withAlpha(juce::uint8(0xcc)));
    g.strokePath(brackets, juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawGridBackdrop(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour(juce::Colour(0xd903040a));
    g.fillRoundedRectangle(area, 6.0f);

    g.setColour(Palette::cyan.withAlpha(juce::uint8(0x0d)));
    // Each column is computed from i, so rounding errors do not add up. A width of 60 gives
    // columns at 12 and 36; the next, at 60, ends the loop.
    for (int i = 0;; ++i)
    {
        const float column = x + 12.0f + 24.0f * float(i);
        if (column >= x + w)
            break;
        g.drawVerticalLine(int(column), y + 2.0f, y + h - 2.0f);
    }
    for (int j = 0;; ++j)
    {
        const float row = y + 12.0f + 24.0f * float(j);
        if (row >= y + h)
            break;
        g.drawHorizontalLine(int(row), x + 2.0f, x + w - 2.0f);
    }

    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0f)));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);
}
} // namespace ui
