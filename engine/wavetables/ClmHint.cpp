/*
 * Finds the wavetable frame size that a "clm " chunk carries as text. The scan walks the bytes,
 * cuts a short piece of text out after each chunk tag and hands what follows "<!>" to the integer
 * parser. A tag without that marker does not end the search.
 */
#include "engine/wavetables/ClmHint.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace tx
{
namespace
{
// Reads an integer the way C does: leading white space, an optional sign, then digits;
// no digits give 0. Saturates instead of overflowing.
int parseLeadingInt(const std::string& text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        // Stopping one past INT_MAX keeps the product inside long long for a digit run of
        // unlimited length, yet still lets -2147483648 through.
        value = std::min<long long>(value * 10 + (text[pos] - '0'), (long long)INT_MAX + 1);
        ++pos;
    }
    if (negative)
        return int(std::max<long long>(-value, INT_MIN));
    return int(std::min<long long>(value, INT_MAX));
}
} // namespace

int clmFrameSizeFromBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (bytes == nullptr)
        return 0;
    count = std::min(count, kClmScanBytes);
    // Starts past the 12-byte RIFF header; the upper bound leaves at least one text byte after the
    // tag and size.
    for (std::size_t i = 12; i + 16 < count; ++i)
    {
        if (std::memcmp(bytes + i, "clm ", 4) != 0)
            continue;
        const std::size_t begin = i + 8;
        const std::size_t end = std::min(begin + 32, count);
        std::string text(reinterpret_cast<const char*>(bytes + begin), end - begin);
        text = text.substr(0, text.find('\0'));
        const size_t marker = text.find("<!>");
        if (marker != std::string::npos)
            return parseLeadingInt(text, marker + 3);
    }
    return 0;
}
} // namespace tx
