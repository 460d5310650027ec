#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Page.h"
#include "ui/SourceChip.h"
#include "ui/pages/EnvelopeDisplay.h"
#include "ui/pages/LfoEditor.h"
#include "ui/pages/LfoTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace ui
{
class Knob;

// The "Mod" page: four envelopes with their displays and knobs, the LFO section (eight
// tabs, the shared LFO editor, the selected LFO's controls and the shape buttons) and the
// macros with the source chips of the macros and the performance sources.
class ModPage : public Page, private juce::Timer
{
public:
    static constexpr int kTimerMs = 100;
    static constexpr int kNumShapeButtons = 6;

    struct EnvelopeControls
    {
        int section = 0;
        std::unique_ptr<EnvelopeDisplay> display;
        std::vector<Knob*> knobs;
        std::unique_ptr<SourceChip> chip;
    };

    struct LfoControls
    {
        juce::ComboBox* shape = nullptr;
        juce::ComboBox* division = nullptr;
        Knob* rate = nullptr;
        juce::TextButton* sync = nullptr;
        juce::TextButton* retrig = nullptr;
        juce::TextButton* oneShot = nullptr;
    };

    ModPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);
    ~ModPage() override;

    // Labels of the four macro knobs; an empty or missing name reads "Macro n".
    void setMacroNames(const juce::StringArray& names);
    void selectLfo(int lfo);
    void updateLfoControls();
    // What a shape button does: the selected LFO switches to its custom shape, drawn as given.
    void loadCustomShape(std::vector<tx::LfoPoint> points);

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getSelectedLfo() const { return selectedLfo; }
    const EnvelopeControls& envelope(int e) const { return envelopes[size_t(e)]; }
    const LfoControls& lfo(int l) const { return lfoControls[size_t(l)]; }
    LfoTab& tab(int l) { return *tabs[size_t(l)]; }
    LfoEditor& getLfoEditor() { return lfoEditor; }
    juce::TextButton& shapeButton(int i) { return *shapeButtons[size_t(i)]; }
    Knob& macroKnob(int i) { return *macroKnobs[size_t(i)]; }
    // M1 to M4, then Velo, Note, Wheel, AT and Rand.
    SourceChip& chip(int i) { return *chips[size_t(i)]; }

private:
    void timerCallback() override;
    void buildEnvelope(int e);
    void buildLfo(int l);
    void buildShapeButtons();
    void buildMacros();

    std::array<EnvelopeControls, tx::kNumEnvelopes> envelopes;
    std::array<LfoControls, tx::kNumLfos> lfoControls;
    std::array<std::unique_ptr<LfoTab>, tx::kNumLfos> tabs;
    LfoEditor lfoEditor;
    std::array<juce::TextButton*, kNumShapeButtons> shapeButtons {};
    int lfoSection = 0;
    int macroSection = 0;
    int selectedLfo = 0;
    std::array<Knob*, tx::kNumMacros> macroKnobs {};
    std::vector<std::unique_ptr<SourceChip>> chips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModPage)
};
} // namespace ui
