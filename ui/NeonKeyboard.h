#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace ui
{
// The on-screen keyboard: the framework's keyboard on the processor's keyboard state, with
// dark keys that light cyan (white) and magenta (black).
class NeonKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit NeonKeyboard(juce::MidiKeyboardState& state);
    ~NeonKeyboard() override;

    void drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour fillColour) override;
};
} // namespace ui
