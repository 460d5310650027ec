#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// The table an oscillator plays, as 22 stacked frames from position 0 (bottom left) to 1
// (top right), the current position lit and animated, its modulation traced. Takes a
// dropped audio file as the oscillator's user table.
class WavetableDisplay : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::SettableTooltipClient,
                         private juce::Timer
{
public:
    WavetableDisplay(TonnixProcessor& processor, int oscIndex);
    ~WavetableDisplay() override;

    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // What a drop does: imports the first audio file of the list, refusing anything else
    // before it is read; the outcome lands in `status`.
    void importDropped(const juce::StringArray& files);
    static bool isAudioFile(const juce::String& path);

    std::function<void()> onDoubleClick;
    TonnixProcessor& processor;
    const int oscIndex;
    double phase = 0.0;
    bool dropHighlight = false;
    juce::String status;
    // Whether `status` tells of a failure (drawn in the warning colour) or only notes what
    // a drop of several files took.
    bool statusIsError = false;

private:
    // What the backdrop and the stacked frames depend on; while it stays the same they are
    // drawn from `stack` (the display repaints 40 times a second, mostly for its dot).
    struct StackKey
    {
        const void* table = nullptr;
        int frames = 0;
        float fingerprint = 0.0f, position = 0.0f, scale = 0.0f;
        bool on = false;
        int width = 0, height = 0;
        bool operator==(const StackKey& o) const
        {
            return table == o.table && frames == o.frames && fingerprint == o.fingerprint && position == o.position
                && scale == o.scale && on == o.on && width == o.width && height == o.height;
        }
    };

    void timerCallback() override;

    juce::Image stack;
    StackKey stackKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WavetableDisplay)
};
} // namespace ui
