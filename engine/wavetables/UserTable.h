#pragma once

#include "engine/wavetables/Wavetable.h"

#include <memory>
#include <string>
#include <vector>

namespace tx
{
// The editable form of an oscillator's own wavetable: single-cycle frames of kFrameSize
// samples, at most kMaxFrames of them. No frames means the oscillator has no user table.
struct UserTable
{
    std::string name = "User";
    std::vector<std::vector<float>> frames;

    // The playable table, or null without frames. Frames beyond kMaxFrames are left out, a
    // frame of another length is resampled to kFrameSize and non-finite samples play as 0,
    // so no stored document can make the engine build an unbounded or broken table.
    std::shared_ptr<Wavetable> toWavetable() const;
};

// Brings a table from an untrusted source (a stored document) within the invariants: at
// most kMaxFrames frames, each kFrameSize finite samples. A frame of another length is
// resampled as one cycle; an empty frame becomes silence.
void sanitiseUserTable(UserTable& table);
} // namespace tx
