/*
 * Cuts the leading JSON object out of raw bytes and parses it only after its size, nesting and
 * encoding have passed. findJsonObject does the scan without building anything, parseStateDocument
 * turns its range into a var, and isSoundDocument then decides by the format name whether that var
 * may be loaded.
 */
#include "processor/StateText.h"

#include "processor/presets/JsonGuard.h"
#include "processor/presets/JsonText.h"

#include <algorithm>

namespace
{
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

std::size_t findJsonObject(const char* utf8, std::size_t numBytes, std::size_t& start)
{
    start = 0;
    if (utf8 == nullptr)
        return 0;
    std::size_t i = 0;
    // A byte-order mark written by another editor is not part of the document.
    if (numBytes >= 3 && (unsigned char) utf8[0] == 0xef && (unsigned char) utf8[1] == 0xbb
        && (unsigned char) utf8[2] == 0xbf)
        i = 3;
    while (i < numBytes && isSpace(utf8[i]))
        ++i;
    if (i >= numBytes || utf8[i] != '{')
        return 0;
    start = i;

    // The size limit counts from the opening brace, so leading whitespace does not use it up.
    const std::size_t limit = std::min(numBytes, start + std::size_t(tx::kMaxDocumentBytes));
    tx::JsonNesting nesting;
    for (; i < limit; ++i)
    {
        const char c = utf8[i];
        if (c == '\0' || !nesting.take(static_cast<unsigned char>(c)))
            return 0;
        // Depth 0 means the opening brace is closed: for " {} x" start is 1, i is 2 and the length
        // is 2.
        if (nesting.depth() == 0)
            return i + 1 - start;
    }
    return 0;   // unterminated, or larger than any document this program accepts
}

juce::var parseStateDocument(const char* utf8, std::size_t numBytes)
{
    std::size_t start = 0;
    const std::size_t length = findJsonObject(utf8, numBytes, start);
    if (length == 0)
        return {};
    const char* text = utf8 + start;
    if (!juce::CharPointer_UTF8::isValidString(text, int(length)))
        return {};
    const juce::var root = tx::parseJson(juce::String::fromUTF8(text, int(length)));
    return root.isObject() ? root : juce::var();
}

bool isSoundDocument(const juce::var& root)
{
    // A void root yields an empty format, so a failed parse is refused here too.
    const juce::String format = root.getProperty("format", {}).toString();
    return format == "tonnix-state" || format == "tonnix-preset";
}
