#pragma once

#include <juce_core/juce_core.h>

namespace tx
{
struct GeneratedPreset;
}

// The preset document of a generated sound with its levelled master: "tonnix-preset"
// version 2, author "Generated", the record's params in list order with "master"
// replaced in place (or appended), no "extra"; the framework writer's multi-line form.
juce::String generatedPresetDocument(const tx::GeneratedPreset& record, float master);
