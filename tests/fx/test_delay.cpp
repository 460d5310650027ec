#include "engine/fx/Delay.h"
#include "engine/fx/DelayTap.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace tx::fxp;

struct DelayFixture : ::testing::Test
{
    tx::Delay delay;
    fxtest::ParamBlock p;

    void prepare(float sr)
    {
        delay.prepare(sr);
        delay.reset();
    }

    // Fully wet, no feedback: the output is the tap alone.
    void wetOnly()
    {
        p[dlyMix] = 1.0f;
        p[dlyFeedback] = 0.0f;
        p[dlyPingpong] = 0.0f;
    }

    // A free-running 100 ms delay (4800 samples at 48 kHz), fully wet, with long feedback.
    void longEchoes(float pingpong)
    {
        p[dlyMix] = 1.0f;
        p[dlyFeedback] = 0.9f;
        p[dlyPingpong] = pingpong;
        p[dlySync] = 0.0f;
        p[dlyTime] = 100.0f;
    }

    void run(std::vector<float>& left, std::vector<float>& right)
    {
        fxtest::runChunked(delay, left.data(), right.data(), int(left.size()), p.ctx);
    }
};

std::size_t indexOfPeak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = ~std::size_t(0))
{
    std::size_t best = from;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

// A 1 ms burst of 1 kHz at 48 kHz (not a bare impulse, so the 90 Hz high-pass keeps most
// of it), then silence up to `length`.
std::vector<float> burst(std::size_t length)
{
    auto x = signals::sine(1000.0, 48000.0, 48);
    x.resize(length, 0.0f);
    return x;
}

double energy(const std::vector<float>& x, std::size_t centre, std::size_t half)
{
    double e = 0.0;
    for (std::size_t i = centre > half ? centre - half : 0; i < std::min(x.size(), centre + half); ++i)
        e += double(x[i]) * x[i];
    return e;
}
} // namespace

TEST_F(DelayFixture, SyncedTimeInSamplesAtTempoAndDivision)
{
    struct Case
    {
        float sr, bpm;
        int division;
        double samples;
    };
    const Case cases[] = {
        {48000, 120, 6, 24000},                  // 1/4 at 120 bpm: half a second
        {48000, 120, 5, 18000},                  // 1/8 dotted
        {48000, 120, 3, 48000 * 2.0 / 12.0},     // 1/8 triplet is shorter than 1/16 dotted
        {48000, 120, 2, 9000},                   // 1/16 dotted
        {48000, 90, 4, 48000 * 0.125 * 60 / 90 * 4},
        {44100, 120, 6, 22050},
        {48000, 10, 6, 144000 > 124797 ? 124797 : 0},  // below 20 bpm counts as 20: 3 s, limited
        {48000, 20, 9, 124797},                  // "1/1" at 20 bpm is 12 s, limited to the line
        {48000, 120, -4, 48000 * 2.0 * 0.03125}, // out-of-range divisions take the nearest entry
        {48000, 120, 40, 96000},
    };
    for (const auto& c : cases)
    {
        prepare(c.sr);
        p[dlySync] = 1.0f;
        p[dlyDiv] = float(c.division);
        p.ctx.bpm = c.bpm;
        EXPECT_NEAR(delay.targetSamples(p.ctx), c.samples, 0.02) << c.bpm << " bpm division " << c.division;
    }
}

TEST_F(DelayFixture, LineLengthsFollowTheRate)
{
    prepare(48000.0f);
    EXPECT_EQ(delay.lines[0].size(), 124803);
    prepare(44100.0f);
    EXPECT_EQ(delay.lines[1].size(), 114663);  // 2.6 * 44100 in single precision truncates to 114659
}

TEST_F(DelayFixture, ImpulseEchoesAtTheSetTime)
{
    struct Case
    {
        float sr;
        bool sync;
        float bpm, timeMs;
        int division;
        std::size_t expected;
    };
    const Case cases[] = {
        {48000, true, 120, 0, 6, 24000},
        {48000, true, 150, 0, 4, 9600},
        {48000, false, 120, 2000, 0, 96000},  // free 2 s is well inside the line
        {48000, false, 120, 1, 0, 48},
        {22050, false, 120, 100, 0, 2205},
    };
    for (const auto& c : cases)
    {
        prepare(c.sr);
        wetOnly();
        p[dlySync] = c.sync ? 1.0f : 0.0f;
        p[dlyTime] = c.timeMs;
        p[dlyDiv] = float(c.division);
        p.ctx.bpm = c.bpm;
        auto left = signals::impulses(c.expected + 2000, 0, 0);
        left[0] = 1.0f;
        auto right = left;
        run(left, right);
        EXPECT_EQ(indexOfPeak(left), c.expected);
        EXPECT_EQ(indexOfPeak(right), c.expected);
        EXPECT_NEAR(left[c.expected], 1.0f, 1e-6f);
        EXPECT_NEAR(left[0], 0.0f, 1e-9f);
    }
}

TEST_F(DelayFixture, PingPongAlternatesStartingOnTheLeft)
{
    prepare(48000.0f);
    longEchoes(1.0f);
    p[dlyTone] = 20000.0f;
    const std::size_t D = 4800;
    std::vector<float> left = burst(6 * D), right(6 * D, 0.0f);
    run(left, right);
    for (int echo = 1; echo <= 4; ++echo)
    {
        const std::size_t at = std::size_t(echo) * D + 24;
        const double l = energy(left, at, 200), r = energy(right, at, 200);
        const bool onLeft = (echo % 2) == 1;
        EXPECT_GT(onLeft ? l : r, 1e-4) << "echo " << echo;
        EXPECT_LT(onLeft ? r : l, 1e-9) << "echo " << echo;
    }
    // The first echo carries the mono sum of the input, half the left-only burst.
    EXPECT_NEAR(measure::peak(left.data() + D - 100, 300), 0.5f, 0.01f);
}

TEST_F(DelayFixture, StereoModeKeepsEachSideOnItsOwn)
{
    prepare(48000.0f);
    longEchoes(0.0f);
    std::vector<float> left = burst(4 * 4800), right(4 * 4800, 0.0f);
    run(left, right);
    EXPECT_GT(energy(left, 2 * 4800 + 24, 200), 1e-4);  // the second echo is on the left too
    EXPECT_EQ(measure::peak(right), 0.0f);
}

TEST_F(DelayFixture, TimeChangeGlidesAndResetJumps)
{
    prepare(48000.0f);
    p[dlySync] = 0.0f;
    p[dlyTime] = 100.0f;
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    run(left, right);
    EXPECT_FLOAT_EQ(delay.smoothed, 4800.0f);  // the first call takes the target at once
    p[dlyTime] = 200.0f;
    std::vector<float> glide(3840, 0.0f), glideR(3840, 0.0f);  // 80 ms
    run(glide, glideR);
    EXPECT_NEAR((delay.smoothed - 4800.0f) / 4800.0f, 1.0 - std::exp(-1.0), 0.005);
    delay.reset();
    run(left, right);
    EXPECT_FLOAT_EQ(delay.smoothed, 9600.0f);
}

TEST_F(DelayFixture, MixZeroPassesInputUnchanged)
{
    prepare(48000.0f);
    p[dlyMix] = 0.0f;
    p[dlyFeedback] = 0.95f;
    auto left = signals::noise(48000, 1.0f, 4u);
    auto right = signals::noise(48000, 1.0f, 5u);
    const auto dryL = left, dryR = right;
    run(left, right);
    EXPECT_EQ(left, dryL);
    EXPECT_EQ(right, dryR);
}

TEST(Delay, ProcessingBeforePrepareLeavesTheInput)
{
    tx::Delay delay;
    fxtest::ParamBlock p;
    p[dlyMix] = 1.0f;
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 0.5f;
    delay.process(left, right, 64, p.ctx);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i] + right[i], 1.0f);
}

// Moving between rates resizes the lines and restarts their write indices; the delay
// keeps running at the new rate with its time in the new samples.
TEST_F(DelayFixture, RateChangesStayInsideTheLines)
{
    const float rates[] = {48000, 44100, 48000, 192000, 22050, 96000, 8000};
    p[dlySync] = 0.0f;
    p[dlyTime] = 2000.0f;
    p[dlyFeedback] = 0.95f;
    p[dlyMix] = 1.0f;
    for (float sr : rates)
    {
        prepare(sr);
        const int n = int(sr * 2.1f);
        auto left = signals::noise(std::size_t(n), 0.5f, 6u);
        auto right = signals::noise(std::size_t(n), 0.5f, 7u);
        run(left, right);
        for (const auto& line : delay.lines)
        {
            ASSERT_GE(line.pos, 0);
            ASSERT_LT(line.pos, line.size());
        }
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << sr;
        ASSERT_NEAR(delay.smoothed, std::min(2.0f * sr, float(delay.lines[0].size() - 6)), 1.0f) << sr;
    }
}

TEST_F(DelayFixture, NonFiniteTempoAndTimeTerminateAndStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float sync, bpm, time, division;
    };
    const Case cases[] = {{1, nan, 375, 5}, {1, inf, 375, 5}, {1, -inf, 375, 5}, {1, 120, 375, nan},
                          {0, 120, nan, 5}, {0, 120, inf, 5}, {0, 120, -50, 5},  {1, 0, 375, 1e30f}};
    for (const auto& c : cases)
    {
        prepare(48000.0f);
        p[dlySync] = c.sync;
        p.ctx.bpm = c.bpm;
        p[dlyTime] = c.time;
        p[dlyDiv] = c.division;
        p[dlyTone] = nan;
        const float target = delay.targetSamples(p.ctx);
        EXPECT_TRUE(target >= 1.0f && target <= float(delay.lines[0].size() - 6));
        auto left = signals::noise(9600, 0.5f, 8u);
        auto right = left;
        run(left, right);
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(left));
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(right));
    }
}

TEST_F(DelayFixture, ExtremeSettingsStayFiniteWithoutDenormals)
{
    for (float pingPong : {0.0f, 1.0f})
    {
        prepare(48000.0f);
        p[dlySync] = 0.0f;
        p[dlyTime] = 1.0f;  // a 1 ms loop at the top feedback rings hardest
        p[dlyFeedback] = 0.95f;
        p[dlyTone] = 20000.0f;
        p[dlyMix] = 1.0f;
        p[dlyPingpong] = pingPong;
        const std::size_t n = 48000 * 4;
        auto left = signals::noise(n, 1.0f, 10u);
        auto right = signals::impulses(n, 9000);
        for (std::size_t i = n / 4; i < n; ++i)
            left[i] = right[i] = 0.0f;  // then a long silence for the tail to die in
        run(left, right);
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(left));
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(right));
        EXPECT_LT(measure::peak(left), 4.0f);
        EXPECT_EQ(left.back(), 0.0f);
    }
}

// The stepping tap used by the comb and network loops reads what the line's own
// interpolated read gives at pos - delay, across the wrap and for whole delays.
TEST(DelayTap, MatchesTheLinesInterpolatedRead)
{
    const float delays[] = {1.0f, 1.5f, 2.25f, 7.0f, 54.545f, 97.999f, 98.0f};
    for (float d : delays)
    {
        tx::DelayLine line, reference;
        line.resize(100);
        reference.resize(100);
        const auto input = signals::noise(1000, 1.0f, 40u);
        for (std::size_t start = 0; start < input.size(); start += 64)
        {
            tx::DelayTap tap(line, d);
            for (std::size_t i = start; i < std::min(input.size(), start + 64); ++i)
            {
                const float expected = reference.readBack(d);
                ASSERT_NEAR(tap.read(), expected, 1e-5f) << "delay " << d << " at " << i;
                ASSERT_NEAR(tap.readAt(d), expected, 1e-5f) << "delay " << d << " at " << i;
                tap.push(input[i]);
                reference.write(input[i]);
            }
            tap.close(line);
            ASSERT_EQ(line.pos, reference.pos);
        }
    }
}
