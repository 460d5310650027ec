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
    // The mark scaled to one drawn size at the current pixel scale: only its alpha is
    // drawn, so it is resampled once per size and scale instead of on every paint.
    struct LogoMask
    {
        juce::Image image;
        float scale = 0.0f;
    };

    void paintLogo(juce::Graphics& g, int n);
    void drawLogo(juce::Graphics& g, LogoMask& mask, juce::Rectangle<float> area) const;
    void paintTitle(juce::Graphics& g, float h, int n) const;

    TonnixProcessor& processor;
    juce::Image logo;
    LogoMask markMask, haloMask;
    double time = 0.0;
    int glitchFrames = 0;
    float glitchOffset = 0.5f;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Header)
};
} // namespace ui
