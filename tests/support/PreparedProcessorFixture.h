#pragma once

#include "processor/TonnixProcessor.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <initializer_list>
#include <memory>

// A processor prepared at 48 kHz with its presets in a temporary folder of its own.
class PreparedProcessorFixture : public ::testing::Test
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvane-tests")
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

    // A fresh processor in a fresh folder.
    void restart()
    {
        TearDown();
        SetUp();
    }

    // One block; the buffer is filled with garbage first to show the render overwrites it.
    juce::AudioBuffer<float> render(int numSamples, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample(ch, i, 0.25f);
        processor->processBlock(buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> render(int numSamples = kBlock)
    {
        juce::MidiBuffer midi;
        return render(numSamples, midi);
    }

    // One block with the notes starting at its top.
    juce::AudioBuffer<float> playNotes(std::initializer_list<int> notes, float velocity = 0.8f)
    {
        juce::MidiBuffer midi;
        for (int n : notes)
            midi.addEvent(juce::MidiMessage::noteOn(1, n, velocity), 0);
        return render(kBlock, midi);
    }

    static void addBytes(juce::MidiBuffer& midi, int position, juce::uint8 a, juce::uint8 b, juce::uint8 c)
    {
        const juce::uint8 bytes[3] = {a, b, c};
        midi.addEvent(bytes, 3, position);
    }

    // Parameters by table index or by id, in their own ranges; set as the host would.
    float raw(int index) const { return processor->rawValues[size_t(index)]->load(); }
    void setRaw(int index, float v)
    {
        auto* p = processor->paramObjects[size_t(index)];
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }
    float value(const char* id) const { return raw(paramIndex(id)); }
    void setValue(const char* id, float v) { setRaw(paramIndex(id), v); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder;
    std::unique_ptr<TonnixProcessor> processor;
};
