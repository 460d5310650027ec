#pragma once

#include "params/Limits.h"

#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace tx
{
// One row is a band-limited cycle of kFrameSize samples plus a copy of the first, so a
// reader interpolates between s and s + 1 for every s without wrapping.
constexpr int kTableRowLength = kFrameSize + 1;
constexpr int kTableFrameStride = kNumLevels * kTableRowLength;
constexpr int kNumHarmonics = kFrameSize / 2; // entries 1..1024 of a harmonic spectrum

// Entry k is the complex amplitude of harmonic k (entry 0 is unused): -i*a adds a*sin,
// a adds a*cos; of the last entry only the real part counts.
using HarmonicSpectrum = std::vector<std::complex<double>>;

// A playable table: frame f, level L, sample s at (f * kNumLevels + L) * kTableRowLength + s.
// Level L keeps harmonics up to 1024 >> L. Built only by the two builders, held by
// shared_ptr and never changed afterwards, so any thread may read it without a lock.
struct Wavetable
{
    std::string name;
    int numFrames = 0;
    std::vector<float> data;

    static std::shared_ptr<Wavetable> fromSpectra(std::string name, const std::vector<HarmonicSpectrum>& spectra);
    static std::shared_ptr<Wavetable> fromFrames(std::string name, const std::vector<std::vector<float>>& frames);

    // Start of the kTableRowLength samples of one frame and level (both assumed in range).
    const float* row(int frame, int level) const noexcept
    {
        return data.data() + (static_cast<size_t>(frame) * kNumLevels + static_cast<size_t>(level)) * kTableRowLength;
    }
};

// The level an oscillator reads for a phase increment in cycles per sample: the richest
// level whose highest harmonic stays below half the sample rate (level 10 always keeps
// the fundamental).
int mipLevelFor(double increment) noexcept;
} // namespace tx
