#pragma once

#include "engine/wavetables/UserTable.h"

#include <vector>

namespace tx
{
// The editing tools of user tables. They run on the calling thread (message thread or the
// host's state thread), never on the audio thread.

// n samples read as one period, resampled to outLength by Catmull-Rom interpolation.
// n < 1 gives outLength zeros.
std::vector<float> resampleCubic(const float* samples, int n, int outLength);

std::vector<float> removeDc(std::vector<float> frame);

// Removes each frame's DC, then scales the whole table so its loudest sample is +-1 (frames
// keep their relative levels). Non-finite samples become 0 first.
void normaliseUserTable(UserTable& table);

// A kFrameSize-sample frame in sine phase; entry h - 1 is the amplitude of harmonic h (up to 1023).
std::vector<float> frameFromHarmonics(const std::vector<float>& harmonics);

// The magnitudes of harmonics 1..count of a frame (entries beyond harmonic 1023 are 0).
// count is capped at kFrameSize / 2.
std::vector<float> harmonicsOfFrame(const std::vector<float>& frame, int count);

// Replaces the frames by frameCount (2..kMaxFrames) frames morphing the spectrum of the first
// frame into that of the last, then normalises.
void morphFill(UserTable& table, int frameCount);

// Circular 1-2-1 smoothing; 1 + int(6 * amount) passes.
void smoothFrame(std::vector<float>& frame, float amount);
} // namespace tx
