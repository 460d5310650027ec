#include "engine/wavetables/PeriodDetector.h"

#include "engine/wavetables/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tx
{
namespace
{
using Complex = std::complex<double>;

// d[tau] = sum over k < w of (x[k] - x[k + tau])^2 for tau = 0..tauMax, through the
// identity d = energy(head) + energy(shifted) - 2 * correlation, the correlation taken with
// one transform pair. Summing directly costs tauMax * w, which at 192 kHz is tens of
// millions of products per window; this costs a few transforms of the window length.
std::vector<double> differenceFunction(const float* x, int n, int w, int tauMax)
{
    size_t length = 2;
    while (length < size_t(n))
        length <<= 1;

    // Both real sequences in one complex transform: head in the real part, whole window in
    // the imaginary part.
    std::vector<Complex> z(length, Complex(0.0, 0.0));
    for (int k = 0; k < n; ++k)
        z[size_t(k)] = Complex(k < w ? double(x[k]) : 0.0, double(x[k]));
    fftInPlace(z, false);

    std::vector<Complex> product(length);
    for (size_t k = 0; k < length; ++k)
    {
        const Complex zk = z[k];
        const Complex zm = std::conj(z[(length - k) & (length - 1)]);
        const Complex head = 0.5 * (zk + zm);
        const Complex whole = Complex(0.0, -0.5) * (zk - zm);
        product[k] = std::conj(head) * whole;
    }
    fftInPlace(product, true);

    std::vector<double> prefix(size_t(n) + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[size_t(k) + 1] = prefix[size_t(k)] + double(x[k]) * double(x[k]);

    std::vector<double> d(size_t(tauMax) + 1, 0.0);
    const double headEnergy = prefix[size_t(w)];
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        const double shifted = prefix[size_t(tau + w)] - prefix[size_t(tau)];
        d[size_t(tau)] = std::max(0.0, headEnergy + shifted - 2.0 * product[size_t(tau)].real());
    }
    return d;
}
} // namespace

double detectPeriod(const float* x, int n, double sampleRate)
{
    if (x == nullptr || n <= 0 || !std::isfinite(sampleRate) || sampleRate <= 0.0)
        return 0.0;
    const double rate = std::min(sampleRate, 1e8);
    const int tauMin = std::max(2, int(std::min(rate / 2000.0, double(n))));
    const int tauMax = std::min(int(std::min(rate / 35.0, double(n))), n / 2);
    if (tauMax <= tauMin + 2)
        return 0.0;

    const int w = n - tauMax;
    const std::vector<double> d = differenceFunction(x, n, w, tauMax);

    // Cumulative mean normalised difference.
    std::vector<double> dn(size_t(tauMax) + 1, 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        running += d[size_t(tau)];
        dn[size_t(tau)] = running > 0.0 ? d[size_t(tau)] * double(tau) / running : 1.0;
    }

    int tau = tauMin;
    while (tau < tauMax && !(dn[size_t(tau)] < 0.15))
        ++tau;
    if (tau >= tauMax)
        return 0.0;
    while (tau + 1 < tauMax && dn[size_t(tau)] > dn[size_t(tau + 1)])
        ++tau;

    // Parabolic refinement, trusted only when the three points enclose a minimum; the vertex
    // then lies within one sample of tau. Otherwise (a minimum at the low end of the range
    // with a lower left neighbour) the bare tau stands. Either way the period stays inside
    // the search range, so it never empties a cycle or reaches past the window.
    const double a = dn[size_t(tau - 1)], b = dn[size_t(tau)], c = dn[size_t(tau + 1)];
    const double den = a - 2.0 * b + c;
    double period = double(tau);
    if (std::abs(den) > 1e-12 && b <= a && b <= c)
        period += std::clamp((a - c) * 0.5 / den, -1.0, 1.0);
    return std::clamp(period, double(tauMin), double(tauMax));
}
} // namespace tx
