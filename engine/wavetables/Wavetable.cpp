/*
 * Turns harmonic spectra or sampled cycles into tables that hold one band-limited copy of each
 * frame per level, so high notes can be read without aliasing. Frames are first measured as
 * spectra, and fromSpectra then rebuilds every level from them and scales the finished table once.
 * At play time mipLevelFor picks the level; its halving has to match the harmonic limit used when
 * the levels were built.
 */
#include "engine/wavetables/Wavetable.h"

#include "engine/wavetables/Fft.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
using Complex = std::complex<double>;

// One band-limited cycle of a spectrum into its row: harmonics 1..maxHarmonic only.
void buildRow(const HarmonicSpectrum& s, int maxHarmonic, std::vector<Complex>& buffer, float* row)
{
    // The buffer still holds the previous row's samples, and any bin not written below would leak
    // them into this row.
    std::fill(buffer.begin(), buffer.end(), Complex(0.0, 0.0));
    const double scale = double(kFrameSize) / 2.0;
    for (int k = 1; k <= maxHarmonic; ++k)
    {
        // Harmonic 1024 is its own mirror (2048 - 1024), so it gets one real bin of full weight
        // instead of two conjugate halves.
        if (k == kNumHarmonics)
        {
            buffer[size_t(k)] += Complex(double(kFrameSize) * s[size_t(k)].real(), 0.0);
            continue;
        }
        buffer[size_t(k)] = scale * s[size_t(k)];
        buffer[size_t(kFrameSize - k)] = scale * std::conj(s[size_t(k)]);
    }
    fftInPlace(buffer, true);
    for (int i = 0; i < kFrameSize; ++i)
        row[i] = float(buffer[size_t(i)].real());
    row[kFrameSize] = row[0];
}

// Frames keep their relative levels: one peak, taken over level 0 of every frame, scales
// the whole table.
void normalise(Wavetable& t)
{
    float peak = 0.0f;
    for (int f = 0; f < t.numFrames; ++f)
    {
        const float* row = t.row(f, 0);
        for (int i = 0; i < kFrameSize; ++i)
            peak = std::max(peak, std::abs(row[i]));
    }
    // Silence or an infinite sample leaves the table unscaled: 0 / 0 gives NaN, and dividing by
    // infinity flattens every finite sample to 0.
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return;
    for (auto& x : t.data)
        x /= peak;
}

HarmonicSpectrum spectrumOfFrame(const std::vector<float>& frame, std::vector<Complex>& buffer)
{
    HarmonicSpectrum s(size_t(kNumHarmonics + 1), Complex(0.0, 0.0));
    const size_t n = frame.size();
    if (n < 4)
        return s;
    // The transform needs a power of two; a frame of any other length is read as one cycle
    // stretched to the next power of two by linear interpolation.
    size_t len = 4;
    while (len < n)
        len <<= 1;
    buffer.assign(len, Complex(0.0, 0.0));
    if (len == n)
    {
        for (size_t i = 0; i < n; ++i)
            buffer[i] = Complex(std::isfinite(frame[i]) ? double(frame[i]) : 0.0, 0.0);
    }
    else
    {
        for (size_t i = 0; i < len; ++i)
        {
            // With n = 600 and len = 1024, the last point i = 1023 lands at p = 599.41, between
            // sample 599 and, through the modulo, sample 0.
            const double p = double(i) * double(n) / double(len);
            const size_t i0 = size_t(p);
            const double u = p - double(i0);
            const double a = std::isfinite(frame[i0]) ? frame[i0] : 0.0;
            const double b = std::isfinite(frame[(i0 + 1) % n]) ? frame[(i0 + 1) % n] : 0.0;
            buffer[i] = Complex(a + u * (b - a), 0.0);
        }
    }
    fftInPlace(buffer, false);
    const size_t half = len / 2;
    // Bin 0 is left out, which removes DC, and so is the bin at half, which has no separate mirror
    // and would come out doubled.
    for (size_t k = 1; k < half && k <= size_t(kNumHarmonics); ++k)
        s[k] = 2.0 * buffer[k] / double(len);
    return s;
}
} // namespace

std::shared_ptr<Wavetable> Wavetable::fromSpectra(std::string name, const std::vector<HarmonicSpectrum>& spectra)
{
    auto table = std::make_shared<Wavetable>();
    table->name = std::move(name);
    table->numFrames = int(spectra.size());
    table->data.assign(spectra.size() * size_t(kTableFrameStride), 0.0f);

    std::vector<Complex> buffer(static_cast<size_t>(kFrameSize));
    for (int f = 0; f < table->numFrames; ++f)
    {
        const HarmonicSpectrum& s = spectra[size_t(f)];
        // A spectrum of 5 entries has harmonics 1 to 4: levels 0 to 8 keep all four, level 9 keeps
        // two and level 10 one. An empty spectrum gives silent rows.
        const int available = std::max(0, int(s.size()) - 1);
        for (int level = 0; level < kNumLevels; ++level)
        {
            const int maxHarmonic = std::min(available, kNumHarmonics >> level);
            float* row = table->data.data() + (size_t(f) * kNumLevels + size_t(level)) * kTableRowLength;
            buildRow(s, maxHarmonic, buffer, row);
        }
    }
    normalise(*table);
    return table;
}

std::shared_ptr<Wavetable> Wavetable::fromFrames(std::string name, const std::vector<std::vector<float>>& frames)
{
    std::vector<HarmonicSpectrum> spectra;
    spectra.reserve(frames.size());
    std::vector<Complex> buffer;
    for (const auto& frame : frames)
        spectra.push_back(spectrumOfFrame(frame, buffer));
    return fromSpectra(std::move(name), spectra);
}

// For 440 Hz at 48 kHz, x is about 54.5 harmonics; the limit halves from 1024 to 32 in five steps,
// so the result is level 5.
int mipLevelFor(double increment) noexcept
{
    // NaN compares false against the floor and so reads as the floor: level 0.
    const double x = 0.5 / (increment > 1e-9 ? increment : 1e-9);
    int level = 0;
    double harmonics = double(kNumHarmonics);
    while (level < kNumLevels - 1 && x < harmonics)
    {
        ++level;
        harmonics *= 0.5;
    }
    return level;
}
} // namespace tx
