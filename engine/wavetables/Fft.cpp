/*
 * Transforms a complex vector in place with an iterative radix-2 FFT. The samples are first put in
 * bit-reversed order, which lets the butterfly passes combine blocks of 2, 4, 8 and so on without
 * a second buffer.
 */
#include "engine/wavetables/Fft.h"

#include <cmath>
#include <utility>

namespace tx
{
namespace
{
void bitReverse(std::vector<std::complex<double>>& v)
{
    const size_t n = v.size();
    size_t j = 0;
    for (size_t i = 1; i < n; ++i)
    {
        // Adds one to j with the carry running downwards from the top bit; for n = 8, j goes 4, 2,
        // 6, 1, 5, 3, 7.
        size_t bit = n >> 1;
        while (j & bit)
        {
            j ^= bit;
            bit >>= 1;
        }
        j ^= bit;
        // Swapping just when i < j handles a pair once; a second swap would undo it.
        if (i < j)
            std::swap(v[i], v[j]);
    }
}
} // namespace

void fftInPlace(std::vector<std::complex<double>>& v, bool inverse)
{
    const size_t n = v.size();
    // Lengths that are not a power of two would be silently wrong; leave them untouched.
    if (n < 2 || (n & (n - 1)) != 0)
        return;

    bitReverse(v);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // The sign of the angle is what separates the two directions, besides the final scaling.
        const double theta = (inverse ? 2.0 : -2.0) * M_PI / double(len);
        const std::complex<double> wLen(std::cos(theta), std::sin(theta));
        const size_t half = len / 2;
        for (size_t b = 0; b < n; b += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < half; ++k)
            {
                const std::complex<double> u = v[b + k];
                const std::complex<double> t = v[b + k + half] * w;
                v[b + k] = u + t;
                v[b + k + half] = u - t;
                w *= wLen;
            }
        }
    }
    if (inverse)
    {
        const double scale = 1.0 / double(n);
        for (auto& x : v)
            x *= scale;
    }
}
} // namespace tx
