/*
 * Screens JSON text by byte length and nesting depth before the recursive parser sees it, and
 * reads files under the same size limit.
 */
#include "processor/presets/JsonGuard.h"

#include "processor/presets/JsonText.h"

namespace tx
{
bool JsonNesting::take(juce::juce_wchar c, int maxDepth)
{
    if (inString)
    {
        // The character after a backslash is consumed unseen, so the quote in \" does not end the
        // string.
        if (escaped)
            escaped = false;
        else if (c == '\\')
            escaped = true;
        else if (c == '"')
            inString = false;
        return true;
    }

    // With maxDepth 64 the 64th open bracket passes and the 65th returns false.
    if (c == '"')
        inString = true;
    else if (c == '[' || c == '{')
        return ++level <= maxDepth;
    else if ((c == ']' || c == '}') && level > 0)
        --level;
    return true;
}

bool jsonDepthWithin(const juce::String& text, int maxDepth)
{
    JsonNesting nesting;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (!nesting.take(*p, maxDepth))
            return false;
    return true;
}

juce::var parseUntrustedJson(const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(kMaxDocumentBytes) || !jsonDepthWithin(text))
        return {};

    return parseJson(text);
}

bool readDocumentFile(const juce::File& file, juce::String& text)
{
    // Each false return leaves text as the caller passed it.
    if (!file.existsAsFile() || file.getSize() > kMaxDocumentBytes)
        return false;

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return false;

    text = in.readEntireStreamAsString();
    return true;
}
} // namespace tx
