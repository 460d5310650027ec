/*
 * Draws one LFO tab and turns mouse input into a selection or a modulation drag. Hover and drag
 * pass on sourceIndex(), so the tab with index 0 reports source 5. Painting only reads the
 * selected flag, so code that changes it must also repaint the tab.
 */
#include "ui/pages/LfoTab.h"

#include "ui/Drawing.h"
#include "ui/ModDragOverlay.h"
#include "ui/Palette.h"

namespace ui
{
LfoTab::LfoTab(int i) : index(i)
{
    setTooltip("Click to edit. Drag onto any knob to modulate it.");
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

LfoTab::~LfoTab() = default;

void LfoTab::paint(juce::Graphics& g)
{
    const juce::Rectangle<float> body(1.0f, 1.0f, float(getWidth()) - 2.0f, float(getHeight()) - 2.0f);
    const float fill = selected ? 0.3f : (isMouseOver() ? 0.14f : 0.06f);
    g.setColour(Palette::magenta.withAlpha(fill));
    g.fillRoundedRectangle(body, 5.0f);
    g.setColour(selected ? Palette::magenta : Palette::magenta.withAlpha(0.5f));
    g.drawRoundedRectangle(body, 5.0f, 1.0f);
    g.setColour(selected ? juce::Colours::white : Palette::text);
    drawSpacedText(g, "LFO " + juce::String(index + 1), body, juce::Justification::centred, 9.5f, 0.15f,
                   juce::Font::bold);
}

void LfoTab::mouseEnter(const juce::MouseEvent&)
{
    setHoveredModSource(this, sourceIndex());
    repaint();
}

void LfoTab::mouseExit(const juce::MouseEvent&)
{
    setHoveredModSource(this, 0);
    // Without this the hover fill stays lit until something else repaints the tab.
    repaint();
}

void LfoTab::mouseDrag(const juce::MouseEvent& e) { updateModDrag(this, sourceIndex(), e); }

void LfoTab::mouseUp(const juce::MouseEvent& e)
{
    // Only the press and release points count, so a drag that returns to its start also selects. A
    // distance of 3.4 rounds to 3 and is a click; 3.6 is not.
    if (juce::roundToInt(e.mouseDownPosition.getDistanceFrom(e.position)) < kClickDistance && onSelect)
        onSelect(index);
    // Called after a click too, since mouseDrag() passes on even the smallest movement.
    endModDrag(this, e);
}
} // namespace ui
