#pragma once

#include <juce_core/juce_core.h>

// Every JSON text this program reads goes through here instead of juce::JSON::parse.
//
// The framework's writer escapes a character beyond U+FFFF as a UTF-16 surrogate pair
// ("\ud83c\udfb9"), as the JSON standard asks, but its parser of this version turns each
// escape into a character of its own, so such a name would come back as two broken
// halves. The pairs are joined before parsing; what the writer puts out stays standard
// JSON and needs no change.
namespace tx
{
// The text with every escaped surrogate pair replaced by the character it encodes (as
// UTF-8), and every unpaired surrogate escape by U+FFFD; all other bytes stay as they are.
juce::String joinSurrogateEscapes(const juce::String& json);

// The parsed value, or a void var when the text is not JSON.
juce::var parseJson(const juce::String& text);
} // namespace tx
