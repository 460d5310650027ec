#pragma once

// The audition phrases: short note patterns suited to a preset's category, played through
// the instrument by the preset browser and used for the offline render of Generate.
// Plain C++ so that offline tools can render the same phrases without the framework.

#include <cstdint>
#include <string>
#include <vector>

namespace tx
{
// One note of a phrase, times in seconds from the phrase's beginning.
struct PreviewNote
{
    int note = 60;
    double start = 0.0;
    double length = 0.0;
};

// One timed event of the audition queue, time in samples from the phrase's beginning.
struct PreviewEvent
{
    std::int64_t time = 0;
    int note = 0;
    bool on = false;
};
} // namespace tx

// The phrase for a category, compared exactly; anything unknown gets the melodic phrase.
inline std::vector<tx::PreviewNote> previewPhrase(const std::string& category)
{
    if (category == "Bass")
        return {{36, 0.0, 0.45}, {36, 0.5, 0.2}, {41, 0.75, 0.45}, {43, 1.25, 0.7}};
    if (category == "FX")
        return {{60, 0.0, 3.0}};
    if (category == "Pad" || category == "Chord" || category == "Stab" || category == "Keys")
        return {{60, 0.0, 1.6}, {64, 0.0, 1.6}, {67, 0.0, 1.6}, {71, 0.0, 1.6}};
    if (category == "Arp")
        return {{60, 0.0, 1.8}, {63, 0.0, 1.8}, {67, 0.0, 1.8}};
    return {{60, 0.0, 0.22}, {63, 0.25, 0.22}, {67, 0.5, 0.22}, {72, 0.75, 0.45}, {67, 1.25, 0.22}, {63, 1.5, 0.6}};
}

// The same for the framework's text type (or anything else with toStdString), without
// this header depending on the framework.
template <typename Text>
auto previewPhrase(const Text& category) -> decltype(category.toStdString(), std::vector<tx::PreviewNote>{})
{
    return previewPhrase(category.toStdString());
}

// The phrase as note-on and note-off events at the sample rate (48000 when it is not
// above 0), sorted by time with note-offs before note-ons at equal times.
std::vector<tx::PreviewEvent> previewEvents(const std::string& category, double sampleRate);
