/*
 * Feeds impulses and noise through tx::Reverb and measures decay, damping, stereo spread and first
 * arrival from the output. A test sets parameters in p, prepares the reverb for a sample rate,
 * lets the fixture or runChunked process the buffers in place, and then passes them to the
 * measuring helpers. Settings stay in p between runs, while the reset in prepare separates one
 * response from the next. Expected times are turned into sample counts from the rate, so the rate
 * given to prepare and the one used for measuring must agree.
 */
#include "engine/fx/Reverb.h"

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

struct ReverbFixture : ::testing::Test
{
    tx::Reverb reverb;
    fxtest::ParamBlock p;

    // The reset must follow prepare, as prepare by itself can leave ringing from an earlier run in
    // the reverb.
    void prepare(float sr)
    {
        reverb.prepare(sr);
        reverb.reset();
    }

    void run(std::vector<float>& left, std::vector<float>& right)
    {
        fxtest::runChunked(reverb, left.data(), right.data(), int(left.size()), p.ctx);
    }

    // The wet response to a unit impulse on both sides.
    void impulseResponse(std::size_t n, std::vector<float>& left, std::vector<float>& right)
    {
        // Assigning zeros also wipes the previous response, so the same two vectors can be passed
        // in again. n must be at least 1, since the impulse is written to index 0.
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        left[0] = right[0] = 1.0f;
        run(left, right);
    }
};

// Decay rate in dB per second from the RMS of two windows of a tail.
double decayDbPerSecond(const std::vector<float>& x, double sr, double t0, double t1, double window = 0.05)
{
    // The default window is 0.05 s, or 2400 samples at 48 kHz. The signal must reach at least t1 +
    // window, because the pointers below are not checked against its length.
    const auto w = std::size_t(window * sr);
    const double a = measure::rms(x.data() + std::size_t(t0 * sr), w);
    const double b = measure::rms(x.data() + std::size_t(t1 * sr), w);
    // A falling tail gives a negative rate. A drop from -20 dB to -56 dB between 0.25 s and 0.55 s
    // is -36 / 0.3 = -120 dB per second.
    return (measure::toDb(b) - measure::toDb(a)) / (t1 - t0);
}

// Gives 1 for equal signals, about 0 for unrelated ones and -1 for inverted ones, over the range
// from up to but not including to. Both ranges need some signal, as silence would divide zero by
// zero.
double correlation(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}
} // namespace

TEST_F(ReverbFixture, TailFallsSixtyDecibelsInTheDecayTime)
{
    struct Case
    {
        float decay, size;
    };
    const Case cases[] = {{0.5f, 0.3f}, {1.0f, 0.6f}, {2.5f, 1.0f}, {4.0f, 0.0f}};
    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        prepare(float(sr));
        p[revMix] = 1.0f;
        p[revDamp] = 20000.0f;  // damping would shorten the tail on top of the decay
        p[revPredelay] = 0.0f;
        p[revDecay] = c.decay;
        p[revSize] = c.size;
        std::vector<float> left, right;
        // The extra half second covers the 0.25 s start offset and the last window. For decay 0.5
        // the second window ends at 0.25 + 0.3 + 0.05 = 0.6 s of a 1.0 s response.
        impulseResponse(std::size_t(sr * (c.decay + 0.5)), left, right);
        // Measure after the build-up, over most of the decay time.
        const double rate = decayDbPerSecond(left, sr, 0.25, 0.25 + 0.6 * c.decay);
        // Rate times decay time is the fall over one decay time, ideally -60 dB. The margin of 9
        // dB allows 15 percent either way.
        EXPECT_NEAR(rate * c.decay, -60.0, 9.0) << "decay " << c.decay << " size " << c.size;
    }
}

TEST_F(ReverbFixture, DampingShortensTheHighs)
{
    prepare(48000.0f);
    p[revMix] = 1.0f;
    p[revDecay] = 2.0f;
    p[revDamp] = 1000.0f;
    std::vector<float> left, right;
    impulseResponse(48000, left, right);
    const std::vector<float> tail(left.begin() + 24000, left.begin() + 48000);
    // 1 kHz damping leaves far less at 8 kHz than at 300 Hz in the late tail.
    EXPECT_LT(measure::toneMagnitude(tail, 8000, 48000), 0.01 * measure::toneMagnitude(tail, 300, 48000));
}

TEST_F(ReverbFixture, WidthSetsTheStereoSpread)
{
    const double sr = 48000.0;
    prepare(float(sr));
    p[revMix] = 1.0f;
    p[revWidth] = 0.0f;
    std::vector<float> left, right;
    impulseResponse(std::size_t(sr), left, right);
    EXPECT_EQ(left, right);  // width 0: the same wet signal on both sides
    // Two silent channels would also be equal, so the level is checked as well.
    EXPECT_GT(measure::rms(left), 1e-3);

    // Preparing again clears the tail of the previous width, while mix 1 is still set in p.
    prepare(float(sr));
    p[revWidth] = 1.0f;
    impulseResponse(std::size_t(sr), left, right);
    // The first 0.1 s is left out, so the comparison rests on the dense tail and not on the first
    // arrivals.
    const double wide = correlation(left, right, std::size_t(0.1 * sr), std::size_t(sr));
    prepare(float(sr));
    p[revWidth] = 0.5f;
    impulseResponse(std::size_t(sr), left, right);
    const double half = correlation(left, right, std::size_t(0.1 * sr), std::size_t(sr));
    EXPECT_LT(std::fabs(wide), 0.5);
    EXPECT_GT(half, wide + 0.2);
}

TEST_F(ReverbFixture, PredelayHoldsTheFirstArrival)
{
    struct Case
    {
        float predelayMs;
        std::size_t predelaySamples;
    };
    // At 48 kHz a millisecond is 48 samples, so 50 ms is 2400. A predelay of 0 is still expected
    // to cost one sample.
    const Case cases[] = {{0.0f, 1}, {50.0f, 2400}, {200.0f, 9600}};
    for (const auto& c : cases)
    {
        // A fresh reverb: a rate change keeps the damping memories ringing from before.
        tx::Reverb fresh;
        fresh.prepare(48000.0f);
        p[revMix] = 1.0f;
        p[revSize] = 0.0f;
        p[revPredelay] = c.predelayMs;
        std::vector<float> left(c.predelaySamples + 4800, 0.0f), right(left.size(), 0.0f);
        left[0] = right[0] = 1.0f;
        fxtest::runChunked(fresh, left.data(), right.data(), int(left.size()), p.ctx);
        // The shortest network line at size 0 is 0.4 * 31.7 ms, less its 6-sample modulation.
        const std::size_t firstLine = std::size_t(0.4 * 31.7e-3 * 48000.0) - 6;
        // The first line length is 608.64 cut to 608, less 6, which is 602. Silence is therefore
        // expected for 603, 3002 and 10202 samples in the three cases.
        const std::size_t silentUntil = c.predelaySamples + firstLine;
        // Exact zero is possible because mix 1 removes the dry impulse and a new reverb has empty
        // lines. The next check then requires an arrival within 400 samples, so a reverb that
        // stays silent fails too.
        EXPECT_EQ(measure::peak(left.data(), silentUntil), 0.0f) << c.predelayMs;
        EXPECT_GT(measure::peak(left.data() + silentUntil, 400), 1e-3f) << c.predelayMs;
    }
}

TEST_F(ReverbFixture, MixZeroPassesInputUnchanged)
{
    prepare(48000.0f);
    p[revMix] = 0.0f;
    p[revDecay] = 20.0f;
    auto left = signals::noise(48000, 1.0f, 11u);
    auto right = signals::noise(48000, 1.0f, 12u);
    const auto dryL = left, dryR = right;
    run(left, right);
    // Equality is exact, so the 20 second tail must not leak into the output at all.
    EXPECT_EQ(left, dryL);
    EXPECT_EQ(right, dryR);
}

TEST(Reverb, ProcessingBeforePrepareLeavesTheInput)
{
    tx::Reverb reverb;
    fxtest::ParamBlock p;
    p[revMix] = 1.0f;
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 0.25f;
    reverb.process(left, right, 64, p.ctx);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i] + right[i], 0.5f);
}

TEST_F(ReverbFixture, ExtremeSettingsStayFiniteWithoutDenormals)
{
    struct Case
    {
        float sr, size, decay, damp, predelay;
    };
    // Each row sets rate, size, decay, damping and predelay. The 20000 Hz damping lies above half
    // the sample rate at 22050 and at 8000, which tests how the filter copes with a cutoff it
    // cannot reach.
    const Case cases[] = {
        {48000, 1, 20, 20000, 200}, {48000, 0, 0.2f, 1000, 0}, {22050, 1, 20, 20000, 0},
        {22050, 0, 0.2f, 20000, 200}, {192000, 1, 20, 1000, 200}, {8000, 1, 20, 20000, 200},
    };
    for (const auto& c : cases)
    {
        prepare(c.sr);
        p[revMix] = 1.0f;
        p[revSize] = c.size;
        p[revDecay] = c.decay;
        p[revDamp] = c.damp;
        p[revPredelay] = c.predelay;
        const auto n = std::size_t(c.sr * 4);
        auto left = signals::noise(n, 1.0f, 13u);
        auto right = signals::impulses(n, std::size_t(c.sr / 3));
        for (std::size_t i = n / 8; i < n; ++i)
            left[i] = 0.0f;  // the short decays die out in the silence
        run(left, right);
        const std::string where = "sr " + std::to_string(c.sr) + " decay " + std::to_string(c.decay);
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << where;
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(right)) << where;
        ASSERT_LT(measure::peak(left), 10.0f) << where;
    }
}

TEST_F(ReverbFixture, RateChangesStayInsideTheLines)
{
    p[revMix] = 0.5f;
    p[revSize] = 1.0f;
    p[revPredelay] = 200.0f;
    // The same reverb goes through every rate, and the last step from 192000 to 22050 is the
    // largest drop. A position kept from the long lines would then lie beyond the end of the short
    // ones.
    for (float sr : {48000.0f, 44100.0f, 48000.0f, 192000.0f, 22050.0f})
    {
        prepare(sr);
        auto left = signals::noise(std::size_t(sr / 2), 0.5f, 14u);
        auto right = left;
        run(left, right);
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << sr;
        // A position equal to the size is already outside, hence the strict comparison.
        for (const auto& line : reverb.lines)
            ASSERT_LT(line.pos, line.size());
    }
}
