/*
 * Draws the tag on a knob that names its modulation sources, and turns a vertical drag on it into
 * an edit of the last route's amount. A press copies that route's slot, source and amount and
 * opens a change gesture on the amount parameter; moves then write through the copied slot, and
 * the release closes the gesture. The dragging flag ties the steps together: moves and releases do
 * nothing without a successful begin. The knob supplies the routes and parameters and shows the
 * amount as flash text.
 */
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/ParamText.h"
#include "ui/ParamWrite.h"

namespace ui
{
// The knob is held as a plain pointer and must outlive the badge, whose destructor may still close
// a drag through it.
Knob::Badge::Badge(Knob& owner) : knob(&owner)
{
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

Knob::Badge::~Badge()
{
    // A tag hidden or destroyed mid-drag must not leave the host's gesture open.
    if (dragging)
        endAmountDrag();
}

juce::String Knob::Badge::text() const
{
    const auto& routes = knob->getRoutes();
    if (routes.empty())
        return {};
    const juce::String last = sourceShortName(routes.back().source);
    if (routes.size() == 1)
        return last;
    if (routes.size() == 2)
        return sourceShortName(routes.front().source) + " " + last;
    // Three routes ending in source 6 read "L2+2": the last one and the count of the others.
    return last + "+" + juce::String(int(routes.size()) - 1);
}

void Knob::Badge::paint(juce::Graphics& g)
{
    const auto& routes = knob->getRoutes();
    if (routes.empty())
        return;
    const juce::Colour c = sourceColour(routes.back().source);
    const float w = float(getWidth()), h = float(getHeight());

    g.setColour(Palette::background.withAlpha(juce::uint8(0xd9)));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, h / 2.0f);
    // The dragging test keeps the outline bright when the pointer leaves the small tag mid-drag.
    g.setColour(c.withAlpha(isMouseOver() || dragging ? 1.0f : 0.7f));
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), h / 2.0f, 0.8f);
    g.setColour(c);
    g.setFont(makeNumberFont(8.0f));
    g.drawText(text(), getLocalBounds(), juce::Justification::centred, false);
}

void Knob::Badge::mouseDown(const juce::MouseEvent& e)
{
    if (knob->getRoutes().empty())
        return;
    if (e.mods.isPopupMenu())
    {
        knob->showMenu();
        return;
    }
    beginAmountDrag();
}

void Knob::Badge::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging)
        dragAmount(e.getDistanceFromDragStartY());
}

void Knob::Badge::mouseUp(const juce::MouseEvent&)
{
    if (dragging)
        endAmountDrag();
}

bool Knob::Badge::beginAmountDrag()
{
    const auto& routes = knob->getRoutes();
    if (dragging || routes.empty())
        return false;
    slot = routes.back().slot;
    source = routes.back().source;
    startAmount = amount = routes.back().amount;
    auto* parameter = parameterAt(knob->getParameters(), modAmountParam(slot));
    if (parameter == nullptr)
        return false;
    // Set only once the parameter is found, so endChangeGesture is never sent without its
    // beginChangeGesture.
    dragging = true;
    parameter->beginChangeGesture();
    showAmountText();
    repaint();
    return true;
}

void Knob::Badge::dragAmount(int verticalDistance)
{
    if (!dragging)
        return;
    // Measured from the amount at the press, so moving back restores it. 120 pixels are 1.0: from
    // 0.35, 60 pixels up (-60) gives 0.85, and 180 down gives -1.15, held at -1.
    amount = juce::jlimit(-1.0f, 1.0f, startAmount - float(verticalDistance) / 120.0f);
    if (auto* parameter = parameterAt(knob->getParameters(), modAmountParam(slot)))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(amount));
    showAmountText();
}

void Knob::Badge::endAmountDrag()
{
    if (!dragging)
        return;
    dragging = false;
    if (auto* parameter = parameterAt(knob->getParameters(), modAmountParam(slot)))
        parameter->endChangeGesture();
    knob->setFlashText({});
    repaint();
}

void Knob::Badge::showAmountText()
{
    knob->setFlashText(sourceName(source) + " " + formatAmountPercent(amount));
}
} // namespace ui
