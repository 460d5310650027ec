#pragma once

#include "engine/wavetables/UserTable.h"

#include <juce_core/juce_core.h>

// The text form of a user table in the state document: the frames as 16-bit samples
// relative to the table's peak ("scale"), in base 64.

// The largest absolute sample over all frames, but at least 0.000001.
float tablePeak(const tx::UserTable& table);

// Every frame's kFrameSize samples as signed 16-bit little-endian values of
// round(x / scale * 32767), limited to +-32767, in standard base 64.
juce::String encodeTableData(const tx::UserTable& table, float scale);

// Up to frameCount (at most kMaxFrames) whole frames from the text, each sample the 16-bit
// value / 32767 * scale. Text that is not base 64 gives the named table without frames; a
// trailing partial frame is ignored. Only the part of the text the frames need is decoded.
tx::UserTable decodeTableData(const juce::String& name, const juce::String& data, int frameCount, float scale);
