#pragma once

#include "params/ParamTable.h"
#include "processor/TonnixProcessor.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A processor prepared at 48 kHz with its presets in a temporary folder of its own, for
// editor tests that paint components into images without a display.
class UiFixture : public ::testing::Test
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvane-ui-tests")
                     .getChildFile(juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory());
        processor = std::make_unique<TonnixProcessor>(folder);
        processor->setPlayConfigDetails(0, 2, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    // One block of audio with the given MIDI; returns what it rendered.
    juce::AudioBuffer<float> render(juce::MidiBuffer& midi, int numSamples = kBlock)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        buffer.clear();
        processor->processBlock(buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> render(int numSamples = kBlock)
    {
        juce::MidiBuffer midi;
        return render(midi, numSamples);
    }

    float value(const char* id) const { return processor->rawValues[size_t(paramIndex(id))]->load(); }

    void setValue(const char* id, float v)
    {
        auto* p = processor->paramObjects[size_t(paramIndex(id))];
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }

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

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder;
    std::unique_ptr<TonnixProcessor> processor;
};
