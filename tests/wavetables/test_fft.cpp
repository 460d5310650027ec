/*
 * Checks the in-place FFT from several sides: a forward and inverse pair must return its input, a
 * cosine must land in known bins at a known size, and the bins must agree with a directly summed
 * transform. Random inputs come from fixed seeds, so a failing run repeats. The flag passed to
 * fftInPlace picks the direction, true being the inverse.
 */
#include "engine/wavetables/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;

std::vector<Complex> randomVector(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Complex> v(n);
    for (auto& x : v)
        x = Complex(u(rng), u(rng));
    return v;
}

class FftRoundTrip : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FftRoundTrip, ForwardThenInverseGivesTheInputBack)
{
    const auto input = randomVector(GetParam(), 7);
    auto v = input;
    tx::fftInPlace(v, false);
    // The forward pass is unscaled, so the inverse has to carry the whole 1/n factor for this to
    // match.
    tx::fftInPlace(v, true);
    double worst = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
        worst = std::max(worst, std::abs(v[i] - input[i]));
    EXPECT_LT(worst, 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftRoundTrip, ::testing::Values(2, 16, 2048, 32768));

TEST(Fft, ForwardIsUnscaledAndPutsACosineInItsBins)
{
    const size_t n = 2048;
    std::vector<Complex> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = std::cos(2.0 * M_PI * 5.0 * double(i) / double(n));
    tx::fftInPlace(v, false);
    // A real cosine splits into two half-amplitude exponentials, each summed over n samples: 2048
    // / 2 = 1024 in bin 5 and in its mirror, bin 2043.
    EXPECT_NEAR(v[5].real(), double(n) / 2.0, 1e-9);
    EXPECT_NEAR(v[n - 5].real(), double(n) / 2.0, 1e-9);
    double elsewhere = 0.0;
    for (size_t k = 0; k < n; ++k)
        if (k != 5 && k != n - 5)
            elsewhere = std::max(elsewhere, std::abs(v[k]));
    EXPECT_LT(elsewhere, 1e-9);
}

TEST(Fft, ForwardAgreesWithTheDirectTransform)
{
    const size_t n = 64;
    const auto input = randomVector(n, 3);
    auto v = input;
    tx::fftInPlace(v, false);
    for (size_t k = 0; k < n; ++k)
    {
        Complex direct(0.0, 0.0);
        // The minus sign pins the forward direction. The cosine test cannot, because its spectrum
        // is the same under either sign.
        for (size_t i = 0; i < n; ++i)
            direct += input[i] * std::polar(1.0, -2.0 * M_PI * double(k * i) / double(n));
        EXPECT_LT(std::abs(direct - v[k]), 1e-10) << "bin " << k;
    }
}

TEST(Fft, LengthThatIsNotAPowerOfTwoIsLeftUntouched)
{
    const auto input = randomVector(12, 1);
    auto v = input;
    tx::fftInPlace(v, false);
    EXPECT_EQ(v, input);
}
} // namespace
