#pragma once

#include <juce_core/juce_core.h>

// Limits for documents that come from outside the program (preset files, "library.json",
// host state). The framework's JSON parser recurses once per nesting level without a
// limit, so a hostile document could overflow the stack; such texts are refused first.
namespace tx
{
constexpr int kMaxJsonDepth = 64;
// Far above any document this program writes (three full user tables in base 64 stay
// below 9 MB), far below what would hurt to read.
constexpr juce::int64 kMaxDocumentBytes = 32 * 1024 * 1024;

// True when no array or object in the text nests deeper than maxDepth (brackets inside
// strings do not count). Does not check that the text is JSON.
bool jsonDepthWithin(const juce::String& text, int maxDepth = kMaxJsonDepth);

// Parses text as JSON when it is not absurdly deep or long; an empty var otherwise.
juce::var parseUntrustedJson(const juce::String& text);

// Reads a whole file as text when it exists and is no larger than kMaxDocumentBytes.
bool readDocumentFile(const juce::File& file, juce::String& text);
} // namespace tx
