#pragma once

#include "PreparedProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The prepared processor, for editor tests that paint components into images without a
// display.
class UiFixture : public PreparedProcessorFixture
{
protected:
    // Paints the component (and its children) into an ARGB image at the given pixel scale.
    static juce::Image paintToImage(juce::Component& component, float scale = 1.0f)
    {
        const int w = juce::jmax(1, juce::roundToInt(float(component.getWidth()) * scale));
        const int h = juce::jmax(1, juce::roundToInt(float(component.getHeight()) * scale));
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        component.paintEntireComponent(g, false);
        return image;
    }
};
