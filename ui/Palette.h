#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// The editor's ten colours. Every view takes its colours from here (or derives them with
// an alpha), so the whole window stays in one style.
struct Palette
{
    static inline const juce::Colour background { 0xff05060b };
    static inline const juce::Colour text { 0xffd6dcff };
    static inline const juce::Colour magenta { 0xffff2bd6 };
    static inline const juce::Colour violet { 0xff8a5cff };
    static inline const juce::Colour cyan { 0xff1ff4ff };
    static inline const juce::Colour panel { 0xff111528 };
    static inline const juce::Colour lime { 0xff9dff5c };
    static inline const juce::Colour panelDeep { 0xff0b0e1a };
    static inline const juce::Colour track { 0xff1c2238 };
    static inline const juce::Colour dim { 0xff626a8c };
};

// The colour of a modulation source wherever it is shown (knob rings and tags, menu items,
// chips, the drag cable): envelopes lime, LFOs magenta, macros violet, the rest amber.
juce::Colour sourceColour(int source);
} // namespace ui
