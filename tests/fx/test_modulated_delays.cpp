// Chorus, flanger and hyper measured as delays: impulse responses at known modulation
// phases, the flanger's comb notches and its recirculation sign.
#include "engine/fx/Chorus.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Hyper.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace tx::fxp;
constexpr float kRate = 48000.0f;

struct Pulse
{
    double centre;  // area-weighted position in samples after the impulse
    double area;
};

// The response's pulses: runs of samples above a threshold, each reduced to its centre.
std::vector<Pulse> pulses(const std::vector<float>& y, std::size_t from, float threshold = 1e-3f)
{
    std::vector<Pulse> found;
    for (std::size_t i = from; i < y.size();)
    {
        if (std::fabs(y[i]) < threshold)
        {
            ++i;
            continue;
        }
        double area = 0.0, moment = 0.0;
        for (; i < y.size() && std::fabs(y[i]) >= threshold; ++i)
        {
            area += y[i];
            moment += y[i] * double(i - from);
        }
        found.push_back({moment / area, area});
    }
    return found;
}

// Runs an effect over zeros until `at`, then an impulse on the chosen channels, and
// returns both outputs.
template <typename Effect>
void impulseAt(Effect& fx, const tx::FxContext& ctx, std::size_t at, std::size_t tail, std::vector<float>& l,
               std::vector<float>& r, float amplitude = 1.0f, bool rightToo = true)
{
    l.assign(at + tail, 0.0f);
    r.assign(at + tail, 0.0f);
    l[at] = amplitude;
    if (rightToo)
        r[at] = amplitude;
    fxtest::runChunked(fx, l.data(), r.data(), int(l.size()), ctx);
}

TEST(Chorus, DepthZeroIsTheAverageOfTwoFixedTaps)
{
    tx::Chorus ch;
    ch.prepare(kRate);
    fxtest::ParamBlock p;
    p[choDepth] = 0.0f;
    p[choMix] = 1.0f;
    std::vector<float> l, r;
    impulseAt(ch, p.ctx, 100, 1000, l, r);
    const std::vector<Pulse> got = pulses(l, 100);
    ASSERT_EQ(got.size(), 2u);
    // 11 ms and 1.37 x 11 ms (about 15.07 ms), each read one sample after its write.
    EXPECT_NEAR(got[0].centre, 527.0, 0.01);
    EXPECT_NEAR(got[1].centre, 722.36, 0.02);
    EXPECT_NEAR(got[0].area, 0.5, 1e-4);
    EXPECT_NEAR(got[1].area, 0.5, 1e-4);
}

TEST(Chorus, TapsSweepInOppositeDirectionsWithTheRightChannelAhead)
{
    // At 0.05 Hz a quarter cycle is 5 s. Left phase 0.25: tap A at its shortest, tap B
    // at its longest; the right channel, a quarter ahead, passes the centres then. Near
    // a centre the delay moves fastest, so those positions are held less tightly.
    struct Case { double seconds; double left[2]; double right[2]; double leftTol, rightTol; };
    const Case cases[] = {
        {5.0, {722.36, 815.0}, {671.0, 866.36}, 0.6, 3.0},   // left 0.25, right 0.5
        {10.0, {671.0, 866.36}, {527.0, 1010.36}, 3.0, 0.6}, // left 0.5, right 0.75
    };
    for (const Case& c : cases)
    {
        tx::Chorus ch;
        ch.prepare(kRate);
        fxtest::ParamBlock p;
        p[choRate] = 0.05f;
        p[choDepth] = 1.0f;
        p[choMix] = 1.0f;
        std::vector<float> l, r;
        const std::size_t at = std::size_t(c.seconds * kRate) - 700;
        impulseAt(ch, p.ctx, at, 1100, l, r);
        const std::vector<Pulse> pl = pulses(l, at), pr = pulses(r, at);
        ASSERT_EQ(pl.size(), 2u) << c.seconds;
        ASSERT_EQ(pr.size(), 2u) << c.seconds;
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_NEAR(pl[std::size_t(k)].centre, c.left[k], c.leftTol) << c.seconds << " s";
            EXPECT_NEAR(pr[std::size_t(k)].centre, c.right[k], c.rightTol) << c.seconds << " s";
            EXPECT_NEAR(pl[std::size_t(k)].area, 0.5, 0.01);
        }
    }
}

struct FlangerFixture : ::testing::Test
{
    tx::Flanger fl;
    fxtest::ParamBlock p;
    void SetUp() override
    {
        fl.prepare(kRate);
        p[flaDepth] = 0.0f;
        p[flaFeedback] = 0.0f;
        p[flaMix] = 1.0f;
    }
};

TEST_F(FlangerFixture, CombNotchesOfTheFixedDelay)
{
    // 1 sample + 0.5 ms = 25 samples: notches at odd multiples of 960 Hz.
    struct Case { double hz; double minDb; double maxDb; };
    for (const Case c : {Case{960.0, -200.0, -35.0}, Case{2880.0, -200.0, -35.0}, Case{1920.0, -0.2, 0.2}, Case{480.0, -3.3, -2.7}})
    {
        SetUp();
        const std::vector<float> x = signals::sine(c.hz, kRate, 8192, 0.05f);
        std::vector<float> l = x, r = x;
        fxtest::runChunked(fl, l.data(), r.data(), int(l.size()), p.ctx);
        const double db = measure::toDb(measure::toneMagnitude(l.data() + 1024, 7168, c.hz, kRate) / 0.05);
        EXPECT_GT(db, c.minDb) << c.hz;
        EXPECT_LT(db, c.maxDb) << c.hz;
    }
}

TEST_F(FlangerFixture, DelaySweepsFromHalfAMillisecondToSixAndAHalf)
{
    p[flaRate] = 0.25f;
    p[flaDepth] = 1.0f;
    // Left phase 0: 25 samples; phase 0.5 (2 s in): 25 + 6 ms = 313.
    struct Case { std::size_t at; double echo; };
    for (const Case c : {Case{200, 25.0}, Case{96000 - 150, 313.0}})
    {
        SetUp();
        p[flaRate] = 0.25f;
        p[flaDepth] = 1.0f;
        std::vector<float> l, r;
        impulseAt(fl, p.ctx, c.at, 400, l, r, 0.01f);
        const std::vector<Pulse> got = pulses(l, c.at, 1e-5f);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NEAR(got[0].centre, 0.0, 1e-6);
        EXPECT_NEAR(got[1].centre, c.echo, 0.2);
    }
}

TEST_F(FlangerFixture, NegativeFeedbackInvertsEachRecirculation)
{
    p[flaFeedback] = -0.9f;
    std::vector<float> l, r;
    impulseAt(fl, p.ctx, 10, 200, l, r, 0.01f);
    const std::vector<Pulse> got = pulses(l, 10, 1e-6f);
    ASSERT_GE(got.size(), 4u);
    for (std::size_t k = 1; k < 4; ++k)
    {
        EXPECT_NEAR(got[k].centre, 25.0 * double(k), 1e-3);
        EXPECT_EQ(got[k].area > 0.0, k % 2 == 1) << "echo " << k;
        EXPECT_NEAR(std::fabs(got[k].area), 0.005 * std::pow(0.9, double(k - 1)), 2e-5);
    }
}

// The flanger written out sample by sample: read, write the saturated sum, mix.
std::vector<float> plainFlanger(const std::vector<float>& x, float rate, float sr, float depth, float fb)
{
    tx::DelayLine line;
    line.resize(int(0.02f * sr) + 4);
    float phase = 0.0f;
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        phase += rate / sr;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float c = float(std::cos(2.0 * M_PI * double(phase)));
        const float u = line.read(float(line.pos) - (depth * 0.006f * sr * (0.5f - 0.5f * c) + 0.0005f * sr + 1.0f));
        line.write(std::tanh(fb * u + x[i]));
        y[i] = (u + x[i]) * 0.5f;
    }
    return y;
}

TEST_F(FlangerFixture, MatchesThePlainAlgorithmAtEveryRate)
{
    for (float sr : {1000.0f, 8000.0f, 44100.0f, 48000.0f, 192000.0f})
    {
        fl = tx::Flanger();
        fl.prepare(sr);
        p[flaRate] = 3.0f;
        p[flaDepth] = 1.0f;
        p[flaFeedback] = -0.9f;
        const std::vector<float> x = signals::noise(std::size_t(sr) / 2, 0.8f, 3);
        std::vector<float> l = x, r = x;
        fxtest::runChunked(fl, l.data(), r.data(), int(x.size()), p.ctx);
        const std::vector<float> expected = plainFlanger(x, 3.0f, sr, 1.0f, -0.9f);
        float worst = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(l[i] - expected[i]));
        EXPECT_LT(worst, 1e-3f) << sr;
    }
}

struct HyperFixture : ::testing::Test
{
    tx::Hyper hy;
    fxtest::ParamBlock p;
    void SetUp() override
    {
        hy.prepare(kRate);
        hy.reset();
        p[hypDetune] = 0.0f;
        p[hypRate] = 0.05f;
        p[hypMix] = 1.0f;
    }
};

TEST_F(HyperFixture, EachSideAveragesItsThreeVoicesAndSizeAddsTheOtherSide)
{
    // Left voices 0, 2, 4 sit 8, 13.6 and 19.2 ms back (plus up to 0.5 ms of sweep);
    // with size 1 the right side hears them again 17 ms + 1 sample later at 0.6.
    const double base[3] = {384.0, 652.8, 921.6};
    for (float size : {0.0f, 1.0f})
    {
        SetUp();
        p[hypSize] = size;
        std::vector<float> l, r;
        impulseAt(hy, p.ctx, 50, 2000, l, r, 1.0f, false);
        const std::vector<Pulse> pl = pulses(l, 50), pr = pulses(r, 50);
        ASSERT_EQ(pl.size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GT(pl[std::size_t(k)].centre, base[k] - 1.0);
            EXPECT_LT(pl[std::size_t(k)].centre, base[k] + 24.0);
            EXPECT_NEAR(pl[std::size_t(k)].area, 1.0 / 3.0, 1e-3);
        }
        if (size == 0.0f)
        {
            EXPECT_TRUE(pr.empty());
            continue;
        }
        ASSERT_EQ(pr.size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(pr[std::size_t(k)].centre, pl[std::size_t(k)].centre + 817.0, 1.0);
            EXPECT_NEAR(pr[std::size_t(k)].area, 0.2, 1e-3);
        }
    }
}
} // namespace
