/*
 * Measures the fast tanh, exp and sine approximations against the double-precision library over
 * dense input sweeps, and holds the worst error under a fixed bound. Each reference is computed
 * from the argument already rounded to float, so only the approximation's own error counts. Exact
 * comparisons cover zeros, limits, symmetry and agreement between the four-lane and scalar forms.
 */
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
using tx::simd::F4;

// Copying the bytes reinterprets them without breaking the aliasing rules, as a pointer cast
// would.
float fromBits(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Every 61st float from the smallest positive one up to `limit`, both signs.
template <typename Check>
void sweepFloats(float limit, Check check)
{
    // Positive floats sort in the same order as their bit patterns, so the loop may stop at the
    // first value above the limit. It ends before 0x7f800000, which is infinity.
    for (std::uint32_t b = 1; b < 0x7f800000u; b += 61)
    {
        const float x = fromBits(b);
        if (x > limit)
            break;
        check(x);
        check(-x);
    }
}

TEST(FastMath, TanhStaysWithinItsErrorBoundAndShape)
{
    double worst = 0.0;
    sweepFloats(30.0f, [&](float x) {
        const float y = tx::simd::fastTanh(x);
        const double t = std::tanh(double(x));
        // The error is relative. The sweep never passes zero, so the division is defined.
        worst = std::max(worst, std::fabs(double(y) - t) / std::fabs(t));
        ASSERT_LE(std::fabs(y), 1.0f) << x;
        // The sign symmetry must be exact, not just within the error bound.
        ASSERT_EQ(tx::simd::fastTanh(-x), -y) << x;
    });
    EXPECT_LT(worst, 4e-7);
    EXPECT_EQ(tx::simd::fastTanh(0.0f), 0.0f);
    EXPECT_EQ(tx::simd::fastTanh(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(tx::simd::fastTanh(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(tx::simd::fastTanh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastMath, ExpStaysWithinItsErrorBound)
{
    double worst = 0.0;
    // Over this range the true result stays a normal float, from about 1.6e-38 to 1.7e38, so a
    // relative error makes sense throughout.
    for (double x = -87.0; x <= 88.0; x += 0.00037)
    {
        const double e = std::exp(double(float(x)));
        worst = std::max(worst, std::fabs(double(tx::simd::fastExp(float(x))) - e) / e);
    }
    EXPECT_LT(worst, 2e-7);
    EXPECT_EQ(tx::simd::fastExp(0.0f), 1.0f);
    // Outside the range the input is clamped: finite, positive, no overflow.
    EXPECT_GT(tx::simd::fastExp(-1000.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(tx::simd::fastExp(1000.0f)));
}

TEST(FastMath, SineAndCosineOnTheQuarterCircle)
{
    double worstSine = 0.0, worstCosine = 0.0;
    const double quarter = M_PI / 4.0;
    // Covers -45 to 45 degrees in 40001 points, both ends included.
    for (int i = -20000; i <= 20000; ++i)
    {
        const float x = float(quarter * double(i) / 20000.0);
        F4 s, c;
        tx::simd::fastSinCosQuarter(F4(x), s, c);
        worstSine = std::max(worstSine, std::fabs(double(s.lane(0)) - std::sin(double(x))));
        worstCosine = std::max(worstCosine, std::fabs(double(c.lane(0)) - std::cos(double(x))));
    }
    EXPECT_LT(worstSine, 1.5e-7);
    EXPECT_LT(worstCosine, 1.5e-7);
}

TEST(FastMath, EveryLaneMatchesTheScalarCall)
{
    const float xs[] = {-12.0f, -3.3f, -0.7f, -1e-6f, 0.0f, 2e-5f, 0.31f, 1.5f, 4.75f, 8.9f, 9.5f, 50.0f};
    // The window of four slides by one value at a time, so values in the middle of the list pass
    // through all four lanes.
    for (int i = 0; i + 3 < int(std::size(xs)); ++i)
    {
        const F4 x = F4::of(xs[i], xs[i + 1], xs[i + 2], xs[i + 3]);
        const F4 t = tx::simd::fastTanh(x);
        const F4 e = tx::simd::fastExp(x);
        for (int l = 0; l < 4; ++l)
        {
            // Exact equality: a result must not depend on its lane or on its neighbours.
            EXPECT_EQ(t.lane(l), tx::simd::fastTanh(xs[i + l]));
            EXPECT_EQ(e.lane(l), tx::simd::fastExp(xs[i + l]));
        }
    }
}
} // namespace

TEST(FastMath, CycleSineStaysWithinTwoRoundingsOfTheLibrary)
{
    // Every angle a sub or sine source asks for: 2 pi times a phase 0 .. 1.
    double worst = 0.0;
    // Dividing by a power of two keeps each phase exact in float, and the last step is the full
    // turn.
    for (int i = 0; i <= 1 << 20; ++i)
    {
        const float a = 2.0f * 3.14159265358979f * (float(i) / float(1 << 20));
        // The error is absolute here, because the sine passes near zero at half and full turns,
        // where a relative error would blow up.
        worst = std::max(worst, std::fabs(double(tx::simd::fastSinCycle(F4(a)).lane(0)) - std::sin(double(a))));
    }
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_EQ(tx::simd::fastSinCycle(F4(0.0f)).lane(0), 0.0f);
}
