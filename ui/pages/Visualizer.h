#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>
#include <vector>

namespace ui
{
// The animated strip under the pages: a neon landscape whose sun grows with the level, a
// spectrum on the horizon, the oscilloscope trace with sparks, level meters and readouts.
// It is the only reader of the processor's scope ring; analysis runs in the timer, drawing
// in paint.
class Visualizer : public juce::Component, private juce::Timer
{
public:
    static constexpr int kHistorySize = 4096;
    static constexpr int kNumBands = 56;
    static constexpr int kMaxParticles = 400;
    static constexpr int kTraceLength = 600;
    static constexpr int kFftSize = 2048;

    struct Particle
    {
        float x, y, vx, vy, life, size;
        juce::Colour colour;
    };

    explicit Visualizer(TonnixProcessor& processor);
    ~Visualizer() override;

    void paint(juce::Graphics& g) override;

    // One frame of analysis (what the timer runs before its repaint).
    void analyse();

    const float* getHistory() const { return history; }
    const float* getBands() const { return bands; }
    const juce::Path& getScopePath() const { return scopePath; }
    const std::vector<Particle>& getParticles() const { return particles; }
    float getPeak(int channel) const { return peaks[channel]; }
    float getLevel() const { return level; }
    // Start of the 600 history samples the trace shows.
    int getTriggerIndex() const { return triggerIndex; }

private:
    void timerCallback() override;

    void drainScope();
    void followLevel();
    void buildTrace(float width, float height);
    void analyseSpectrum();
    void spawnAndMoveParticles(float width, float height);

    void paintLandscape(juce::Graphics& g, float w, float h, float horizon);
    void paintPerspectiveGrid(juce::Graphics& g, float w, float h, float horizon) const;
    void refreshLandscapeCache(juce::Graphics& g, float w, float h, float horizon);
    void paintSpectrum(juce::Graphics& g, float w, float horizon) const;
    void paintTrace(juce::Graphics& g, float w, float horizon) const;
    void paintParticles(juce::Graphics& g) const;
    void paintMeters(juce::Graphics& g, float w, float h) const;
    void paintReadouts(juce::Graphics& g, float w, float h) const;

    TonnixProcessor& processor;
    float history[kHistorySize] = {};
    float bands[kNumBands] = {};
    juce::Path scopePath;
    std::vector<Particle> particles;
    juce::Random random;
    float peaks[2] = {};
    float level = 0.0f;
    double phase = 0.0;

    // The sky, ground and perspective grid never move: drawn once per size and pixel scale
    // (grid on its own layer, as it lies over the sun and the moving floor lines).
    juce::Image skyAndGround;
    juce::Image grid;
    int gridTop = 0;
    float cachedScale = 0.0f;
    juce::Rectangle<int> cachedBounds;

    int triggerIndex = 0;
    std::vector<float> readBuffer = std::vector<float>(size_t(tx::kScopeReadMax), 0.0f);
    std::vector<std::complex<double>> spectrum = std::vector<std::complex<double>>(size_t(kFftSize));

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Visualizer)
};
} // namespace ui
