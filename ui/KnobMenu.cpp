/*
 * Builds a knob's context menu, shows it asynchronously and carries out the chosen item. The item
 * ids are the contract between the two halves: buildMenu hands them out and applyKnobMenuResult
 * decodes them, with the matrix slot folded into the id for single removals. The result travels
 * from showMenu through deliverMenuResult, which drops it if the knob is gone, to
 * handleMenuResult. The amount sliders inside the menu bypass this path and write their parameters
 * directly through attachments.
 */
#include "ui/KnobMenu.h"

#include "params/Limits.h"
#include "params/ParamTable.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParamText.h"
#include "ui/ParamWrite.h"

namespace ui
{
namespace
{
constexpr int kResetItem = 1;
constexpr int kRemoveAllItem = 2;
constexpr int kHintItem = 3;
// Base of a range of ids, one per matrix slot: removing slot 5 is id 105. The fixed ids above must
// stay out of that range.
constexpr int kRemoveSlotItem = 100;

// getDefaultValue is already normalised to 0..1, the form setValueNotifyingHost takes, so nothing
// is converted. The gesture pair makes the write one complete edit for the host.
void resetToDefault(juce::AudioProcessorValueTreeState& parameters, int index)
{
    if (auto* parameter = parameterAt(parameters, index))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
}

void clearSlot(juce::AudioProcessorValueTreeState& parameters, int slot)
{
    // The source is cleared first: a slot without a source counts as no route, so the two writes
    // after it act on a slot that is already off.
    setParamNotifyingHost(parameters, modSourceParam(slot), 0.0f);
    setParamNotifyingHost(parameters, modDestinationParam(slot), 0.0f);
    setParamNotifyingHost(parameters, modAmountParam(slot), 0.0f);
}
} // namespace

// A dismissed menu gives 0, which matches no branch and changes nothing. For a reset,
// descriptorIndex must be a valid parameter index, since it is used on the table unchecked.
void applyKnobMenuResult(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, int result)
{
    if (result == kResetItem)
    {
        setParamNotifyingHost(parameters, descriptorIndex, paramSpecs()[size_t(descriptorIndex)].defaultValue);
    }
    else if (result == kRemoveAllItem)
    {
        // Every slot aimed here, also one whose source is already none.
        const int position = modDestinationPosition(descriptorIndex);
        for (int slot = 0; slot < tx::kNumModSlots; ++slot)
        {
            if (int(rawValueAt(parameters, modDestinationParam(slot))) != position)
                continue;
            resetToDefault(parameters, modSourceParam(slot));
            resetToDefault(parameters, modDestinationParam(slot));
            resetToDefault(parameters, modAmountParam(slot));
        }
    }
    else if (result >= kRemoveSlotItem && result < kRemoveSlotItem + tx::kNumModSlots)
    {
        clearSlot(parameters, result - kRemoveSlotItem);
    }
}

juce::PopupMenu Knob::buildMenu()
{
    const ParamSpec& spec = getDescriptor();
    juce::PopupMenu menu;
    menu.addSectionHeader(juce::String(spec.name));
    menu.addItem(kResetItem, "Reset to default");
    if (routes.empty())
    {
        if (spec.modulatable)
            menu.addItem(kHintItem, "Drag an LFO, envelope or macro onto this knob to modulate it", false);
        return menu;
    }
    menu.addSeparator();
    menu.addSectionHeader("Modulation (drag the sliders)");
    // The sliders carry id -1, which applyKnobMenuResult ignores.
    for (const ModRoute& route : routes)
        menu.addCustomItem(-1, std::make_unique<AmountItem>(parameters, route), nullptr);
    menu.addSeparator();
    for (const ModRoute& route : routes)
        menu.addItem(kRemoveSlotItem + route.slot, "Remove " + sourceName(route.source));
    if (routes.size() >= 2)
        menu.addItem(kRemoveAllItem, "Remove all modulation");
    return menu;
}

void Knob::showMenu()
{
    // A menu needs a place on screen; a knob that is not showing has none.
    if (!isShowing())
        return;
    // The menu returns at once and answers later, when the knob may have been deleted; the safe
    // pointer then reads null.
    juce::Component::SafePointer<Knob> safe(this);
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                              [safe](int result) { deliverMenuResult(safe, result); });
}

void Knob::deliverMenuResult(juce::Component::SafePointer<Knob> knob, int result)
{
    if (auto* alive = knob.getComponent())
        alive->handleMenuResult(result);
}

// Runs for a dismissed menu too: the sliders may have changed amounts while it was open.
void Knob::handleMenuResult(int result)
{
    applyKnobMenuResult(parameters, descriptorIndex, result);
    updateModulation(liveOffset, 0);
}

// Passing false to the base keeps a click on the row from choosing it and closing the menu, so the
// slider can be dragged.
Knob::AmountItem::AmountItem(juce::AudioProcessorValueTreeState& parameters, const ModRoute& route)
    : juce::PopupMenu::CustomComponent(false), slot(route.slot), source(route.source), builtAmount(route.amount)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Read by drawLinearSlider, which then fills the bar from the middle.
    slider.getProperties().set("bipolar", true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, juce::String(paramSpecs()[size_t(modAmountParam(slot))].id), slider);
    // Set after the attachment, which installs the parameter's default as its own double-click
    // value. Here a double click, or a click with alt, returns the amount to 0.
    slider.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible(slider);
}

// Members go in reverse order of declaration, so the attachment lets go of the slider while it
// still exists.
Knob::AmountItem::~AmountItem() = default;

void Knob::AmountItem::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = 260;
    idealHeight = 28;
}

void Knob::AmountItem::resized()
{
    // At the ideal 260 by 28 the slider spans 80 to 216, between the name, which ends at 76, and
    // the percentage, which starts at 218.
    slider.setBounds(80, 4, juce::jmax(getWidth() - 124, 0), juce::jmax(getHeight() - 8, 0));
}

void Knob::AmountItem::paint(juce::Graphics& g)
{
    g.setColour(sourceColour(source));
    g.setFont(makeFont(12.0f, juce::Font::bold));
    g.drawText(sourceName(source), juce::Rectangle<int>(10, 0, 66, getHeight()),
               juce::Justification::centredLeft, true);

    const float value = float(slider.getValue());
    // The cap keeps the box from starting left of the item when it is narrower than 42.
    const int right = juce::jmin(getWidth(), 42);
    g.setFont(makeNumberFont(10.0f));
    g.drawText(formatAmountPercent(value), juce::Rectangle<int>(getWidth() - right, 0, right, getHeight()),
               juce::Justification::centred, true);
}
} // namespace ui
