/*
 * Passes its mouse events, along with its source index, to the shared hover and drag functions,
 * and keeps no drag state of its own. Painting takes the source's colour and strengthens it while
 * the mouse is over the chip, which is why entering and leaving both repaint.
 */
#include "ui/SourceChip.h"

#include "ui/Drawing.h"
#include "ui/ModDragOverlay.h"
#include "ui/Palette.h"

#include <algorithm>

namespace ui
{
SourceChip::SourceChip(int index, const juce::String& text) : sourceIndex(index), label(text)
{
    getProperties().set("label", label);
    setTooltip("Drag onto any knob to modulate it. Hover to see what it already modulates.");
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

SourceChip::~SourceChip() = default;

void SourceChip::mouseEnter(const juce::MouseEvent&)
{
    setHoveredModSource(this, sourceIndex);
    repaint();
}

void SourceChip::mouseExit(const juce::MouseEvent&)
{
    // Leaving passes 0 where entering passed the chip's own index.
    setHoveredModSource(this, 0);
    repaint();
}

void SourceChip::mouseDrag(const juce::MouseEvent& e) { updateModDrag(this, sourceIndex, e); }

void SourceChip::mouseUp(const juce::MouseEvent& e) { endModDrag(this, e); }

void SourceChip::paint(juce::Graphics& g)
{
    const auto c = sourceColour(sourceIndex);
    const float over = isMouseOver(false) ? 1.0f : 0.0f;
    // One pixel is left free on each side so the outline is not clipped; a chip narrower than two
    // pixels gets zero width, not a negative one.
    const float w = std::max(float(getWidth()) - 2.0f, 0.0f);
    const float h = std::max(float(getHeight()) - 2.0f, 0.0f);
    const float corner = h / 2.0f;

    g.setColour(c.withAlpha(0.1f + 0.12f * over));
    g.fillRoundedRectangle(1.0f, 1.0f, w, h, corner);
    g.setColour(c.withAlpha(0.55f + 0.4f * over));
    g.drawRoundedRectangle(1.0f, 1.0f, w, h, corner, 1.0f);

    g.setColour(c);
    // The dots end at x = 8.8, just left of the label area that starts at 11.
    for (int i = 0; i < 3; ++i)
        g.fillEllipse(7.0f, h / 2.0f - 3.0f + 3.2f * float(i), 1.8f, 1.8f);

    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0xe6)));
    drawSpacedText(g, label, {11.0f, 1.0f, std::max(w + 1.0f - 11.0f, 0.0f), h}, juce::Justification::centred, 9.5f,
                   0.12f, juce::Font::bold);
}
} // namespace ui
