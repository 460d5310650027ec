#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Header.h"
#include "ui/ModDragOverlay.h"
#include "ui/NeonKeyboard.h"
#include "ui/SourceChip.h"
#include "ui/pages/ArpPage.h"
#include "ui/pages/FxPage.h"
#include "ui/pages/MatrixView.h"
#include "ui/pages/ModPage.h"
#include "ui/pages/OscPage.h"
#include "ui/pages/PresetBar.h"
#include "ui/pages/PresetBrowser.h"
#include "ui/pages/Visualizer.h"
#include "ui/pages/WavetableEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui
{
class Knob;

// The whole editor in its 1200 x 840 design space: header, page tabs and pages, preset bar,
// A/B, Copy, Undo and Redo, voice mode, master and glide, the source chips, visualizer,
// keyboard, the browser and wavetable editor over the page area, and the drag overlay over
// everything. Its 33 ms timer feeds the knobs their live modulation and closes every
// finished gesture into one undo step.
class MainView : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    static constexpr int kDesignWidth = 1200;
    static constexpr int kDesignHeight = 840;
    static constexpr int kNumPages = 5;
    static constexpr int kTimerMs = 33;

    explicit MainView(TonnixProcessor& processor);
    ~MainView() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // Keys no child took: Escape closes the browser wherever the focus is (the keyboard
    // holds it after a click on a key).
    bool keyPressed(const juce::KeyPress& key) override;

    // ---- actions (MainViewActions.cpp) ----
    void showPage(int index);
    void showBrowser(bool show);
    void updateAbButtons();
    void tabClicked(int index);
    void abClicked(int slot);
    void copyClicked();
    void undoClicked();
    void redoClicked();
    void openWavetableEditor(int osc);
    // "<" (-1) and ">" (+1): the next entry of the browser's list, wrapping.
    void stepThroughBrowser(int step);
    void generate(const juce::String& genre, const juce::String& role);
    void closeWavetableEditor();
    // What the "Save Preset" dialog shows or what the user typed into it.
    struct SaveFields
    {
        juce::String name, genre, category;
    };
    SaveFields proposedSaveFields() const;
    static const juce::StringArray& saveCategories();
    // The "Save Preset" dialog, shown asynchronously; its result goes to savePresetFromDialog
    // (dialogs need a display, so tests call that handler directly).
    void showSaveDialog();
    void savePresetFromDialog(int result, const SaveFields& typed);
    // The warning box of a failed save; tests replace it, since boxes need a display.
    std::function<void(const juce::String& title, const juce::String& message)> showWarning;

    // One tick of the 33 ms timer.
    void tick();
    int visiblePage() const;

    TonnixProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Knob*> knobs;

    Header header;
    juce::TextButton tabs[kNumPages];
    OscPage oscPage;
    ModPage modPage;
    FxPage fxPage;
    ArpPage arpPage;
    MatrixView matrixView;
    Visualizer visualizer;
    NeonKeyboard keyboard;
    PresetBar presetBar;
    PresetBrowser browser;
    WavetableEditor wavetableEditor;
    juce::TextButton abButtons[2];
    juce::TextButton copyButton{"Copy"};
    juce::TextButton undoButton{"Undo"};
    juce::TextButton redoButton{"Redo"};
    std::unique_ptr<Knob> masterKnob;
    std::unique_ptr<Knob> glideKnob;
    juce::ComboBox voiceMode;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voiceModeAttachment;
    std::vector<std::unique_ptr<SourceChip>> chips;
    ModDragOverlay overlay;

    const juce::Image& getBackgroundCache() const { return background; }

private:
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buildChildren();
    void wireActions();
    void applyMacroNames();
    juce::Component* page(int index);
    void drawBackground(juce::Graphics& g) const;

    // Whether a parameter moved since the last flush; notes the current values.
    bool parametersMovedSinceLastLook();

    juce::Image background;
    float backgroundScale = 0.0f;
    std::vector<float> seenValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainView)
};
} // namespace ui
