#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// The interface font: "Segoe UI" where the system has it, else the embedded Inter.
// style is juce::Font::plain or juce::Font::bold.
juce::Font makeFont(float height, int style = juce::Font::plain);

// The font for numbers and short codes (values, tags, key labels): "Consolas" where the
// system has it, else the embedded JetBrains Mono.
juce::Font makeNumberFont(float height, int style = juce::Font::plain);

// The typefaces behind the two fonts, each loaded once per process.
juce::Typeface::Ptr interfaceTypeface(bool bold);
juce::Typeface::Ptr numberTypeface(bool bold);

// Maps a font that names one of our families ("Segoe UI", "Consolas", the embedded
// families, or the framework's default sans-serif and monospace names) to our typeface of
// the matching weight; null for any other family.
juce::Typeface::Ptr typefaceForFont(const juce::Font& font);
} // namespace ui
