#pragma once

#include "engine/wavetables/UserTable.h"

#include <string>
#include <vector>

namespace tx
{
// Tables from decoded mono audio. Each returns a table with no frames when nothing usable
// can be made: too few samples, a frame size below 2, an invalid sample rate, or audio that
// is silent (or constant) once its DC is removed. Non-finite samples count as 0. At most
// kMaxFrames frames are made.

// Chooses the method: the frame-size hint (0 for none; a hint of 1 is refused), whole
// 2048-sample frames, pitch tracking for longer audio, else one resampled cycle.
UserTable userTableFromAudio(std::string name, const std::vector<float>& samples, double sampleRate, int frameSizeHint);

// Consecutive frames of frameSize samples, each resampled to kFrameSize.
UserTable userTableFromFrames(std::string name, const std::vector<float>& samples, int frameSize);

// numFrames single cycles found by pitch tracking across the audio.
UserTable userTableFromSample(std::string name, const std::vector<float>& samples, double sampleRate, int numFrames);

// All samples as one cycle.
UserTable userTableFromCycle(std::string name, const std::vector<float>& samples);
} // namespace tx
