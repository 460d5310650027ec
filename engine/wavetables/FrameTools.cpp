/*
 * Edits single-cycle frames, in time for resampling, levelling and smoothing, and as spectra for
 * harmonic editing and morphing. The spectral tools go through spectrumOf and frameOfSpectrum,
 * which wrap the shared FFT and fix the length at kFrameSize. Levels rest on its scaling, where
 * the inverse divides by the length. Morphing ends with a normalisation, while the other frame
 * tools leave the level to the caller.
 */
#include "engine/wavetables/FrameTools.h"

#include "engine/wavetables/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tx
{
namespace
{
using Complex = std::complex<double>;

// A shorter frame is padded with zeros and a longer one cut, not resampled. Non-finite samples
// count as 0, since one of them would spoil all the bins.
std::vector<Complex> spectrumOf(const std::vector<float>& frame)
{
    std::vector<Complex> bins(size_t(kFrameSize), Complex(0.0, 0.0));
    const size_t n = std::min(frame.size(), size_t(kFrameSize));
    for (size_t i = 0; i < n; ++i)
        bins[i] = Complex(std::isfinite(frame[i]) ? double(frame[i]) : 0.0, 0.0);
    fftInPlace(bins, false);
    return bins;
}

// The real frame of a spectrum whose upper half is made the conjugate mirror of bins 1..1023.
std::vector<float> frameOfSpectrum(std::vector<Complex> bins)
{
    // Bins 0 and kFrameSize / 2 are their own mirrors and stay as given; real() below drops
    // whatever imaginary part they leave.
    for (int k = 1; k < kFrameSize / 2; ++k)
        bins[size_t(kFrameSize - k)] = std::conj(bins[size_t(k)]);
    fftInPlace(bins, true);
    std::vector<float> frame(static_cast<size_t>(kFrameSize));
    for (int i = 0; i < kFrameSize; ++i)
        frame[size_t(i)] = float(bins[size_t(i)].real());
    return frame;
}
} // namespace

std::vector<float> resampleCubic(const float* x, int n, int outLength)
{
    std::vector<float> out(size_t(std::max(outLength, 0)), 0.0f);
    if (n < 1 || x == nullptr)
        return out;
    // Wraps an index into the period. C++ gives a negative remainder for -1, so n is added and the
    // sample before the first is the last one.
    auto at = [x, n](long long j) {
        long long m = j % n;
        if (m < 0)
            m += n;
        return double(x[m]);
    };
    for (int i = 0; i < outLength; ++i)
    {
        const double p = double(i) * double(n) / double(outLength);
        const long long k = (long long)p;
        const double f = p - double(k);
        const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
        // The curve passes through p1 at f = 0 and p2 at f = 1. At f = 0.5 the weights are -1/16,
        // 9/16, 9/16 and -1/16.
        const double v = p1 + 0.5 * f * (p2 - p0 + f * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + f * (3.0 * (p1 - p2) + p3 - p0)));
        out[size_t(i)] = float(v);
    }
    return out;
}

std::vector<float> removeDc(std::vector<float> frame)
{
    if (frame.empty())
        return frame;
    double sum = 0.0;
    for (float x : frame)
        sum += x;
    const double mean = sum / double(frame.size());
    for (auto& x : frame)
        x = float(double(x) - mean);
    return frame;
}

void normaliseUserTable(UserTable& table)
{
    float peak = 0.0f;
    for (auto& frame : table.frames)
    {
        for (auto& x : frame)
            if (!std::isfinite(x))
                x = 0.0f;
        // DC has to go before the peak is measured, as removing it moves the peak: samples 0 and 1
        // become -0.5 and 0.5, so the peak is 0.5.
        frame = removeDc(std::move(frame));
        for (float x : frame)
            peak = std::max(peak, std::abs(x));
    }
    // A practically silent table keeps its level, which avoids a division by zero and blowing up
    // rounding noise.
    if (peak <= 1e-6f)
        return;
    for (auto& frame : table.frames)
        for (auto& x : frame)
            x /= peak;
}

std::vector<float> frameFromHarmonics(const std::vector<float>& harmonics)
{
    std::vector<Complex> bins(size_t(kFrameSize), Complex(0.0, 0.0));
    const int count = int(std::min(harmonics.size(), size_t(kFrameSize / 2 - 1)));
    for (int k = 1; k <= count; ++k)
    {
        const float a = harmonics[size_t(k - 1)];
        // The mirror bin doubles the partial and the inverse divides by kFrameSize, so half the
        // frame size cancels both. With 2048 samples and a = 0.5, bin k is -1024i * 0.5 = -512i
        // and the sine comes out at 0.5.
        if (std::isfinite(a))
            bins[size_t(k)] = Complex(0.0, -double(kFrameSize / 2) * double(a));
    }
    return frameOfSpectrum(std::move(bins));
}

std::vector<float> harmonicsOfFrame(const std::vector<float>& frame, int count)
{
    const int n = std::clamp(count, 0, kFrameSize / 2);
    std::vector<float> out(size_t(n), 0.0f);
    const auto bins = spectrumOf(frame);
    // The bin at kFrameSize / 2 has no separate mirror, so the doubling below would not fit it and
    // its entry stays 0.
    const int last = std::min(n, kFrameSize / 2 - 1);
    for (int k = 1; k <= last; ++k)
        out[size_t(k - 1)] = float(2.0 * std::abs(bins[size_t(k)]) / double(kFrameSize));
    return out;
}

void morphFill(UserTable& table, int frameCount)
{
    if (table.frames.empty())
        return;
    // At least two frames keep the divisor count - 1 above zero.
    const int count = std::clamp(frameCount, 2, kMaxFrames);
    // Both spectra are taken before the frames are replaced. With a single frame they are equal,
    // and the result repeats that frame.
    const auto a = spectrumOf(table.frames.front());
    const auto b = spectrumOf(table.frames.back());

    std::vector<std::vector<float>> frames;
    frames.reserve(size_t(count));
    std::vector<Complex> bins(static_cast<size_t>(kFrameSize));
    for (int j = 0; j < count; ++j)
    {
        const double t = double(j) / double(count - 1);
        for (size_t k = 0; k < size_t(kFrameSize); ++k)
        {
            const double magnitude = (1.0 - t) * std::abs(a[k]) + t * std::abs(b[k]);
            const double pa = std::arg(a[k]);
            double pb = std::arg(b[k]);
            // Interpolate the phase the short way round.
            if (pb - pa > M_PI)
                pb -= 2.0 * M_PI;
            // With pa = 3 and pb = -3 this makes pb about 3.28, so the halfway phase is 3.14 and
            // not 0.
            if (pa - pb > M_PI)
                pb += 2.0 * M_PI;
            bins[k] = std::polar(magnitude, (1.0 - t) * pa + t * pb);
        }
        frames.push_back(frameOfSpectrum(bins));
    }
    table.frames = std::move(frames);
    normaliseUserTable(table);
}

void smoothFrame(std::vector<float>& frame, float amount)
{
    const size_t n = frame.size();
    if (n == 0 || !std::isfinite(amount))
        return;
    // Amounts far beyond the editor's range must not run unbounded passes.
    const float a = std::clamp(amount, -10.0f, 10.0f);
    // Truncation is towards zero: amount 0.5 gives 4 passes, 0 gives 1, and -0.5 gives -2, so the
    // loop does not run.
    const int passes = 1 - int(-6.0f * a);
    std::vector<float> copy;
    for (int pass = 0; pass < passes; ++pass)
    {
        // Neighbours must be read from before this pass, or smoothed values would leak along the
        // frame. The weights add up to 1, which keeps the DC level.
        copy = frame;
        for (size_t i = 0; i < n; ++i)
        {
            const float prev = copy[(i + n - 1) % n];
            const float next = copy[(i + 1) % n];
            frame[i] = 0.25f * prev + 0.5f * copy[i] + 0.25f * next;
        }
    }
}
} // namespace tx
