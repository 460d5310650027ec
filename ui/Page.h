#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui
{
// One titled panel of a page; its bounds are set by the page's resized.
struct Section
{
    juce::Rectangle<int> bounds;
    juce::String title;
    juce::String tag;   // empty = no tag
    juce::Colour accent;
    float titleIndent = 14.0f;
};

// Base of the panel pages: owns every control the page makes, binds each to its host
// parameter, registers its knobs in the main view's knob list and draws the sections.
// A page declares sections and controls in its constructor and places them in resized.
class Page : public juce::Component
{
public:
    Page(TonnixProcessor& processor, std::vector<Knob*>& knobList);
    ~Page() override;

    void paint(juce::Graphics& g) override;

    // Indent 38 for sections with an on/off toggle at their left, 14 otherwise.
    int addSection(const juce::String& title, juce::Colour accent, float titleIndent = 14.0f,
                   const juce::String& tag = {});
    Knob* addKnob(int descriptorIndex, const juce::String& label = {});
    juce::ToggleButton* addToggle(int descriptorIndex);
    juce::TextButton* addTextToggle(int descriptorIndex, const juce::String& text, const juce::String& tooltip = {});
    juce::TextButton* addButton(const juce::String& text, std::function<void()> onClick,
                                const juce::String& tooltip = {});
    juce::ComboBox* addCombo(int descriptorIndex);

    Section& section(int index) { return sections[size_t(index)]; }
    const std::vector<Section>& getSections() const { return sections; }

protected:
    TonnixProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Knob*>* knobList;
    // Declared so that destruction runs attachments first, then controls, then sections.
    std::vector<Section> sections;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<std::unique_ptr<juce::ComboBox>> combos;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Page)
};

// Spreads the components evenly over the area, one equal integer width each from the left
// (the remainder stays empty).
void layoutRow(const std::vector<juce::Component*>& components, juce::Rectangle<int> area);
} // namespace ui
