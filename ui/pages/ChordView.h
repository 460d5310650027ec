#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ui
{
// The chords that chord memory plays. In the In Key mode: seven columns, one per scale
// degree, named from the same musical tables the engine uses, which sound their chord
// while clicked, and a strip of the notes in the key; in the Fixed Shape mode: the shape on
// a small keyboard. The view sounds at most one note at a time and always ends it.
class ChordView : public juce::Component, public juce::Timer
{
public:
    // One degree's chord as the engine builds it.
    struct Column
    {
        int root = 0;                 // pitch class 0..11
        std::vector<int> intervals;   // semitones above the root
        juce::String name;            // "Am", "G7"
        juce::String numeral;         // "vi", "V7"
    };

    explicit ChordView(TonnixProcessor& processor);
    ~ChordView() override;

    void timerCallback() override;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    // Ends the sounding note, if any.
    void releaseNote();
    // Ends the sounding note when the press no longer stands: the view or a parent is
    // hidden, no mouse button is down, or the chord settings changed since the press.
    void checkHeldNote();

    Column column(int degree) const;
    // The key a column presses on the keyboard state.
    int columnNote(int degree) const;
    // The column under a point, or -1 (always -1 outside the In Key mode).
    int columnAt(juce::Point<float> p) const;

    int getHeldNote() const { return heldNote; }
    int getPressedColumn() const { return pressedColumn; }

private:
    // The chord parameters a press depends on.
    struct Settings
    {
        bool on = false;
        int mode = 0, type = 0, spread = 0, key = 0, scale = 0, size = 0;
        bool whiteKeys = false;
        bool operator==(const Settings& o) const;
        bool operator!=(const Settings& o) const { return !(*this == o); }
    };

    Settings readSettings() const;
    float columnWidth() const;
    std::vector<int> heldPitchClasses() const;
    bool isHeld(int note) const;
    bool visibleUpTheTree() const;
    void paintInKey(juce::Graphics& g, const Settings& s) const;
    void paintColumn(juce::Graphics& g, const Settings& s, int degree, const std::vector<int>& held) const;
    void paintKeyStrip(juce::Graphics& g, const Settings& s, juce::Rectangle<float> area) const;
    void paintFixedShape(juce::Graphics& g, const Settings& s) const;

    TonnixProcessor& processor;
    int hoveredColumn = -1;
    int pressedColumn = -1;
    int heldNote = -1;
    Settings pressedWith;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordView)
};
} // namespace ui
