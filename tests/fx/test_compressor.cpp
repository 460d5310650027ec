#include "engine/fx/Compressor.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace tx::fxp;

struct CompressorFixture : ::testing::Test
{
    tx::Compressor comp;
    fxtest::ParamBlock p;

    void prepare(float sr)
    {
        comp.prepare(sr);
        comp.reset();
    }

    void run(std::vector<float>& left, std::vector<float>& right)
    {
        fxtest::runChunked(comp, left.data(), right.data(), int(left.size()), p.ctx);
    }
};

// A square wave has a constant magnitude, so an envelope follower settles on it exactly.
std::vector<float> square(double frequency, double sr, std::size_t n, float amplitude)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::fmod(double(i) * frequency / sr, 1.0) < 0.5 ? amplitude : -amplitude;
    return x;
}

float dbToLinear(double db) { return float(std::pow(10.0, db / 20.0)); }
} // namespace

TEST_F(CompressorFixture, CleanReducesAboveTheThresholdAtFourToOne)
{
    struct Case
    {
        float amount, makeupDb, mix;
        double inDb, outDb;
    };
    const Case cases[] = {
        {1.0f, 0, 1, -12, -30},     // threshold -36 dB, 24 dB over: 18 dB less
        {1.0f, 0, 1, -40, -40},     // below the threshold: untouched
        {0.5f, 0, 1, -6, -15},      // threshold -18 dB
        {0.0f, 0, 1, 6, 1.5},       // threshold at full scale: only overs are reduced
        {0.0f, 0, 1, -3, -3},
        {1.0f, 6, 1, -40, -34},     // makeup applies below the threshold too
        {1.0f, 0, 0.5f, -12, -12 + 20 * std::log10(0.5 * (1 + std::pow(10.0, -18.0 / 20)))},
    };
    for (const auto& c : cases)
    {
        prepare(48000.0f);
        p[cmpMode] = 0.0f;
        p[cmpAmount] = c.amount;
        p[cmpGain] = c.makeupDb;
        p[cmpMix] = c.mix;
        p[cmpTime] = 0.0f;
        auto left = square(500, 48000, 48000, dbToLinear(c.inDb));
        auto right = left;
        run(left, right);
        const double out = measure::toDb(measure::peak(left.data() + 24000, 24000));
        EXPECT_NEAR(out, c.outDb, 0.05) << "amount " << c.amount << " in " << c.inDb;
        EXPECT_EQ(left, right);
    }
}

TEST_F(CompressorFixture, TimeSetsAttackAndRelease)
{
    struct Case
    {
        float time;
        double attackMs, releaseMs;
    };
    const Case cases[] = {{0.0f, 0.5, 20.0}, {0.5f, 15.5, 220.0}, {1.0f, 30.5, 420.0}};
    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        tx::Compressor fresh;
        fresh.prepare(float(sr));
        p[cmpMode] = 0.0f;
        p[cmpTime] = c.time;
        // One time constant of a step up reaches 1 - 1/e of it, one of a step down leaves 1/e.
        const auto attack = std::size_t(std::lround(c.attackMs * 1e-3 * sr));
        std::vector<float> left(attack, 0.5f), right(attack, 0.5f);
        fxtest::runChunked(fresh, left.data(), right.data(), int(attack), p.ctx);
        EXPECT_NEAR(fresh.env[0] / 0.5f, 1.0 - std::exp(-1.0), 0.01) << c.time;
        std::vector<float> hold(std::size_t(sr), 0.5f), holdR(std::size_t(sr), 0.5f);
        fxtest::runChunked(fresh, hold.data(), holdR.data(), int(sr), p.ctx);
        const auto release = std::size_t(std::lround(c.releaseMs * 1e-3 * sr));
        std::vector<float> quiet(release, 0.0f), quietR(release, 0.0f);
        fxtest::runChunked(fresh, quiet.data(), quietR.data(), int(release), p.ctx);
        EXPECT_NEAR(fresh.env[0] / 0.5f, std::exp(-1.0), 0.01) << c.time;
    }
}

TEST(CompressorOtt, GainCurve)
{
    struct Case
    {
        float level, amount, gainDb;
    };
    const Case cases[] = {
        {-60, 1, 13.5f},   // upward: min(20, 0.75 * 18)
        {-50, 1, 6.0f},
        {-10, 1, -17.5f},  // downward: 0.875 * 20
        {0, 1, -26.25f},
        {-36, 1, 0.0f},    // between -42 and -30 dB nothing changes
        {-30, 1, 0.0f},
        {-42, 1, 0.0f},
        {-85, 1, 0.0f},    // below the floor nothing is raised
        {-120, 1, 0.0f},
        {-75, 1, 10.0f},   // the boost fades in over the 10 dB above the floor
        {-70, 1, 20.0f},
        {-60, 0, 0.0f},    // amount 0: every slope and the boost limit are 0
        {-10, 0, 0.0f},
        {-60, 0.5f, 10.0f},  // boost limited to 20 * 0.5 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR(tx::Compressor::ottGainDb(c.level, c.amount), c.gainDb, 1e-4) << c.level << " dB, amount " << c.amount;
}

// A gain that jumped where the level crosses a threshold would click on every decaying
// tail; the curve is continuous everywhere, the floor at -80 dB included.
TEST(CompressorOtt, GainCurveHasNoSteps)
{
    for (float amount : {0.1f, 0.5f, 1.0f})
    {
        float previous = tx::Compressor::ottGainDb(-140.0f, amount);
        for (float level = -140.0f; level <= 10.0f; level += 0.01f)
        {
            const float g = tx::Compressor::ottGainDb(level, amount);
            ASSERT_LT(std::fabs(g - previous), 0.05f) << level << " dB, amount " << amount;
            previous = g;
        }
    }
}

TEST_F(CompressorFixture, OttRaisesQuietBandsAndLowersLoudOnes)
{
    struct Case
    {
        double hz, inDb;
    };
    // Tones well inside one band each: low, mid (between the crossovers), high.
    const Case cases[] = {{548, -60}, {548, -10}, {548, -36}, {40, -60}, {40, -5}, {9000, -60}, {9000, -10}};
    for (const auto& c : cases)
    {
        prepare(48000.0f);
        p[cmpMode] = 1.0f;
        p[cmpAmount] = 1.0f;
        p[cmpTime] = 1.0f;
        auto left = signals::sine(c.hz, 48000, 96000, dbToLinear(c.inDb));
        auto right = left;
        run(left, right);
        const double gain =
            measure::toDb(measure::rms(left.data() + 48000, 48000) / (dbToLinear(c.inDb) * std::sqrt(0.5)));
        // The follower rides on a sine between its peak and 3 dB below, so the gain lies
        // between the curve's values at those two levels.
        const double a = tx::Compressor::ottGainDb(float(c.inDb), 1.0f);
        const double b = tx::Compressor::ottGainDb(float(c.inDb - 3.0), 1.0f);
        EXPECT_GE(gain, std::min(a, b) - 0.3) << c.hz << " Hz at " << c.inDb << " dB";
        EXPECT_LE(gain, std::max(a, b) + 0.3) << c.hz << " Hz at " << c.inDb << " dB";
    }
}

TEST_F(CompressorFixture, OttAtAmountZeroIsTheBandSplitCopy)
{
    for (double hz : {50.0, 1000.0, 8000.0})
    {
        prepare(48000.0f);
        p[cmpMode] = 1.0f;
        p[cmpAmount] = 0.0f;
        p[cmpGain] = 6.0f;
        auto left = signals::sine(hz, 48000, 48000, 0.25f);
        auto right = left;
        run(left, right);
        const double gain = measure::toDb(measure::rms(left.data() + 24000, 24000) / (0.25 * std::sqrt(0.5)));
        // The three bands sum to roughly flat, then the 6 dB of makeup.
        EXPECT_NEAR(gain, 6.0, 1.0) << hz;
    }
}

// A tone fading steadily through the -80 dB floor: its level, block by block, must fall
// smoothly; a gain step at the floor would drop it by the whole boost at once.
TEST_F(CompressorFixture, OttDecayingTailPassesTheFloorWithoutAStep)
{
    const double sr = 48000.0;
    for (float time : {0.0f, 0.5f})
    {
        prepare(float(sr));
        p[cmpMode] = 1.0f;
        p[cmpAmount] = 1.0f;
        p[cmpTime] = time;
        // 1 kHz from -40 dB down to -120 dB over 4 s: 20 dB per second.
        const auto n = std::size_t(4 * sr);
        std::vector<float> left(n);
        for (std::size_t i = 0; i < n; ++i)
            left[i] = float(std::pow(10.0, (-40.0 - 20.0 * double(i) / sr) / 20.0) *
                            std::sin(2.0 * M_PI * 1000.0 * double(i) / sr));
        auto right = left;
        run(left, right);
        const std::size_t block = 480;  // 10 ms: the input falls 0.2 dB per block
        const std::size_t settled = 10;  // the followers' attack and the filters' start
        double previous = measure::toDb(measure::rms(left.data() + settled * block, block));
        double biggestStep = 0.0;
        for (std::size_t b = settled + 1; b < n / block; ++b)
        {
            const double level = measure::toDb(measure::rms(left.data() + b * block, block));
            if (level > -150.0)
                biggestStep = std::max(biggestStep, std::fabs(level - previous));
            previous = level;
        }
        // In the fade the output falls 0.2 dB per block times (1 + 2 dB per dB of boost);
        // a step at the floor would drop it by the whole 20 dB boost.
        EXPECT_LT(biggestStep, 1.0) << "time " << time;
    }
}

TEST_F(CompressorFixture, MixZeroPassesInputWhileTheFollowersRun)
{
    for (float mode : {0.0f, 1.0f})
    {
        prepare(48000.0f);
        p[cmpMode] = mode;
        p[cmpAmount] = 1.0f;
        p[cmpGain] = 18.0f;
        p[cmpMix] = 0.0f;
        auto left = signals::noise(48000, 1.0f, 30u);
        auto right = signals::noise(48000, 1.0f, 31u);
        const auto dryL = left, dryR = right;
        run(left, right);
        EXPECT_EQ(left, dryL);
        EXPECT_EQ(right, dryR);
        EXPECT_GT(comp.env[0], 0.0f);
    }
}

TEST(Compressor, ProcessingBeforePrepareLeavesTheInput)
{
    tx::Compressor comp;
    fxtest::ParamBlock p;
    p[cmpMode] = 1.0f;
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 0.5f;
    comp.process(left, right, 64, p.ctx);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i] + right[i], 1.0f);
}

TEST_F(CompressorFixture, ExtremeSettingsStayFiniteWithoutDenormals)
{
    struct Case
    {
        float sr, mode, amount, time, gain;
    };
    const Case cases[] = {
        {48000, 1, 1, 0, 18}, {48000, 0, 1, 0, 18}, {22050, 1, 1, 1, -12}, {8000, 1, 1, 0, 18},
        {192000, 1, 1, 0, 18}, {11025, 0, 0, 1, 18},
    };
    for (const auto& c : cases)
    {
        prepare(c.sr);
        p[cmpMode] = c.mode;
        p[cmpAmount] = c.amount;
        p[cmpTime] = c.time;
        p[cmpGain] = c.gain;
        const auto n = std::size_t(c.sr * 3);
        auto left = signals::noise(n, 1.0f, 32u);
        auto right = signals::impulses(n, 7000);
        for (std::size_t i = n / 3; i < n; ++i)
            left[i] = right[i] = 0.0f;
        run(left, right);
        const std::string where = "sr " + std::to_string(c.sr) + " mode " + std::to_string(c.mode);
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << where;
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(right)) << where;
        ASSERT_LT(measure::peak(left), 40.0f) << where;
        for (float e : comp.env)
            ASSERT_FALSE(measure::hasNonFiniteOrDenormal(&e, 1)) << where;
    }
}
