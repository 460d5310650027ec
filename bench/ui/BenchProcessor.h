#pragma once

#include "params/ParamTable.h"
#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>

// The processor an editor benchmark edits: prepared at 48 kHz / 512, with its presets in a
// temporary folder of its own that goes when it goes.
struct BenchProcessor
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    BenchProcessor() : BenchProcessor([](const juce::File&) {}) {}

    // `fillFolder` writes into the presets folder before the processor's library reads it.
    template <typename FillFolder>
    explicit BenchProcessor(FillFolder&& fillFolder)
    {
        folder.createDirectory();
        fillFolder(folder);
        processor = std::make_unique<TonnixProcessor>(folder);
        processor->setPlayConfigDetails(0, 2, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }

    ~BenchProcessor()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    BenchProcessor(const BenchProcessor&) = delete;
    BenchProcessor& operator=(const BenchProcessor&) = delete;

    // As the host would set it, in the parameter's own range.
    void setValue(int index, float v)
    {
        auto* p = processor->paramObjects[size_t(index)];
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }
    void setValue(const char* id, float v) { setValue(paramIndex(id), v); }

    // Renders `blocks` blocks; the notes start at the top of the first one.
    void play(std::initializer_list<int> notes, int blocks, float velocity = 0.8f)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int note : notes)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, velocity), 0);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
            midi.clear();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("morvane-ui-bench")
                            .getChildFile(juce::Uuid().toString());
    std::unique_ptr<TonnixProcessor> processor;
};
