#pragma once

#include "params/Limits.h"

#include <juce_core/juce_core.h>

// The description of the current sound: what the preset bar shows and the macro labels.
struct PresetInfo
{
    juce::String name = "Init";
    juce::String genre;
    juce::String category;
    juce::StringArray macroNames = emptyMacroNames();

    void swap(PresetInfo& other) noexcept
    {
        name.swapWith(other.name);
        genre.swapWith(other.genre);
        category.swapWith(other.category);
        macroNames.swapWith(other.macroNames);
    }

    static juce::StringArray emptyMacroNames()
    {
        juce::StringArray names;
        for (int i = 0; i < tx::kNumMacros; ++i)
            names.add({});
        return names;
    }
};
