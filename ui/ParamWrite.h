#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{
// Writes one parameter from the editor as one host automation pass and one undo step:
// begin gesture, the value (in the parameter's own range, snapped to it) notifying the
// host, end gesture. Every editor write that does not go through an attachment uses this.
void setParamNotifyingHost(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, float value);

// The parameter object of a descriptor index (null for an index outside the table).
juce::RangedAudioParameter* parameterAt(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex);
// The parameter's current value in its own range (the parameter state's raw value).
float rawValueAt(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex);
} // namespace ui
