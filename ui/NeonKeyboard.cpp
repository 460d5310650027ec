/*
 * Replaces the drawing of the framework's on-screen keyboard with dark, glowing keys, while notes,
 * mouse handling and layout stay with the base class. The constructor sets the colours the base
 * class uses, and the two draw methods paint one key per call from its area and state. Both build
 * a key in layers, from body to light to outline, so the order of the calls matters.
 */
#include "ui/NeonKeyboard.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>

namespace ui
{
NeonKeyboard::NeonKeyboard(juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent(state, juce::KeyboardComponentBase::horizontalKeyboard)
{
    setColour(whiteNoteColourId, Palette::background);
    // Fully transparent, so the base class adds no visible separator lines or shadow around the
    // custom keys.
    setColour(keySeparatorLineColourId, juce::Colour(0x00000000));
    setColour(shadowColourId, juce::Colour(0x00000000));
    setColour(textLabelColourId, Palette::dim);
}

// The framework's keyboard forgets the notes it holds when it is destroyed: releasing them
// here keeps a key pressed while the window closes from sounding on for good.
NeonKeyboard::~NeonKeyboard() { clearKeyMappings(); }

void NeonKeyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                 juce::Colour, juce::Colour)
{
    // One pixel off each side leaves a gap of two between neighbouring keys. The max calls keep
    // very small areas from giving negative sizes.
    const juce::Rectangle<float> key(area.getX() + 1.0f, area.getY(), std::max(area.getWidth() - 2.0f, 0.0f),
                                     std::max(area.getHeight() - 1.0f, 0.0f));
    g.setGradientFill({juce::Colour(0xff151a2e), 0.0f, key.getY(), juce::Colour(0xff0a0d18), 0.0f, key.getBottom(), false});
    g.fillRoundedRectangle(key, 3.0f);
    if (isDown || isOver)
    {
        // The light starts at the bottom edge and fades to nothing at the top; a pressed key is
        // stronger than a hovered one.
        g.setGradientFill({Palette::cyan.withAlpha(isDown ? 0.65f : 0.15f), 0.0f, key.getBottom(),
                           Palette::cyan.withAlpha(0.0f), 0.0f, key.getY(), false});
        g.fillRoundedRectangle(key, 3.0f);
        if (isDown)
        {
            // Only a pressed key gets this solid bar, which tells it from hover.
            g.setColour(Palette::cyan);
            g.fillRect(key.getX() + 2.0f, key.getBottom() - 3.0f, key.getWidth() - 4.0f, 2.0f);
        }
    }
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0f)));
    g.drawRoundedRectangle(key, 3.0f, 1.0f);
    // Only the C keys are labelled: note 60 gives "C4" and note 0 gives "C-1". The label box ends
    // 5 pixels above the key's bottom, clear of the bar.
    if (note % 12 == 0)
    {
        g.setColour(Palette::dim);
        g.setFont(makeNumberFont(9.0f));
        g.drawText("C" + juce::String(note / 12 - 1),
                   juce::Rectangle<float>(key.getX(), key.getY(), key.getWidth(), std::max(key.getHeight() - 5.0f, 0.0f)),
                   juce::Justification::centredBottom, true);
    }
}

void NeonKeyboard::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                 juce::Colour)
{
    const juce::Rectangle<float> key(area.getX() + 1.0f, area.getY(), std::max(area.getWidth() - 2.0f, 0.0f),
                                     std::max(area.getHeight(), 0.0f));
    g.setColour(juce::Colour(0xff020308));
    g.fillRoundedRectangle(key, 2.5f);

    // A key 100 high gets a sheen of 98 - 20 = 78. Its gradient is already transparent at 60, so
    // the lower edge does not show. The outer max keeps a tiny key from giving a negative height.
    const float sheenHeight = std::max(std::max(key.getHeight() - 2.0f, 0.0f) - 0.2f * key.getHeight(), 0.0f);
    g.setGradientFill({juce::Colours::white.withAlpha(juce::uint8(0x1a)), 0.0f, key.getY(),
                       juce::Colours::white.withAlpha(juce::uint8(0)), 0.0f, key.getY() + 0.6f * key.getHeight(), false});
    g.fillRoundedRectangle(key.getX() + 2.0f, key.getY() + 1.0f, std::max(key.getWidth() - 4.0f, 0.0f), sheenHeight, 2.0f);

    if (isDown || isOver)
    {
        // Painted over the sheen, so the light tints the whole key.
        g.setColour(Palette::magenta.withAlpha(isDown ? 0.75f : 0.25f));
        g.fillRoundedRectangle(key, 2.5f);
    }
    g.setColour(Palette::magenta.withAlpha(isDown ? 0.9f : 0.15f));
    g.drawRoundedRectangle(key, 2.5f, 1.0f);
}
} // namespace ui
