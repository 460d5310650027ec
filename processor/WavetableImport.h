#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Reading audio files for user wavetables. Files are untrusted: only what is needed is
// read, and headers that make no sense are refused with a reason.

// The frame size named after "<!>" in a "clm " chunk within the file's first 64 KiB, or 0.
int readClmFrameSize(const juce::File& file);

// Limits of an importable file.
constexpr double kImportSeconds = 30.0;          // at most the first 30 s are used
constexpr double kImportMinSampleRate = 1000.0;
constexpr double kImportMaxSampleRate = 768000.0;
constexpr int kImportMaxChannels = 64;

// The first kImportSeconds of the file mixed to mono, and its sample rate. False with the
// error text when the file cannot be read or its header is not valid; an empty result (a
// file without samples) is not an error here.
bool readMonoAudio(const juce::File& file, std::vector<float>& mono, double& sampleRate, juce::String& error);
