#pragma once

#include "TempFolder.h"
#include "processor/TonnixProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// A processor whose user presets live in a temporary folder, never the user's own.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = uniqueTempFolder("morvane_presets_processor_");
        ASSERT_TRUE(folder.createDirectory().wasOk());
        processor = std::make_unique<TonnixProcessor>(folder);
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    void prepare(double rate, int block)
    {
        processor->setRateAndBufferSizeDetails(rate, block);
        processor->prepareToPlay(rate, block);
        buffer.setSize(2, block);
        blockSize = block;
    }

    // One block; the MIDI buffer holds what the block received and emitted.
    void processBlock()
    {
        midi.clear();
        buffer.clear();
        processor->processBlock(buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    std::unique_ptr<TonnixProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockSize = 512;
};
