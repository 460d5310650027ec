#pragma once

// A circular delay line with a linear-interpolated read. Its length is set only by
// resize (the rack's prepare); an unsized line reads 0 and ignores writes, so nothing
// on the audio thread can index an empty buffer.
#include <algorithm>
#include <cmath>
#include <vector>

namespace tx
{
struct DelayLine
{
    std::vector<float> buffer;
    int pos = 0;  // write index, 0..size() - 1

    // Sizes the line, fills it with zeros and starts writing at 0. Allocates.
    void resize(int length)
    {
        buffer.assign(length > 0 ? std::size_t(length) : 0u, 0.0f);
        pos = 0;
    }

    // Silences the line; the write index keeps its value.
    void clear() { std::fill(buffer.begin(), buffer.end(), 0.0f); }

    int size() const { return int(buffer.size()); }

    void write(float x)
    {
        const int n = size();
        if (n == 0)
            return;
        if (pos < 0 || pos >= n)  // only possible if a caller broke the invariant
            pos = 0;
        buffer[std::size_t(pos)] = x;
        if (++pos >= n)
            pos = 0;
    }

    // Interpolated read at position p in samples. The wrap is closed-form, so any p
    // (far out of range, infinite or not a number) terminates: non-finite reads slot 0.
    float read(float p) const
    {
        const int n = size();
        if (n == 0)
            return 0.0f;
        const float fn = float(n);
        if (p < 0.0f)
            p += fn;
        if (!(p >= 0.0f && p < fn))
        {
            p = std::fmod(p, fn);
            if (p < 0.0f)
                p += fn;
            if (!(p >= 0.0f && p < fn))
                p = 0.0f;
        }
        int i = int(p);
        const float f = p - float(i);
        if (i >= n)
            i -= n;
        const int j = (i + 1 < n) ? i + 1 : 0;
        const float a = buffer[std::size_t(i)];
        return a + (buffer[std::size_t(j)] - a) * f;
    }

    // The sample written `delay` samples before the next write (read at pos - delay).
    // A delay within the line takes the short path; anything else goes through read.
    float readBack(float delay) const
    {
        const int n = size();
        const float fn = float(n);
        float p = float(pos) - delay;
        p = p < 0.0f ? p + fn : p;
        if (!(p >= 0.0f && p < fn))
            return read(p);
        const int i = int(p);  // below n, since p < n
        const float f = p - float(i);
        const int j = i + 1 < n ? i + 1 : 0;
        const float* b = buffer.data();
        return b[i] + (b[j] - b[i]) * f;
    }
};
} // namespace tx
