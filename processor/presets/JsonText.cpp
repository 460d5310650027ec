/*
 * Repairs surrogate escapes in the raw JSON text, then hands the result to the framework's parser.
 * The scan jumps from backslash to backslash and copies the untouched bytes between replacements
 * in blocks.
 */
#include "processor/presets/JsonText.h"

#include <cstring>
#include <string>

namespace
{
constexpr int kEscapeLength = 6;   // \uXXXX

// The code unit of the \uXXXX escape at p, or -1 when p holds none.
int escapedUnit(const char* p, const char* end)
{
    // The length test comes first, so the reads up to p[5] stay inside the text.
    if (end - p < kEscapeLength || p[0] != '\\' || p[1] != 'u')
        return -1;
    int unit = 0;
    for (int i = 2; i < kEscapeLength; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(juce::juce_wchar(p[i]));
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isSurrogate(int unit) { return unit >= 0xd800 && unit <= 0xdfff; }
bool isHighSurrogate(int unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate(int unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

void appendUtf8(std::string& out, juce::juce_wchar c)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(c);
    out.append(bytes, juce::CharPointer_UTF8::getBytesRequiredFor(c));
}
} // namespace

namespace tx
{
juce::String joinSurrogateEscapes(const juce::String& json)
{
    const char* const begin = json.toRawUTF8();
    const char* const end = begin + json.getNumBytesAsUTF8();
    std::string joined;
    const char* copied = begin;   // bytes before this are in `joined` already

    for (const char* p = begin; p < end;)
    {
        p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (p == nullptr)
            break;
        const int unit = escapedUnit(p, end);
        if (!isSurrogate(unit))
        {
            // Any other escape, an escaped backslash included, is passed over whole.
            p += std::min<std::ptrdiff_t>(2, end - p);
            continue;
        }
        joined.append(copied, size_t(p - copied));
        const int low = escapedUnit(p + kEscapeLength, end);
        if (isHighSurrogate(unit) && isLowSurrogate(low))
        {
            appendUtf8(joined, juce::juce_wchar(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
            p += 2 * kEscapeLength;
        }
        else
        {
            appendUtf8(joined, juce::juce_wchar(0xfffd));
            // Only one escape is consumed, so a high surrogate that follows can still pair with
            // its own low one.
            p += kEscapeLength;
        }
        copied = p;
    }

    // Nothing was replaced, so the input is returned as it is.
    if (copied == begin)
        return json;
    joined.append(copied, size_t(end - copied));
    return juce::String::fromUTF8(joined.data(), int(joined.size()));
}

juce::var parseJson(const juce::String& text)
{
    juce::var result;
    if (juce::JSON::parse(joinSurrogateEscapes(text), result).failed())
        return {};
    return result;
}
} // namespace tx
