#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The 64-px title bar: drifting glows, the logo mark, "MORVANE" and the maker's name; now
// and then (more often while the output is loud) the mark and the title glitch.
class Header : public juce::Component, private juce::Timer
{
public:
    explicit Header(TonnixProcessor& processor);
    ~Header() override;

    void paint(juce::Graphics& g) override;

    // One animation step (what the 33 ms timer runs before its repaint).
    void advance();

    int getGlitchFrames() const { return glitchFrames; }
    const juce::Image& getLogo() const { return logo; }

    // The embedded logo through the image cache: one decode per process.
    static juce::Image loadLogo();

private:
    void timerCallback() override;
    void paintLogo(juce::Graphics& g, int n) const;
    void paintTitle(juce::Graphics& g, float h, int n) const;

    TonnixProcessor& processor;
    juce::Image logo;
    double time = 0.0;
    int glitchFrames = 0;
    float glitchOffset = 0.5f;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Header)
};
} // namespace ui
