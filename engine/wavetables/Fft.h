#pragma once

#include <complex>
#include <vector>

namespace tx
{
// The one radix-2 transform shared by the table builders, the user-table tools and the
// visualizer. The length must be a power of two. Forward is unscaled; inverse divides by
// the length, so a forward and an inverse pass give the input back.
void fftInPlace(std::vector<std::complex<double>>& v, bool inverse);
} // namespace tx
