/*
 * Translates each parameter descriptor into the matching host parameter type and adds them to the
 * layout in table order. The descriptor supplies id, name, range and default, so a change in the
 * table carries through to the host.
 */
#include "processor/ParameterLayout.h"

#include "params/ParamSpec.h"
#include "params/ParamTable.h"

namespace
{
// No step interval is given, so the range stays continuous.
juce::NormalisableRange<float> floatRange(const ParamSpec& spec)
{
    juce::NormalisableRange<float> range(spec.min, spec.max);
    // The same exponent the descriptor uses, so host, knobs and modulation agree on 0.5.
    range.skew = spec.skewExponent();
    return range;
}
} // namespace

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter(const ParamSpec& spec)
{
    const juce::ParameterID id(spec.id, 1);
    const juce::String name(spec.name);
    switch (spec.kind)
    {
    case ParamKind::Float:
        return std::make_unique<juce::AudioParameterFloat>(
            id, name, floatRange(spec), spec.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel(juce::String(spec.unit)));
    case ParamKind::Int:
        return std::make_unique<juce::AudioParameterInt>(id, name, int(spec.min), int(spec.max),
                                                         int(spec.defaultValue));
    case ParamKind::Bool:
        // The default is stored as a float, so 0.5 is the dividing line between off and on.
        return std::make_unique<juce::AudioParameterBool>(id, name, spec.defaultValue > 0.5f);
    case ParamKind::Choice:
        break;
    }
    juce::StringArray labels;
    for (const ParamSpec::Choice& choice : spec.choices)
        labels.add(juce::String(choice.label));
    // The default is a position in the list, so the labels must keep the order of the descriptor's
    // choices.
    return std::make_unique<juce::AudioParameterChoice>(id, name, labels, int(spec.defaultValue));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const ParamSpec& spec : paramSpecs())
        layout.add(makeHostParameter(spec));
    return layout;
}
