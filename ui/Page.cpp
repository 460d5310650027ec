/*
 * Each add method makes a control, keeps it in a vector of owning pointers, shows it as a child
 * and returns a plain pointer so the page can place it later. Parameters are looked up by
 * descriptor index, which must be a valid position in the parameter table because nothing here
 * checks it. Painting uses the bounds the page last gave its sections, and the child controls then
 * draw on top.
 */
#include "ui/Page.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace ui
{
namespace
{
juce::String idOf(int descriptorIndex) { return juce::String(paramSpecs()[size_t(descriptorIndex)].id); }
} // namespace

Page::Page(TonnixProcessor& owner, std::vector<Knob*>& mainKnobList)
    : processor(owner), parameters(owner.parameters), knobList(&mainKnobList)
{
}

Page::~Page() = default;

// Returns an index rather than a reference because a later push_back may move the sections in
// memory. The bounds stay empty until the page sets them.
int Page::addSection(const juce::String& title, juce::Colour accent, float titleIndent, const juce::String& tag)
{
    sections.push_back({ {}, title, tag, accent, titleIndent });
    return int(sections.size()) - 1;
}

// The shared list only borrows the knob, so its pointer is good just as long as this page lives.
Knob* Page::addKnob(int descriptorIndex, const juce::String& label)
{
    knobs.push_back(std::make_unique<Knob>(parameters, descriptorIndex, label));
    Knob* knob = knobs.back().get();
    addAndMakeVisible(*knob);
    knobList->push_back(knob);
    return knob;
}

juce::ToggleButton* Page::addToggle(int descriptorIndex)
{
    toggles.push_back(std::make_unique<juce::ToggleButton>());
    juce::ToggleButton* toggle = toggles.back().get();
    buttonAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        parameters, idOf(descriptorIndex), *toggle));
    addAndMakeVisible(*toggle);
    return toggle;
}

juce::TextButton* Page::addTextToggle(int descriptorIndex, const juce::String& text, const juce::String& tooltip)
{
    buttons.push_back(std::make_unique<juce::TextButton>(text));
    juce::TextButton* button = buttons.back().get();
    // A text button does not flip its state on a click by default. The attachment writes that
    // state to the parameter, so without this line a click would change nothing.
    button->setClickingTogglesState(true);
    button->setTooltip(tooltip);
    buttonAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        parameters, idOf(descriptorIndex), *button));
    addAndMakeVisible(*button);
    return button;
}

juce::TextButton* Page::addButton(const juce::String& text, std::function<void()> onClick, const juce::String& tooltip)
{
    buttons.push_back(std::make_unique<juce::TextButton>(text));
    juce::TextButton* button = buttons.back().get();
    button->onClick = std::move(onClick);
    button->setTooltip(tooltip);
    addAndMakeVisible(*button);
    return button;
}

juce::ComboBox* Page::addCombo(int descriptorIndex)
{
    combos.push_back(std::make_unique<juce::ComboBox>());
    juce::ComboBox* combo = combos.back().get();
    const auto& choices = paramSpecs()[size_t(descriptorIndex)].choices;
    for (size_t i = 0; i < choices.size(); ++i)
        if (!choices[i].label.empty())
            combo->addItem(juce::String(choices[i].label), int(i) + 1);
    // The attachment selects the current value's item while it is being constructed, so the items
    // must already be in the box.
    comboAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, idOf(descriptorIndex), *combo));
    addAndMakeVisible(*combo);
    return combo;
}

void Page::paint(juce::Graphics& g)
{
    for (const Section& s : sections)
    {
        const auto area = s.bounds.toFloat();
        drawHudPanel(g, area, s.accent);

        g.setColour(Palette::text);
        g.setFont(makeFont(12.0f, juce::Font::bold).withExtraKerningFactor(0.3f));
        g.drawText(s.title, juce::Rectangle<float>(area.getX() + s.titleIndent, area.getY() + 8.0f, 220.0f, 22.0f),
                   juce::Justification::centredLeft, false);

        // With an indent of 38 and an eleven-letter title, a tag starts 38 + 121 + 14 = 173 pixels
        // from the panel's left edge.
        if (s.tag.isEmpty())
            continue;
        // Placed by the title's character count, so the tag does not jump with the font.
        const juce::Rectangle<float> box(area.getX() + s.titleIndent + 11.0f * float(s.title.length()) + 14.0f,
                                         area.getY() + 12.0f, 34.0f, 15.0f);
        g.setColour(Palette::magenta.withAlpha(juce::uint8(0x2e)));
        g.fillRoundedRectangle(box, 7.0f);
        g.setColour(Palette::magenta);
        g.setFont(makeFont(7.5f, juce::Font::bold).withExtraKerningFactor(0.2f));
        g.drawText(s.tag, box, juce::Justification::centred, false);
    }
}

void layoutRow(const std::vector<juce::Component*>& components, juce::Rectangle<int> area)
{
    // An empty row would divide by zero below.
    if (components.empty())
        return;
    // Three components in 340 pixels get 113 each and leave one pixel free.
    const int width = area.getWidth() / int(components.size());
    for (size_t k = 0; k < components.size(); ++k)
        components[k]->setBounds(area.getX() + width * int(k), area.getY(), juce::jmax(width, 0),
                                 juce::jmax(area.getHeight(), 0));
}
} // namespace ui
