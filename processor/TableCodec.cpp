/*
 * Converts a user table to base 64 text and back. The caller takes a scale from tablePeak, passes
 * it to encodeTableData and stores it beside the text, since decodeTableData needs the same scale
 * to restore the levels. Both directions use frames of kFrameSize samples, two bytes each, low
 * byte first.
 */
#include "processor/TableCodec.h"

#include "params/Limits.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kFrameBytes = tx::kFrameSize * 2;

std::int16_t quantise(float x, float scale)
{
    if (!std::isfinite(x))
        return 0;
    // With x = 0.5 and scale = 2 this gives 8191.75, rounded to 8192, which decodes to about
    // 0.50002.
    const float q = std::round(x / scale * 32767.0f);
    return std::int16_t(std::clamp(q, -32767.0f, 32767.0f));
}
} // namespace

float tablePeak(const tx::UserTable& table)
{
    // The small floor keeps a silent table from giving a scale of zero, by which quantise would
    // divide.
    float peak = 0.000001f;
    for (const std::vector<float>& frame : table.frames)
        for (float x : frame)
            if (std::isfinite(x))
                peak = std::max(peak, std::abs(x));
    return peak;
}

juce::String encodeTableData(const tx::UserTable& table, float scale)
{
    // Written as a negated comparison so that NaN is caught as well.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    juce::MemoryBlock bytes(table.frames.size() * size_t(kFrameBytes), true);
    auto* out = static_cast<juce::uint8*>(bytes.getData());
    for (const std::vector<float>& frame : table.frames)
    {
        for (int s = 0; s < tx::kFrameSize; ++s)
        {
            // Short frames are padded with zeros and long ones cut, so the output fills the buffer
            // exactly and the frames stay aligned.
            const float x = s < int(frame.size()) ? frame[size_t(s)] : 0.0f;
            const auto v = std::uint16_t(quantise(x, scale));
            *out++ = juce::uint8(v & 0xff);
            *out++ = juce::uint8(v >> 8);
        }
    }
    return juce::Base64::toBase64(bytes.getData(), bytes.getSize());
}

tx::UserTable decodeTableData(const juce::String& name, const juce::String& data, int frameCount, float scale)
{
    tx::UserTable table;
    table.name = name.toStdString();
    const int wanted = std::clamp(frameCount, 0, tx::kMaxFrames);
    if (wanted == 0 || data.isEmpty())
        return table;

    // Four characters carry three bytes; anything past the wanted frames is never decoded,
    // so a huge "data" text costs nothing.
    const int neededBytes = wanted * kFrameBytes;
    // Rounds up to whole groups of four characters: 4 bytes need 2 groups, so 8 characters.
    const int neededChars = (neededBytes + 2) / 3 * 4;
    const juce::String text = data.length() > neededChars ? data.substring(0, neededChars) : data;

    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, text))
        return table;

    const auto* bytes = static_cast<const juce::uint8*>(decoded.getData());
    const int available = int(decoded.getDataSize());
    // Stops at the last whole frame: if four are wanted but the bytes hold two and a half, two are
    // returned.
    for (int f = 0; f < wanted && (f + 1) * kFrameBytes <= available; ++f)
    {
        std::vector<float> frame(size_t(tx::kFrameSize));
        const juce::uint8* p = bytes + f * kFrameBytes;
        for (int s = 0; s < tx::kFrameSize; ++s)
        {
            const auto v = std::int16_t(std::uint16_t(p[2 * s]) | std::uint16_t(p[2 * s + 1] << 8));
            frame[size_t(s)] = float(v) / 32767.0f * scale;
        }
        table.frames.push_back(std::move(frame));
    }
    return table;
}
