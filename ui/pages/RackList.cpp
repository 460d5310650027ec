/*
 * Draws the effects chain as a vertical list and lets the user reorder it by dragging. The order
 * lives in the processor: painting, hovering and dragging each read it afresh, and a drag writes
 * it back. The list itself keeps just the hovered row, the dragged row and the pointer's height. A
 * row is a position in the order, while an effect is the id stored there; the two must not be
 * mixed up. A timer repaints regularly, so changes made elsewhere show up without a notification.
 */
#include "ui/pages/RackList.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

namespace ui
{
namespace
{
constexpr int kRepaintMs = 100;
constexpr int kNoRow = -1;

bool validPosition(int p) { return p >= 0 && p < tx::kNumFx; }
} // namespace

// Takes the effect out and inserts it at the new position, shifting those between by one, so a
// permutation stays a permutation. From {0, 1, 2, ...}, moving 0 to 2 gives {1, 2, 0, ...} and
// moving 2 to 0 gives {2, 0, 1, ...}. The ranges overlap, so the upward move has to copy backward.
// Invalid or equal positions return the order unchanged.
FxOrder movedFxOrder(const FxOrder& order, int from, int to)
{
    FxOrder moved = order;
    if (!validPosition(from) || !validPosition(to) || from == to)
        return moved;
    const int effect = moved[size_t(from)];
    if (from < to)
        std::copy(moved.begin() + from + 1, moved.begin() + to + 1, moved.begin() + from);
    else
        std::copy_backward(moved.begin() + to, moved.begin() + from, moved.begin() + from + 1);
    moved[size_t(to)] = effect;
    return moved;
}

bool fxSwitchOn(TonnixProcessor& processor, int effect)
{
    return rawValueAt(processor.parameters, tx::kFxParamBase + fxParamOffset(effect)) > 0.5f;
}

FxOrder currentFxOrder(const TonnixProcessor& processor)
{
    FxOrder order{};
    processor.getFxOrder(order.data());
    return order;
}

RackList::RackList(TonnixProcessor& p) : processor(p)
{
    setTooltip("Signal flow, top to bottom. Drag to reorder.");
    startTimer(kRepaintMs);
}

RackList::~RackList() { stopTimer(); }

void RackList::timerCallback() { repaint(); }

int RackList::rowAt(float y) const
{
    const int a = rowHeight();
    // Guards the division while the rows have no height. Negative heights are caught before the
    // cast, which would turn -0.5 into row 0.
    if (a <= 0 || y < 0.0f || y >= float(a * tx::kNumFx))
        return kNoRow;
    return int(y) / a;
}

void RackList::hover(int row)
{
    if (row == hoverRow)
        return;
    hoverRow = row;
    repaint();
    // Listeners get the effect id at the row, not the row number, and -1 for no row.
    if (onHover)
        onHover(row >= 0 ? currentFxOrder(processor)[size_t(row)] : -1);
}

void RackList::mouseMove(const juce::MouseEvent& e) { hover(rowAt(e.position.y)); }

void RackList::mouseExit(const juce::MouseEvent&)
{
    // Does not go through hover(), which would stay silent if the row was already cleared, as
    // mouseDown does without telling the listener.
    hoverRow = kNoRow;
    repaint();
    if (onHover)
        onHover(-1);
}

void RackList::mouseDown(const juce::MouseEvent& e)
{
    dragRow = rowAt(e.position.y);
    dragY = e.position.y;
    // The row moves away under the pointer: the hover fill stays with no row it left behind.
    if (dragRow >= 0)
        hoverRow = kNoRow;
    repaint();
}

void RackList::mouseDrag(const juce::MouseEvent& e)
{
    if (dragRow < 0)
        return;
    dragY = e.position.y;
    // rowAt gives -1 both above and below the list, so the sign of dragY decides which end the row
    // sticks to.
    int target = rowAt(dragY);
    if (dragY < 0.0f)
        target = 0;
    else if (target < 0)
        target = tx::kNumFx - 1;
    if (target != dragRow)
    {
        // The processor is the one place the order changes: it stores the new list and
        // hands it to the rack, which only ever adopts a complete permutation.
        const FxOrder moved = movedFxOrder(currentFxOrder(processor), dragRow, target);
        processor.setFxOrder(moved.data());
        // The order is stored at each row crossed, so the next step has to start from the row's
        // new position.
        dragRow = target;
    }
    repaint();
}

void RackList::mouseUp(const juce::MouseEvent& e)
{
    // Cleared first, so the row is drawn in its slot again and no longer at the pointer.
    dragRow = kNoRow;
    // No move follows a release until the mouse moves: hover the row the pointer is on now.
    hover(rowAt(e.position.y));
    repaint();
}

void RackList::paint(juce::Graphics& g)
{
    const FxOrder order = currentFxOrder(processor);
    // The dragged row is drawn last so it floats over the rows it passes.
    for (int i = 0; i < tx::kNumFx; ++i)
        if (i != dragRow)
            paintRow(g, i, order[size_t(i)]);
    if (validPosition(dragRow))
        paintRow(g, dragRow, order[size_t(dragRow)]);
}

void RackList::paintRow(juce::Graphics& g, int row, int effect) const
{
    const int a = rowHeight();
    const float rh = float(a - 4);
    const float w = float(getWidth());
    const bool dragged = row == dragRow;
    // The dragged row is centred on the pointer: with a row height of 40 the body is 36 high, and
    // a pointer at 100 puts its top at 82.
    const float top = dragged ? dragY - float((a - 4) / 2) : float(row * a);
    const juce::Rectangle<float> body(0.0f, top, w, rh);

    const float fill = dragged ? 0.12f : (row == hoverRow ? 0.06f : 0.025f);
    g.setColour(juce::Colours::white.withAlpha(fill));
    g.fillRoundedRectangle(body, 5.0f);
    if (dragged)
    {
        g.setColour(Palette::cyan);
        g.drawRoundedRectangle(body, 5.0f, 1.2f);
    }

    g.setColour(Palette::dim);
    g.setFont(makeNumberFont(10.0f));
    // Positions are shown from one with two digits, so row 0 reads "01".
    g.drawText(juce::String(row + 1).paddedLeft('0', 2), juce::Rectangle<float>(0.0f, top, 26.0f, rh),
               juce::Justification::centred, false);

    const bool on = fxSwitchOn(processor, effect);
    const juce::Point<float> lamp(34.0f, top + rh / 2.0f);
    if (on)
        drawGlowDot(g, lamp, Palette::cyan, 2.5f);
    else
    {
        g.setColour(Palette::dim.withAlpha(0.5f));
        g.fillEllipse(lamp.x - 2.5f, lamp.y - 2.5f, 5.0f, 5.0f);
    }
    g.setColour(on ? Palette::text : Palette::dim);
    g.setFont(makeFont(10.0f, on ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor(0.15f));
    g.drawText(juce::String(fxDisplayName(effect)).toUpperCase(),
               juce::Rectangle<float>(46.0f, top, juce::jmax(w - 46.0f, 0.0f), rh),
               juce::Justification::centredLeft, true);

    g.setColour(Palette::dim.withAlpha(0.6f));
    // Three short bars at the right edge form the drag handle, centred on the row.
    for (int j = 0; j < 3; ++j)
        g.fillRect(juce::Rectangle<float>(w - 16.0f, top + rh / 2.0f - 4.0f + 3.5f * float(j), 8.0f, 1.2f));
}
} // namespace ui
