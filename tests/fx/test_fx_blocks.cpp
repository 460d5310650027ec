// The rack's building blocks: the delay line's interpolated, always-terminating read and
// the half-band filter pair of the 2x oversampling.
#include "engine/fx/DelayLine.h"
#include "engine/fx/FxMath.h"
#include "engine/fx/HalfbandFir.h"

#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Compares delay line, math helpers and half-band filters with values that can be worked out by
// hand or by a slower reference. The delay line tests mostly start from a ramp whose entries equal
// their index, so the value a read returns tells which position it came from. The math helpers are
// measured against double precision functions over a dense grid, plus inputs that are not finite.
// The filter tests share a fixture that designs the taps first; the upsampler and decimator then
// take those same taps and must follow the plain convolution sample by sample.
tx::DelayLine ramp(int n)
{
    tx::DelayLine line;
    line.resize(n);
    for (int i = 0; i < n; ++i)
        line.write(float(i));  // buffer[i] = i, pos back at 0
    return line;
}

TEST(DelayLine, UnsizedLineReadsZeroAndIgnoresWrites)
{
    tx::DelayLine line;
    // There is no slot to store into, so the write must not advance the index either.
    line.write(1.0f);
    EXPECT_EQ(line.size(), 0);
    EXPECT_EQ(line.pos, 0);
    for (float p : {0.0f, -3.5f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(line.read(p), 0.0f);
}

TEST(DelayLine, InterpolatesAndWrapsBothWays)
{
    const tx::DelayLine line = ramp(10);
    struct Case { float p; float expected; };
    // Positions are taken modulo the length: -27 + 30 = 3, and 1000003, still exact in a float,
    // leaves 3. Position -0.5 becomes 9.5, halfway between entry 9 and entry 0, hence 4.5.
    const Case cases[] = {
        {0.0f, 0.0f}, {2.25f, 2.25f}, {9.5f, 4.5f},  // between the last and the first entry
        {-1.0f, 9.0f}, {-0.5f, 4.5f}, {13.0f, 3.0f}, {-27.0f, 3.0f}, {1000003.0f, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(line.read(c.p), c.expected, 1e-3f) << "p = " << c.p;
}

TEST(DelayLine, ReadOfAnyPositionTerminatesInsideTheBuffer)
{
    const tx::DelayLine line = ramp(7);
    const float inf = std::numeric_limits<float>::infinity();
    // The last two sit on the wrap edge: -1e-30 + 7 rounds to exactly 7, and the literal
    // 6.9999999f is itself 7.0f, one past the last index.
    for (float p : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.4e38f, -3.4e38f, -1e-30f, 6.9999999f})
    {
        const float v = line.read(p);
        EXPECT_TRUE(std::isfinite(v)) << p;
        // Entries run from 0 to 6 and interpolation cannot leave that range, so a value beyond it
        // would come from outside the buffer.
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 6.0f);
    }
}

TEST(DelayLine, ReadBackAfterWriteGivesTheSampleDMinusOneBefore)
{
    tx::DelayLine line;
    line.resize(64);
    for (int i = 0; i < 40; ++i)
        line.write(float(i));
    // The newest sample (39) is one back from the write index.
    EXPECT_FLOAT_EQ(line.readBack(1.0f), 39.0f);
    // The write index is 40, so 10 back is entry 30, and 10.5 back lies midway between entries 29
    // and 30.
    EXPECT_FLOAT_EQ(line.readBack(10.0f), 30.0f);
    EXPECT_FLOAT_EQ(line.readBack(10.5f), 29.5f);
}

TEST(DelayLine, ClearSilencesAndKeepsTheWriteIndex)
{
    tx::DelayLine line = ramp(10);
    // One extra write moves the index from 0 to 1; otherwise a clear that reset it would look the
    // same as one that kept it.
    line.write(5.0f);
    line.clear();
    EXPECT_EQ(line.pos, 1);
    for (float p = 0.0f; p < 10.0f; p += 0.5f)
        EXPECT_EQ(line.read(p), 0.0f);
}

TEST(FxMath, FastTanhIsCloseToTanhAndItsBlockFormIsTheSameBits)
{
    std::vector<float> x;
    for (int i = -200000; i <= 200000; ++i)
        x.push_back(float(i) * 1e-4f);
    for (float v : {1e-30f, -1e-30f, 1e-8f, 0.0f, -0.0f, 88.0f, -1e30f})
        x.push_back(v);
    std::vector<float> block(x.size());
    tx::fastTanhBlock(x.data(), block.data(), int(x.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float one = tx::fastTanh(x[i]);
        // Bytes are compared because == would accept 0.0 in place of -0.0.
        ASSERT_EQ(std::memcmp(&one, &block[i], sizeof one), 0) << x[i];
        const double exact = std::tanh(double(x[i]));
        // The error is relative, so tiny inputs count as much as large ones; a zero result cannot
        // be divided by and must match exactly.
        if (exact != 0.0)
            worst = std::max(worst, std::fabs(one - exact) / std::fabs(exact));
        else
            ASSERT_EQ(one, 0.0f);
    }
    EXPECT_LT(worst, 1e-6);
    // A value that is not a number comes out bounded, so a feedback path cannot keep it.
    const float bad = tx::fastTanh(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(std::fabs(bad), 1.0f);
}

TEST(FxMath, PhaseWrapAndTableSine)
{
    struct Case { float in; float out; };
    for (const Case c : {Case{1.25f, 0.25f}, Case{-0.25f, 0.75f}, Case{0.5f, 0.5f}, Case{7.5f, 0.5f}, Case{-3.75f, 0.25f}})
        EXPECT_NEAR(tx::wrapPhase(c.in), c.out, 1e-6f) << c.in;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f})
    {
        const float w = tx::wrapPhase(bad);
        // A NaN result fails both comparisons, so this rejects it as well as 1.0 itself.
        EXPECT_TRUE(w >= 0.0f && w < 1.0f) << bad;
    }
    const float* table = tx::sineTable();
    double worst = 0.0;
    for (int i = -5000; i <= 15000; ++i)
    {
        // Covers about -0.685 to 2.055 cycles, so negative phases and more than one full turn are
        // included.
        const float cycles = float(i) * 1.37e-4f;
        worst = std::max(worst, std::fabs(tx::sinCycles(table, cycles) - std::sin(2.0 * M_PI * double(cycles))));
    }
    EXPECT_LT(worst, 1e-6);
}

struct HalfbandFixture : ::testing::Test
{
    tx::HalfbandFir fir;
    void SetUp() override { tx::designHalfbandFir(fir); }
};

TEST_F(HalfbandFixture, SymmetricUnityDcWithExactZeros)
{
    double sum = 0.0;
    for (int i = 0; i < tx::HalfbandFir::kTaps; ++i)
    {
        sum += fir.taps[i];
        EXPECT_NEAR(fir.taps[i], fir.taps[tx::HalfbandFir::kTaps - 1 - i], 1e-7f);
        const int m = i - tx::HalfbandFir::kCentre;
        // Even distances from the centre must be exactly zero, not merely small, which is the
        // defining pattern of a half-band filter.
        if (m != 0 && m % 2 == 0)
        {
            EXPECT_EQ(fir.taps[i], 0.0f) << i;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(fir.taps[tx::HalfbandFir::kCentre], 0.5f, 0.01f);
}

// Gain of the filter at a fraction of its own rate, from a long sine.
double gainAt(tx::HalfbandFir fir, double fraction)
{
    const std::size_t n = 8192;
    std::vector<float> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = fir.process(float(std::sin(2.0 * M_PI * fraction * double(i))));
    // The first 1024 outputs hold the filter's start-up and are left out; rms times the root of 2
    // turns a sine's level back into its amplitude.
    return measure::rms(y.data() + 1024, n - 1024) * std::sqrt(2.0);
}

TEST_F(HalfbandFixture, PassesTheLowerBandAndStopsTheUpper)
{
    // Fractions of the oversampled rate: 20 kHz and 28 kHz at 96 kHz lie either side of
    // the 24 kHz half-band point.
    EXPECT_NEAR(gainAt(fir, 0.05), 1.0, 1e-3);
    EXPECT_NEAR(gainAt(fir, 0.15), 1.0, 0.01);
    EXPECT_NEAR(gainAt(fir, 0.25), 0.5, 0.02);
    EXPECT_LT(measure::toDb(gainAt(fir, 0.34)), -60.0);
    EXPECT_LT(measure::toDb(gainAt(fir, 0.45)), -60.0);
}

TEST_F(HalfbandFixture, TwoPhaseHelpersMatchTheFullConvolution)
{
    tx::HalfbandUpsampler up;
    tx::HalfbandDecimator down;
    up.design(fir);
    down.design(fir);
    // Each direction needs its own copy because a filter carries its history along.
    tx::HalfbandFir upFull = fir, downFull = fir;
    const std::vector<float> x = signals::noise(2000, 1.0f, 77);
    for (float v : x)
    {
        float a, b;
        up.upsample(v, a, b);
        // The reference filters the input with a zero after each sample. Doubling the sample makes
        // up for the level those zeros take away.
        ASSERT_NEAR(a, upFull.process(2.0f * v), 1e-5f);
        ASSERT_NEAR(b, upFull.process(0.0f), 1e-5f);
        const float s1 = std::tanh(3.0f * a), s2 = std::tanh(3.0f * b);
        // The first output of each pair is dropped, but its input must still enter the history or
        // the second output would be wrong.
        downFull.process(s1);
        ASSERT_NEAR(down.downsample(s1, s2), downFull.process(s2), 1e-5f);
    }
}
} // namespace
