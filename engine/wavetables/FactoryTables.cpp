/*
 * Builds the factory wavetables, four from harmonic spectra and one from drawn samples. The
 * spectral builders start from a zeroed spectrum, fill in one complex coefficient per harmonic and
 * pass the list to Wavetable::fromSpectra, so the order of the list is the order of the frames.
 * The sync sweep computes its waveform in time and goes through Wavetable::fromFrames instead. The
 * builders share no mutable state and can run in any order.
 */
#include "engine/wavetables/FactoryTables.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
using Complex = std::complex<double>;
// As the real part of c * e^(ix), a coefficient of -i is sin(x), so real multiples of it give
// sine-phase partials.
const Complex kMinusI(0.0, -1.0);

// Index k holds harmonic k and index 0 the DC term, hence the extra element.
HarmonicSpectrum emptySpectrum() { return HarmonicSpectrum(size_t(kNumHarmonics + 1), Complex(0.0, 0.0)); }

HarmonicSpectrum sineSpectrum()
{
    auto s = emptySpectrum();
    s[1] = kMinusI;
    return s;
}

HarmonicSpectrum triangleSpectrum()
{
    auto s = emptySpectrum();
    for (int k = 1; k <= kNumHarmonics; k += 2)
    {
        // Flips the sign of every second odd harmonic: k = 1 gives +1, k = 3 gives -1, k = 5 gives
        // +1. Without this the partials would not add up to straight slopes.
        const double sign = ((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
        s[size_t(k)] = kMinusI * sign * (8.0 / (M_PI * M_PI)) / double(k * k);
    }
    return s;
}

HarmonicSpectrum sawSpectrum()
{
    auto s = emptySpectrum();
    for (int k = 1; k <= kNumHarmonics; ++k)
    {
        const double a = (2.0 / M_PI) / double(k);
        // Alternating signs make the ramp rise through zero at the start of the cycle and put the
        // jump half a cycle later.
        s[size_t(k)] = (k % 2 == 1) ? kMinusI * a : -kMinusI * a;
    }
    return s;
}

HarmonicSpectrum squareSpectrum()
{
    auto s = emptySpectrum();
    for (int k = 1; k <= kNumHarmonics; k += 2)
        s[size_t(k)] = kMinusI * (4.0 / M_PI) / double(k);
    return s;
}

// Lorentzian bump of one formant around frequency f.
double formantBump(double f, double centre, double width) { return 1.0 / (1.0 + std::pow((f - centre) / width, 2.0)); }
} // namespace

std::shared_ptr<Wavetable> buildBasicShapes()
{
    return Wavetable::fromSpectra("Basic Shapes", {sineSpectrum(), triangleSpectrum(), sawSpectrum(), squareSpectrum()});
}

std::shared_ptr<Wavetable> buildHarmonicSweep()
{
    std::vector<HarmonicSpectrum> spectra;
    for (int j = 0; j < 32; ++j)
    {
        // b grows from 1 to 1024 by a constant ratio, so the steps between frames sound even in
        // pitch.
        const double b = std::exp(std::log(1024.0) * double(j) / 31.0);
        auto s = emptySpectrum();
        // The top harmonic fades in by its fraction: b = 2.5 gives harmonics 1 and 2 in full,
        // harmonic 3 at half and none above.
        for (int k = 1; k <= kNumHarmonics; ++k)
            s[size_t(k)] = kMinusI * std::clamp(b - double(k) + 1.0, 0.0, 1.0) / double(k);
        spectra.push_back(std::move(s));
    }
    return Wavetable::fromSpectra("Harmonic Sweep", spectra);
}

std::shared_ptr<Wavetable> buildPulseWidth()
{
    std::vector<HarmonicSpectrum> spectra;
    for (int j = 0; j < 64; ++j)
    {
        const double d = 0.5 - 0.48 * double(j) / 63.0;
        auto s = emptySpectrum();
        for (int k = 1; k <= kNumHarmonics; ++k)
        {
            const double phase = M_PI * double(k) * d;
            // Series of a pulse that is high from 0 to d of the cycle, with its DC left out. At d
            // = 0.5 the even harmonics vanish; the last frame has d = 0.02.
            s[size_t(k)] = (2.0 / (M_PI * double(k))) * std::sin(phase) * std::exp(Complex(0.0, -phase));
        }
        spectra.push_back(std::move(s));
    }
    return Wavetable::fromSpectra("Pulse Width", spectra);
}

std::shared_ptr<Wavetable> buildVowels()
{
    static const double formants[5][3] = {
        {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};
    std::vector<HarmonicSpectrum> spectra;
    for (const auto& row : formants)
    {
        auto s = emptySpectrum();
        for (int k = 1; k <= kNumHarmonics; ++k)
        {
            // The formants are fixed in Hz, so the harmonics are placed as for a 110 Hz note; 730
            // Hz then falls between harmonics 6 and 7.
            const double f = 110.0 * double(k);
            const double a = (formantBump(f, row[0], 90.0) + 0.5 * formantBump(f, row[1], 110.0)
                              + 0.3 * formantBump(f, row[2], 160.0))
                             / std::sqrt(double(k));
            s[size_t(k)] = kMinusI * a;
        }
        spectra.push_back(std::move(s));
    }
    return Wavetable::fromSpectra("Vowels", spectra);
}

std::shared_ptr<Wavetable> buildSyncSweep()
{
    // Frames long enough that the restarted saw keeps all 1024 harmonics.
    constexpr int kLength = 32768;
    std::vector<std::vector<float>> frames;
    for (int j = 0; j < 64; ++j)
    {
        // r runs from 1 to 8 saw cycles per frame. A fractional r cuts the last cycle short at the
        // frame's end, which is the jump heard as sync.
        const double r = 1.0 + 7.0 * double(j) / 63.0;
        std::vector<float> frame(static_cast<size_t>(kLength));
        for (int n = 0; n < kLength; ++n)
        {
            const double p = double(n) * r / double(kLength);
            frame[size_t(n)] = float(2.0 * (p - std::floor(p)) - 1.0);
        }
        frames.push_back(std::move(frame));
    }
    return Wavetable::fromFrames("Sync Sweep", frames);
}
} // namespace tx
