#pragma once

#include <juce_core/juce_core.h>

// A folder below the temporary directory, not yet created. Test processes run in parallel:
// each picks a name no other can pick.
inline juce::File uniqueTempFolder(const juce::String& prefix)
{
    const auto suffix = juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(prefix + suffix, "", false);
}
