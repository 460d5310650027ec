#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace ui
{
// Where an envelope's picture puts its corners on a display of w by h: start, peak, end of
// decay, end of sustain, end of release. Times are placed on a square-root scale, a
// quarter of the plot's width per segment at its longest.
struct EnvelopeGeometry
{
    float unit = 0.0f;      // width of a full-length segment
    float bottom = 10.0f;   // y of level 0; y 10 is level 1
    std::array<juce::Point<float>, 5> corner;
};

EnvelopeGeometry envelopeGeometry(float w, float h, float attack, float decay, float sustain, float release);

// One envelope's shape drawn from its five parameters, with three handles to drag: attack,
// decay with sustain, release. Each handle drag is one change gesture on the parameters it
// moves. A drag that picks no handle drags the envelope as a modulation source.
class EnvelopeDisplay : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int kTimerMs = 33;
    static constexpr int kNoHandle = -1;
    static constexpr int kAttackHandle = 1;
    static constexpr int kDecayHandle = 2;   // decay and sustain
    static constexpr int kReleaseHandle = 4;

    EnvelopeDisplay(TonnixProcessor& processor, int envIndex);
    ~EnvelopeDisplay() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int getEnvIndex() const { return envIndex; }
    int getHeldHandle() const { return handle; }
    // The picture's corners for the parameters as they stand.
    EnvelopeGeometry geometry() const;
    // The colour the envelope is drawn in: cyan for the amp envelope, lime for the others.
    juce::Colour curveColour() const;

private:
    void timerCallback() override;
    float param(int offset) const;
    void setParamInGesture(int offset, float value);
    void beginGestures();
    void endGestures();

    TonnixProcessor& processor;
    const int envIndex;
    int handle = kNoHandle;
    float lastSignature = -1.0f;
    // The parameters whose change gestures the held handle opened.
    std::vector<juce::RangedAudioParameter*> openGestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvelopeDisplay)
};
} // namespace ui
