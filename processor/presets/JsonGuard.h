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

// Follows how deeply a JSON text nests, one character at a time: brackets inside strings
// do not count, and a closing bracket at the top level is passed over. Does not check that
// the text is JSON.
class JsonNesting
{
public:
    // Takes the next character; false when it opens a level deeper than maxDepth.
    bool take(juce::juce_wchar c, int maxDepth = kMaxJsonDepth);
    int depth() const { return level; }

private:
    int level = 0;
    bool inString = false;
    bool escaped = false;
};

// True when no array or object in the text nests deeper than maxDepth.
bool jsonDepthWithin(const juce::String& text, int maxDepth = kMaxJsonDepth);

// Parses text as JSON when it is not absurdly deep or long; an empty var otherwise.
juce::var parseUntrustedJson(const juce::String& text);

// Reads a whole file as text when it exists and is no larger than kMaxDocumentBytes.
bool readDocumentFile(const juce::File& file, juce::String& text);
} // namespace tx
