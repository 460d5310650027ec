#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>

// Measuring helpers for the editor kit's tests: what a drawing put into an image, and what
// an editor action did to the host parameters.
namespace kitprobe
{
// The pixel at the point nearest to (x, y), transparent outside the image.
inline juce::Colour pixelAt(const juce::Image& image, float x, float y)
{
    const int px = int(std::floor(x)), py = int(std::floor(y));
    if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
        return juce::Colours::transparentBlack;
    return image.getPixelAt(px, py);
}

// The point at an angle (clockwise from twelve o'clock) and a distance from a centre.
inline juce::Point<float> polar(float cx, float cy, float angle, float distance)
{
    return { cx + distance * std::sin(angle), cy - distance * std::cos(angle) };
}

inline float brightness(juce::Colour c) { return c.getFloatAlpha() * c.getBrightness(); }

// Strongly magenta: red and blue well above green.
inline bool isMagenta(juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() > 150 && c.getBlue() > 120 && c.getGreen() < 110;
}

// Strongly cyan-to-violet: blue high, red below blue.
inline bool isCyanish(juce::Colour c)
{
    return c.getAlpha() > 100 && c.getBlue() > 160 && c.getRed() < c.getBlue();
}

// Host-side view of the parameters: gestures and value notifications per parameter index.
class HostRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }
    ~HostRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    std::map<int, int> begins, ends, changes;
    int openGestures = 0;   // begins minus ends over all parameters

    int totalChanges() const
    {
        int n = 0;
        for (const auto& [index, count] : changes)
            n += count;
        return n;
    }

private:
    void parameterValueChanged(int index, float) override { ++changes[index]; }
    void parameterGestureChanged(int index, bool starting) override
    {
        ++(starting ? begins : ends)[index];
        openGestures += starting ? 1 : -1;
    }

    juce::AudioProcessor& processor;
};

// A mouse event on a component, as the framework would deliver it.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                                   juce::ModifierKeys mods, bool dragged, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now,
                            clicks, dragged);
}

// A drag event at a point, pressed at that same point, with no button or key held.
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p) { return mouseEvent(c, p, p, {}, true); }
} // namespace kitprobe
