#include "processor/presets/JsonGuard.h"

namespace tx
{
bool jsonDepthWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::var parseUntrustedJson(const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(kMaxDocumentBytes) || !jsonDepthWithin(text))
        return {};

    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}

bool readDocumentFile(const juce::File& file, juce::String& text)
{
    if (!file.existsAsFile() || file.getSize() > kMaxDocumentBytes)
        return false;

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return false;

    text = in.readEntireStreamAsString();
    return true;
}
} // namespace tx
