/*
 * Turns imported audio into a user table by cutting it into frames, reading it as one cycle or
 * following its pitch. userTableFromAudio picks the method; each method repairs non-finite
 * samples, builds kFrameSize frames and ends in finish, which normalises the table. A table
 * without frames is how refusal is reported, with the name still set. The audio passed in is not
 * changed.
 */
#include "engine/wavetables/UserTableImport.h"

#include "engine/wavetables/FrameTools.h"
#include "engine/wavetables/PeriodDetector.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
// Audio from a decoder is untrusted: a non-finite sample would spread through resampling
// and normalisation into every frame. Copies only when there is something to repair.
const std::vector<float>& finiteSamples(const std::vector<float>& samples, std::vector<float>& repaired)
{
    const bool clean = std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); });
    // The returned reference points at one of the two arguments, so the caller's repaired buffer
    // has to outlive its use.
    if (clean)
        return samples;
    repaired = samples;
    for (auto& x : repaired)
        if (!std::isfinite(x))
            x = 0.0f;
    return repaired;
}

bool isSilent(const UserTable& table)
{
    for (const auto& frame : table.frames)
        for (float x : frame)
            if (x != 0.0f)
                return false;
    return true;
}

// Normalises; a table that is silent once its DC is gone is refused (no frames), so the
// importer reports it instead of installing silence.
UserTable finish(UserTable table)
{
    normaliseUserTable(table);
    if (isSilent(table))
        table.frames.clear();
    return table;
}

UserTable named(std::string name)
{
    UserTable table;
    table.name = std::move(name);
    return table;
}

int firstAudibleSample(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    // At 2 % of the peak, a recording peaking at 0.5 starts at its first sample of 0.01 or more. A
    // silent one has threshold 0 and starts at sample 0.
    const float threshold = 0.02f * peak;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) >= threshold)
            return int(i);
    return 0;
}

// One cycle of period t starting at the first rising zero crossing of the window at s.
std::vector<float> cycleFrame(const std::vector<float>& x, int s, int w, double t)
{
    const int n = int(x.size());
    // Limits the search to starts that leave a whole period inside the window. For w = 2880 and t
    // = 100, m is 2780 and the start without a crossing is 2778, so the cycle ends at 2878.
    const int m = w - int(t);
    int j = std::max(m - 2, 0);
    for (int i = 0; i <= m - 3; ++i)
    {
        if (x[size_t(s + i)] <= 0.0f && 0.0f < x[size_t(s + i + 1)])
        {
            j = i;
            break;
        }
    }
    const int begin = s + j;
    // The period is rounded to whole samples, 100.4 to 100, and held to what is left of the audio
    // so the resampler cannot read past the end.
    const int count = std::clamp(int(std::lround(t)), 1, n - begin);
    return resampleCubic(x.data() + begin, count, kFrameSize);
}

// The raw window with 64-sample fades, for stretches where no period has been found yet.
std::vector<float> windowFrame(const std::vector<float>& x, int s, int w)
{
    std::vector<float> frame(static_cast<size_t>(kFrameSize), 0.0f);
    // The copy stops at whichever ends first, window, frame or audio; the remaining samples stay
    // 0.
    const int count = std::min({w, kFrameSize, int(x.size()) - s});
    for (int k = 0; k < count; ++k)
    {
        // The gain is 0 at k = 0, 0.5 at k = 32 and 1 from k = 64, and falls the same way towards
        // the frame's last sample, so the loop point does not click.
        const float fade = std::min(1.0f, float(std::min(k, kFrameSize - 1 - k)) / 64.0f);
        frame[size_t(k)] = x[size_t(s + k)] * fade;
    }
    return frame;
}
} // namespace

UserTable userTableFromAudio(std::string name, const std::vector<float>& samples, double sampleRate, int frameSizeHint)
{
    const long long n = (long long)samples.size();
    if (frameSizeHint == 1)
        return named(std::move(name)); // a one-sample "cycle" holds nothing but DC
    // A hint longer than the audio is passed over and the length decides instead.
    if (frameSizeHint > 0 && frameSizeHint <= n)
        return userTableFromFrames(std::move(name), samples, frameSizeHint);
    // Without a usable hint, 4096 samples at a frame size of 2048 are two ready frames, 5000
    // samples go to pitch tracking below and 1000 are one cycle.
    if (n % kFrameSize == 0 && n / kFrameSize >= 1 && n / kFrameSize <= kMaxFrames)
        return userTableFromFrames(std::move(name), samples, kFrameSize);
    if (n > 2 * kFrameSize)
        return userTableFromSample(std::move(name), samples, sampleRate, 64);
    return userTableFromCycle(std::move(name), samples);
}

UserTable userTableFromFrames(std::string name, const std::vector<float>& samples, int frameSize)
{
    UserTable table = named(std::move(name));
    if (frameSize < 2)
        return table;
    std::vector<float> repaired;
    const std::vector<float>& x = finiteSamples(samples, repaired);
    // Whole frames only: 5000 samples at frame size 2048 give two frames and the last 904 are left
    // out.
    const size_t count = std::min(x.size() / size_t(frameSize), size_t(kMaxFrames));
    table.frames.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float* start = x.data() + i * size_t(frameSize);
        if (frameSize == kFrameSize)
            table.frames.emplace_back(start, start + kFrameSize);
        else
            table.frames.push_back(resampleCubic(start, frameSize, kFrameSize));
    }
    return finish(std::move(table));
}

UserTable userTableFromCycle(std::string name, const std::vector<float>& samples)
{
    UserTable table = named(std::move(name));
    // The upper limit keeps the length within int for the resampler.
    if (samples.empty() || samples.size() > size_t(1) << 30)
        return table;
    std::vector<float> repaired;
    const std::vector<float>& x = finiteSamples(samples, repaired);
    table.frames.push_back(resampleCubic(x.data(), int(x.size()), kFrameSize));
    return finish(std::move(table));
}

UserTable userTableFromSample(std::string name, const std::vector<float>& samples, double sampleRate, int numFrames)
{
    UserTable table = named(std::move(name));
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || samples.size() > size_t(1) << 30)
        return table;
    std::vector<float> repaired;
    const std::vector<float>& x = finiteSamples(samples, repaired);
    const int n = int(x.size());
    const int frames = std::clamp(numFrames, 1, kMaxFrames);

    const int start = firstAudibleSample(x);
    // 60 ms holds two periods of the detector's lowest pitch, about 57 ms at 35 Hz, and the
    // detector looks no further than half its window. The 1e9 cap keeps the later conversion to
    // int in range.
    const long long w = (long long)(std::min(sampleRate * 0.06, 1e9));
    const long long span = (long long)(n - start) - w;
    // Too short for a window that can move, so everything from the first audible sample becomes
    // one cycle; empty audio adds no frame.
    if (span < 1)
    {
        if (n - start > 0)
            table.frames.push_back(resampleCubic(x.data() + start, n - start, kFrameSize));
        return finish(std::move(table));
    }

    const int window = int(w);
    double previous = 0.0;
    table.frames.reserve(size_t(frames));
    for (int h = 0; h < frames; ++h)
    {
        // Spreads the windows over the first 95 % of the span: with span 10000 and 64 frames the
        // last starts 9500 samples in. As span already excludes one window, s + window stays
        // inside the audio. The max() covers a single frame.
        const int s = start + int(double(span) * 0.95 * double(h) / double(std::max(frames - 1, 1)));
        double t = detectPeriod(x.data() + s, window, sampleRate);
        // An unpitched stretch borrows the last period found. It is stored again below, so it
        // lasts through several misses in a row; until a first detection t stays 0 and the raw
        // window is used.
        if (t <= 0.0)
            t = previous;
        if (t > 0.0)
            table.frames.push_back(cycleFrame(x, s, window, t));
        else
            table.frames.push_back(windowFrame(x, s, window));
        previous = t;
    }
    // Levelling waits until all frames exist, so quiet parts of the recording stay quieter than
    // loud ones.
    return finish(std::move(table));
}
} // namespace tx
