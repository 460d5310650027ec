#pragma once

namespace tx
{
// Period in samples of the signal in x[0..n) at the given rate, searched between about
// 2000 Hz and 35 Hz (YIN); 0 when none is found. A non-zero result always lies within the
// search range, so it is at least 2 samples and at most n / 2. The cost is bounded by a few
// transforms of the window length, whatever the sample rate.
double detectPeriod(const float* x, int n, double sampleRate);
} // namespace tx
