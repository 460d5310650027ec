#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include <vector>

namespace ui
{
// The plot of an LFO editor of w by h: a 14-px margin left and right, 20 px top and bottom.
struct LfoPlot
{
    LfoPlot(float w, float h);

    float x(float phase) const { return 14.0f + phase * width; }
    float y(float value) const { return 20.0f + height * 0.5f - value * height * 0.5f; }
    // Pointer to cycle position and value, clamped; meaningless when empty().
    float phaseAt(float px) const;
    float valueAt(float py) const;
    bool empty() const { return !(width > 0.0f) || !(height > 0.0f); }

    float width;
    float height;
    float mid;
};

// The selected LFO's waveform with its moving playhead; with the custom shape, the editor
// of its breakpoints (click to add, drag to move, right-click to delete, drag a segment's
// circle to bend it, Alt for free placement). Every edit starts from the processor's
// stored list and goes back whole through TonnixProcessor::setLfoShape. With any other
// shape a drag carries the LFO as a modulation source.
class LfoEditor : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int kTimerMs = 16;
    static constexpr float kPointReach = 9.0f;
    static constexpr float kSegmentReach = 8.0f;

    explicit LfoEditor(TonnixProcessor& processor);
    ~LfoEditor() override;

    void setLfoIndex(int lfo);
    // One tick of the timer: takes the LFO's phase for the next frame and returns the area
    // that frame must repaint: the playhead's old and new places, or everything when the
    // shape, its points or the texts changed.
    juce::Rectangle<int> advanceFrame();
    float getShownPhase() const { return shownPhase; }
    int getLfoIndex() const { return lfoIndex; }
    int getPickedPoint() const { return pickedPoint; }
    int getPickedSegment() const { return pickedSegment; }

    // The LFO's shape choice (truncated), and its value at cycle position x as drawn: the
    // engine's waveforms, a fixed picture for sample-and-hold, and for the custom shape the
    // table the engine plays now.
    int shape() const;
    float shapeValue(int shape, float x) const;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    float param(int offset) const;
    LfoPlot plot() const;
    int pointUnder(const std::vector<tx::LfoPoint>& points, juce::Point<float> position) const;
    int segmentUnder(const std::vector<tx::LfoPoint>& points, juce::Point<float> position) const;
    void pressOnCustomShape(const juce::MouseEvent& e);
    bool dragOnCustomShape(const juce::MouseEvent& e, std::vector<tx::LfoPoint>& points);

    // What the static layer (backdrop, grid, wave and points) was drawn from; the playhead
    // and the texts are drawn over it on every frame.
    struct Layer
    {
        juce::Image image;
        float scale = 0.0f;
        int width = 0;
        int height = 0;
        int shape = -1;
        std::vector<tx::LfoPoint> points;
        std::array<float, tx::kLfoTableSize> table {};
        int pickedPoint = -1;
        int pickedSegment = -1;

        bool operator==(const Layer& other) const;
    };

    Layer layerKey(float scale, int shapeIndex) const;
    void paintLayer(const Layer& key);
    void paintGrid(juce::Graphics& g, const LfoPlot& p) const;
    void paintWave(juce::Graphics& g, const LfoPlot& p, const Layer& key) const;
    void paintPoints(juce::Graphics& g, const LfoPlot& p, const std::vector<tx::LfoPoint>& points) const;
    void paintPlayhead(juce::Graphics& g, const LfoPlot& p, int shapeIndex) const;
    void paintTexts(juce::Graphics& g, int shapeIndex) const;
    juce::String headerText() const;
    juce::Rectangle<int> playheadArea(float phase) const;

    TonnixProcessor& processor;
    int lfoIndex = 0;
    int pickedPoint = -1;
    int pickedSegment = -1;
    float lastDragY = 0.0f;
    Layer layer;
    // The phase the playhead is drawn at, taken once per tick so that what a frame repaints
    // and where it draws agree.
    float shownPhase = 0.0f;
    juce::String shownText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoEditor)
};
} // namespace ui
