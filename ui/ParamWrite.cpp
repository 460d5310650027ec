/*
 * Goes from a descriptor index to the table's id and from there to the parameter state. An index
 * outside the table is harmless: lookups return null or zero, and a write does nothing.
 */
#include "ui/ParamWrite.h"

#include "params/ParamTable.h"

namespace ui
{
juce::RangedAudioParameter* parameterAt(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex)
{
    const auto& specs = paramSpecs();
    if (descriptorIndex < 0 || descriptorIndex >= int(specs.size()))
        return nullptr;
    return parameters.getParameter(juce::String(specs[size_t(descriptorIndex)].id));
}

float rawValueAt(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex)
{
    const auto& specs = paramSpecs();
    if (descriptorIndex < 0 || descriptorIndex >= int(specs.size()))
        return 0.0f;
    if (auto* raw = parameters.getRawParameterValue(juce::String(specs[size_t(descriptorIndex)].id)))
        return raw->load();
    // An unknown id reads as zero too, so callers cannot tell it from a real zero.
    return 0.0f;
}

void setParamNotifyingHost(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, float value)
{
    auto* parameter = parameterAt(parameters, descriptorIndex);
    // Leaving before the gesture starts keeps each begin paired with an end.
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    // convertTo0to1 snaps to the parameter's legal range first.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}
} // namespace ui
