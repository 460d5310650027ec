#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What the host hears of the editor's writes, in the order it hears them: value changes and
// change gestures by parameter index (kitprobe::HostRecorder counts them per parameter).
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changes.push_back(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { begins.push_back(index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ends.push_back(index); }

    juce::AudioProcessor& processor;
    std::vector<int> changes;
    std::vector<int> begins;
    std::vector<int> ends;
};
