/*
 * Turns editable frames into a playable wavetable and repairs tables in place. Both routes limit
 * the number of frames and pass each one through conformFrame, so playback and a repaired table
 * follow the same rules. toWavetable works on copies and leaves the stored frames as they are.
 */
#include "engine/wavetables/UserTable.h"

#include "engine/wavetables/FrameTools.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
std::vector<float> conformFrame(const std::vector<float>& frame)
{
    std::vector<float> out;
    if (frame.size() == size_t(kFrameSize))
        out = frame;
    else if (frame.empty())
        out.assign(size_t(kFrameSize), 0.0f);
    else
    {
        // Non-finite samples must not spread through the interpolation.
        std::vector<float> clean(frame);
        for (auto& x : clean)
            if (!std::isfinite(x))
                x = 0.0f;
        // The cap of 16777216 samples keeps the length within int; a longer frame is read as its
        // first part.
        const int n = int(std::min(clean.size(), size_t(1) << 24));
        out = resampleCubic(clean.data(), n, kFrameSize);
    }
    // Needed for the full-length copy too, which skipped the screening above.
    for (auto& x : out)
        if (!std::isfinite(x))
            x = 0.0f;
    return out;
}
} // namespace

std::shared_ptr<Wavetable> UserTable::toWavetable() const
{
    if (frames.empty())
        return nullptr;
    const size_t count = std::min(frames.size(), size_t(kMaxFrames));
    std::vector<std::vector<float>> playable;
    playable.reserve(count);
    for (size_t i = 0; i < count; ++i)
        playable.push_back(conformFrame(frames[i]));
    return Wavetable::fromFrames(name, playable);
}

void sanitiseUserTable(UserTable& table)
{
    if (table.frames.size() > size_t(kMaxFrames))
        table.frames.resize(size_t(kMaxFrames));
    for (auto& frame : table.frames)
        frame = conformFrame(frame);
}
} // namespace tx
