#pragma once

#include "params/ParamSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The 331 host parameters, one per descriptor of the parameter table, flat and in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// One descriptor as its host parameter (version hint 1).
std::unique_ptr<juce::RangedAudioParameter> makeHostParameter(const ParamSpec& spec);
