#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Page.h"
#include "ui/pages/ArpView.h"
#include "ui/pages/ChordView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui
{
class Knob;

// The "Arp" page: the arpeggiator's controls with a running picture of its notes, and
// chord memory's controls with the chords each key plays (In Key or Fixed Shape).
class ArpPage : public Page, public juce::Timer
{
public:
    ArpPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);
    ~ArpPage() override;

    void timerCallback() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // Shows the key, scale, size and white-key controls in the In Key mode and the chord
    // type otherwise.
    void updateChordModeControls();

    ArpView arpView;
    ChordView chordView;
    int arpSection = 0;
    int chordSection = 0;
    bool inKey = true;

    juce::ToggleButton* arpOnToggle = nullptr;
    juce::ToggleButton* chordOnToggle = nullptr;
    juce::ComboBox* arpModeCombo = nullptr;
    juce::ComboBox* arpRateCombo = nullptr;
    juce::ComboBox* chordTypeCombo = nullptr;
    juce::ComboBox* chordModeCombo = nullptr;
    juce::ComboBox* keyCombo = nullptr;
    juce::ComboBox* scaleCombo = nullptr;
    juce::ComboBox* sizeCombo = nullptr;
    juce::TextButton* latchToggle = nullptr;
    juce::TextButton* whiteKeysToggle = nullptr;
    std::vector<Knob*> arpKnobs;
    Knob* spreadKnob = nullptr;

private:
    bool chordModeIsInKey() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArpPage)
};
} // namespace ui
