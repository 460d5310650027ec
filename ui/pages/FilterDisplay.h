#pragma once

#include "engine/Filter.h"
#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The response of one of the two filters on a logarithmic axis, with the range its cutoff
// routes cover and a handle that drags the cutoff (across) and the resonance (up). The
// curve is the engine's own design: the coefficients the engine's filter computes for the
// current parameters, evaluated at the sample rate the processor runs at.
class FilterDisplay : public juce::Component, private juce::Timer
{
public:
    FilterDisplay(TonnixProcessor& processor, int filterIndex);
    ~FilterDisplay() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The curve's level in dB at a frequency (before the plot's clamping): the dry and wet
    // mix of the engine filter's response, 0 dB when the filter is off.
    float levelAt(double frequency);

    // The plot's mapping of frequency and level to local coordinates.
    float xOf(double frequency) const;
    float yOf(float levelDb) const;

    TonnixProcessor& processor;
    const int filterIndex;
    bool dragging = false;
    float lastSignature = -1.0f;

private:
    void timerCallback() override;
    int param(int offset) const { return tx::kFilterBase + tx::kFilterStride * filterIndex + offset; }
    float value(int offset) const;
    // Brings `design` to the current type, cutoff and resonance (drive only saturates).
    void updateDesign();
    float designedLevel(double frequency, float mix) const;
    // What a curve point at the frequency shows: the designed level, or for the comb the
    // peak or trough within the point's stretch, and the envelope of the peaks where the
    // teeth stand closer than the points.
    float shownLevel(double frequency, float mix) const;
    void dragTo(juce::Point<int> position);
    juce::Path responseCurve(bool on);

    float plotWidth() const { return float(juce::jmax(getWidth() - 16, 0)); }
    float plotHeight() const { return float(juce::jmax(getHeight() - 20, 0)); }
    float plotBottom() const { return plotHeight() + 10.0f; }

    tx::FilterState design;
    double designRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilterDisplay)
};
} // namespace ui
