/*
 * Carries a modulation source from its component to a knob and writes the route into the matrix.
 * Source components forward mouse events to updateModDrag and endModDrag, which look up the
 * overlay and pass it positions in its own coordinates. dragTo starts the drag on its first call
 * and then tracks pointer, tab and target knob; dropAt writes the route and clears the state.
 * dragSource is the shared switch: below 1 there is no drag, and painting, dropping and tab
 * springing do nothing.
 */
#include "ui/ModDragOverlay.h"

#include "engine/Engine.h"
#include "params/Limits.h"
#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Knob.h"
#include "ui/Modulation.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <cmath>

namespace ui
{
namespace
{
constexpr int kTabRadioGroup = 1;
constexpr int kDragThreshold = 4;
constexpr float kCableMargin = 120.0f;

bool inEffectBlock(int index) { return index >= tx::kFxParamBase && index < tx::kFxParamBase + tx::kNumFxParams; }

// Walks from the component at a point of `parent` up toward `parent` (excluded).
template <typename Wanted, typename Accept>
Wanted* firstUpward(juce::Component& parent, juce::Point<int> at, Accept accept)
{
    for (auto* c = parent.getComponentAt(at); c != nullptr && c != &parent; c = c->getParentComponent())
        if (auto* wanted = dynamic_cast<Wanted*>(c); wanted != nullptr && accept(*wanted))
            return wanted;
    return nullptr;
}

int slotValue(juce::AudioProcessorValueTreeState& parameters, int index) { return int(rawValueAt(parameters, index)); }
} // namespace

// Taking no clicks also hides the overlay from getComponentAt, so the lookups in knobAt and tabAt
// see the components beneath it.
ModDragOverlay::ModDragOverlay() { setInterceptsMouseClicks(false, false); }

ModDragOverlay::~ModDragOverlay()
{
    stopTimer();
    // A highlighted knob may outlive the overlay and would otherwise keep its drop mark.
    setDropTarget(nullptr);
}

Knob* ModDragOverlay::getDropTarget() const { return dropTarget.getComponent(); }

Knob* ModDragOverlay::knobAt(juce::Point<float> point) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    // getComponentAt expects the parent's coordinates, while the point is in the overlay's.
    const auto at = parent->getLocalPoint(this, point).roundToInt();
    Knob* found = firstUpward<Knob>(*parent, at, [](Knob&) { return true; });
    if (found == nullptr)
        return nullptr;
    const int index = found->getDescriptorIndex();
    if (index < 0 || index >= tx::kNumParams || !paramSpecs()[size_t(index)].modulatable)
        return nullptr;
    // Knobs in the effect range take only sources the engine counts as global; for others the knob
    // is no target, so it neither lights up nor receives a route.
    if (inEffectBlock(index) && !tx::Engine::isGlobalModSource(dragSource))
        return nullptr;
    return found;
}

juce::Button* ModDragOverlay::tabAt(juce::Point<float> point) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    const auto at = parent->getLocalPoint(this, point).roundToInt();
    return firstUpward<juce::Button>(*parent, at,
                                     [](juce::Button& b) { return b.getRadioGroupId() == kTabRadioGroup; });
}

void ModDragOverlay::setDropTarget(Knob* knob)
{
    // dragTo calls this on each move, so an unchanged target returns early and causes no repaint.
    if (knob == dropTarget.getComponent())
        return;
    if (auto* old = dropTarget.getComponent())
    {
        old->dropTarget = false;
        old->repaint();
    }
    dropTarget = knob;
    if (knob != nullptr)
    {
        knob->dropTarget = true;
        knob->repaint();
    }
}

void ModDragOverlay::repaintCable(juce::Rectangle<float> box)
{
    repaint(box.getSmallestIntegerContainer());
}

void ModDragOverlay::dragTo(juce::Component& source, int sourceIndex, juce::Point<float> position)
{
    // Only the first call of a drag takes the source and the cable's start, the centre of the
    // source component. Later calls just move the pointer until dropAt sets dragSource back to 0.
    if (dragSource < 1)
    {
        dragSource = sourceIndex;
        cableStart = getLocalPoint(&source, juce::Point<int>(source.getWidth() / 2, source.getHeight() / 2)).toFloat();
        pointer = position;
        toFront(false);
    }
    pointer = position;

    auto* tab = tabAt(pointer);
    // The timer restarts only when the tab changes. Restarting it on each move would keep a moving
    // pointer from ever reaching the 350 ms.
    if (tab != hoveredTab.getComponent())
    {
        hoveredTab = tab;
        if (tab != nullptr)
            startTimer(kSpringMs);
        else
            stopTimer();
    }

    setDropTarget(knobAt(pointer));

    // The box around both ends is widened by the margin on each side, because the sagging cable,
    // its glow and the name tag reach beyond the end points.
    const juce::Rectangle<float> box(std::min(cableStart.x, pointer.x) - kCableMargin,
                                     std::min(cableStart.y, pointer.y) - kCableMargin,
                                     std::max(std::abs(cableStart.x - pointer.x) + 2.0f * kCableMargin, 0.0f),
                                     std::max(std::abs(cableStart.y - pointer.y) + 2.0f * kCableMargin, 0.0f));
    // The union with the previous box also wipes the cable from where it was last drawn.
    repaintCable(cableBox.getUnion(box));
    cableBox = box;
}

void ModDragOverlay::routeTo(Knob& knob) const
{
    auto& parameters = knob.getParameters();
    const int destination = modDestinationPosition(knob.getDescriptorIndex());
    // -1 means the parameter is not in the destination list.
    if (destination < 1)
        return;
    int freeSlot = -1;
    // The scan does not stop at the first free slot, since the same route may sit in a later one.
    // A source already routed to this knob is left as it is, with its amount; with no free slot
    // the drop writes nothing.
    for (int j = 0; j < tx::kNumModSlots; ++j)
    {
        const int source = slotValue(parameters, modSourceParam(j));
        if (source == dragSource && slotValue(parameters, modDestinationParam(j)) == destination)
            return;
        if (freeSlot < 0 && source == 0)
            freeSlot = j;
    }
    if (freeSlot < 0)
        return;
    // The source goes last: until it is written the slot is off, so the audio thread never
    // runs a block with the new source and a stale destination or amount.
    setParamNotifyingHost(parameters, modDestinationParam(freeSlot), float(destination));
    setParamNotifyingHost(parameters, modAmountParam(freeSlot), kDropAmount);
    setParamNotifyingHost(parameters, modSourceParam(freeSlot), float(dragSource));
}

void ModDragOverlay::dropAt(juce::Point<float> position)
{
    if (dragSource < 1)
        return;
    pointer = position;
    if (auto* knob = knobAt(pointer))
    {
        knob->dropTarget = false;
        routeTo(*knob);
        knob->updateModulation(knob->liveOffset, 0);
    }
    // The remembered target can differ from the knob just dropped on, so its highlight is cleared
    // separately. dragSource goes to 0 only after knobAt and routeTo have used it, and before the
    // last repaint, which then erases the cable.
    setDropTarget(nullptr);
    dragSource = 0;
    hoveredTab = nullptr;
    stopTimer();
    repaintCable(cableBox);
}

void ModDragOverlay::timerCallback() { springTab(); }

void ModDragOverlay::springTab()
{
    // Timers repeat, so stopping here makes it fire once. A tab that is already selected is not
    // clicked again.
    stopTimer();
    if (dragSource < 1)
        return;
    if (auto* tab = hoveredTab.getComponent(); tab != nullptr && !tab->getToggleState())
        tab->triggerClick();
}

void ModDragOverlay::paint(juce::Graphics& g)
{
    if (dragSource < 1)
        return;
    const auto c = sourceColour(dragSource);
    const auto s = cableStart;
    const auto q = pointer;
    // Both control points hang by the sag, so a level cable dips three quarters of it: 200 pixels
    // long gives a sag of 70 and a dip of 52.5.
    const float sag = 40.0f + 0.15f * s.getDistanceFrom(q);

    juce::Path cable;
    cable.startNewSubPath(s);
    cable.cubicTo(s.x, s.y + sag, q.x, q.y + sag, q.x, q.y);
    strokeGlow(g, cable, c, 2.2f, 1.1f);
    drawGlowDot(g, s, c, 3.5f);

    // Centred on the pointer horizontally, from 35 to 13 pixels above it, so the pointer does not
    // cover the name.
    const juce::Rectangle<float> tag(q.x - 34.0f, q.y - 35.0f, 68.0f, 22.0f);
    g.setColour(Palette::background.withAlpha(juce::uint8(0xe6)));
    g.fillRoundedRectangle(tag, 11.0f);
    g.setColour(c);
    g.drawRoundedRectangle(tag, 11.0f, 1.2f);
    g.setColour(juce::Colours::white);
    const auto name = sourceName(dragSource);
    drawSpacedText(g, dropTarget != nullptr ? "+ " + name : name, tag, juce::Justification::centred, 9.5f, 0.12f,
                   juce::Font::bold);
    drawGlowDot(g, q, c, 3.0f);
}

ModDragOverlay* findModDragOverlay(juce::Component* component)
{
    for (auto* level = component; level != nullptr; level = level->getParentComponent())
        for (auto* child : level->getChildren())
            if (auto* overlay = dynamic_cast<ModDragOverlay*>(child))
                return overlay;
    return nullptr;
}

void updateModDrag(juce::Component* source, int sourceIndex, const juce::MouseEvent& e)
{
    // The distance is rounded first: 3.4 pixels is still a click, 3.6 starts a drag.
    if (source == nullptr || juce::roundToInt(e.position.getDistanceFrom(e.mouseDownPosition)) < kDragThreshold)
        return;
    if (auto* overlay = findModDragOverlay(source))
        overlay->dragTo(*source, sourceIndex, e.getEventRelativeTo(overlay).position);
}

void endModDrag(juce::Component* source, const juce::MouseEvent& e)
{
    // Mouse up also arrives after a plain click; without a running drag it must not count as a
    // drop.
    if (auto* overlay = findModDragOverlay(source); overlay != nullptr && overlay->dragSource >= 1)
        overlay->dropAt(e.getEventRelativeTo(overlay).position);
}

void setHoveredModSource(juce::Component* component, int sourceIndex)
{
    // Only stores the index; nothing is repainted here.
    if (auto* overlay = findModDragOverlay(component))
        overlay->hoveredSource = sourceIndex;
}
} // namespace ui
