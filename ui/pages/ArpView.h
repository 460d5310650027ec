#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ui
{
// A running picture of the notes played: every new newest voice note becomes a bar on a
// piano-roll grid, the last 32 of them, older ones fading.
class ArpView : public juce::Component, public juce::Timer
{
public:
    static constexpr int kHistorySize = 32;

    explicit ArpView(TonnixProcessor& processor);
    ~ArpView() override;

    void timerCallback() override;

    void paint(juce::Graphics& g) override;
    // Takes the newest voice note from the held-note mirror into the history.
    void followPlayedNotes();

    const std::vector<int>& getHistory() const { return history; }

    // The vertical span (top, height) of a note's row for the history's lowest and
    // highest notes in a view of height h.
    static juce::Range<float> rowSpan(int note, int lowest, int highest, float h);
    // The bar of history entry i in a view of the given size.
    juce::Rectangle<float> barBounds(int i, float w, float h) const;

private:

    TonnixProcessor& processor;
    std::vector<int> history;
    int lastNote = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArpView)
};
} // namespace ui
