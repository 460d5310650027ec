#pragma once

// A run of reads at one fixed delay on a DelayLine, interleaved with writes: the read and
// write indices step together, so the per-sample work is two loads and one multiply-add
// instead of wrapping a float position. The result equals the line's interpolated read
// at pos - delay. The run is closed by handing the write index back to the line.
#include "engine/fx/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace tx
{
struct DelayTap
{
    float* buffer = nullptr;
    int size = 0;
    int write = 0;   // the line's write index during the run
    int older = 0;   // the older of the two samples interpolated
    int newer = 0;
    float weight = 0.0f;  // of the newer sample

    // `delay` is held within 1 .. size - 2 samples (read before the sample's write); a
    // value that is not a number reads 1 sample back. The line must not be empty.
    DelayTap(DelayLine& line, float delay)
        : buffer(line.buffer.data()), size(line.size()), write(line.pos >= 0 && line.pos < line.size() ? line.pos : 0)
    {
        const float top = float(std::max(1, size - 2));
        const float d = (delay >= 1.0f) ? std::min(delay, top) : 1.0f;
        const int whole = int(d);
        const float frac = d - float(whole);
        if (frac == 0.0f)
        {
            older = wrap(write - whole);  // a whole delay reads one sample exactly
            weight = 0.0f;
        }
        else
        {
            // pos - d = (pos - whole - 1) + (1 - frac): interpolate from the older sample.
            older = wrap(write - whole - 1);
            weight = 1.0f - frac;
        }
        newer = step(older);
    }

    float read() const { return buffer[older] + (buffer[newer] - buffer[older]) * weight; }

    // An interpolated read at another delay, for a modulated tap; held like the fixed one.
    float readAt(float delay) const
    {
        const float top = float(std::max(1, size - 2));
        const float d = (delay >= 1.0f) ? std::min(delay, top) : 1.0f;
        float p = float(write) - d;
        if (p < 0.0f)
            p += float(size);
        int i = int(p);
        const float f = p - float(i);
        if (i >= size)
            i -= size;
        const int j = step(i);
        return buffer[i] + (buffer[j] - buffer[i]) * f;
    }

    // Writes the sample and moves every index on by one.
    void push(float x)
    {
        buffer[write] = x;
        write = step(write);
        older = newer;
        newer = step(newer);
    }

    void close(DelayLine& line) const { line.pos = write; }

private:
    int step(int i) const { return i + 1 == size ? 0 : i + 1; }
    int wrap(int i) const { return i < 0 ? i + size : i; }
};
} // namespace tx
