/*
 * Measures the equaliser from outside, by passing sines, noise and impulses through it in chunks
 * and checking what comes out. The fixture holds one equaliser and one parameter block; a test
 * prepares the equaliser, writes the parameters, then runs audio that is overwritten in place.
 * Gain tests compare levels in dB after settling, while the stress tests ask only for finite,
 * bounded output. Parameters outlive a new prepare, so loops over several settings must write
 * every one they depend on.
 */
#include "engine/fx/Eq.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
using tx::fxp::eqHigh;
using tx::fxp::eqLow;
using tx::fxp::eqMid;
using tx::fxp::eqMidFreq;

// GoogleTest builds a new fixture for each test, so settings never leak between tests, only
// between the runs inside one.
struct EqFixture : ::testing::Test
{
    tx::Eq eq;
    fxtest::ParamBlock p;

    // The reset clears what the previous run left in the filters, so each case starts from
    // silence; the parameter block is left alone.
    void prepare(float sr)
    {
        eq.prepare(sr);
        eq.reset();
    }

    // Gain in dB on both channels for a sine, after the filters settle.
    void gainDb(double frequency, double sr, double& leftDb, double& rightDb)
    {
        // One second of signal, of which the first half is discarded as settling time. The
        // remaining half second still holds 10 full cycles at 20 Hz, so no partial cycle skews the
        // RMS.
        const int n = int(sr);
        auto left = signals::sine(frequency, sr, std::size_t(n), 0.25f);
        auto right = left;
        fxtest::runChunked(eq, left.data(), right.data(), n, p.ctx);
        // RMS of a sine with amplitude 0.25, about 0.177, so an unchanged signal reads 0 dB.
        const double ref = 0.25 * std::sqrt(0.5);
        leftDb = measure::toDb(measure::rms(left.data() + n / 2, std::size_t(n - n / 2)) / ref);
        rightDb = measure::toDb(measure::rms(right.data() + n / 2, std::size_t(n - n / 2)) / ref);
    }
};
} // namespace

TEST_F(EqFixture, FlatSettingsAreTransparent)
{
    prepare(48000.0f);
    auto left = signals::noise(48000, 0.5f, 1u);
    // A different seed from the left channel, so swapped or mixed channels would fail the
    // comparison.
    auto right = signals::noise(48000, 0.5f, 2u);
    // Copies are needed because the run overwrites its buffers.
    const auto dryL = left, dryR = right;
    fxtest::runChunked(eq, left.data(), right.data(), 48000, p.ctx);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR(left[i], dryL[i], 1e-5f);
        ASSERT_NEAR(right[i], dryR[i], 1e-5f);
    }
}

TEST_F(EqFixture, GainAtTheBandCentres)
{
    struct Case
    {
        float low, midFreq, mid, high;
        double frequency;
        double expectedDb;
        const char* what;
    };
    // Shelf corners are expected at half the set gain in dB: 12 gives 6 at 120 Hz, and -9 gives
    // -4.5 at 7 kHz.
    const Case cases[] = {
        {12, 1000, 0, 0, 20, 12, "low shelf plateau"},
        {12, 1000, 0, 0, 120, 6, "low shelf corner at 120 Hz"},
        {-15, 1000, 0, 0, 25, -15, "low shelf cut"},
        {0, 1000, 9, 0, 1000, 9, "peak at 1 kHz"},
        {0, 250, -12, 0, 250, -12, "peak cut at 250 Hz"},
        {0, 5000, 15, 0, 5000, 15, "peak at 5 kHz"},
        {0, 1000, 0, -9, 7000, -4.5, "high shelf corner at 7 kHz"},
        {0, 1000, 0, 15, 20000, 15, "high shelf plateau"},
        {6, 1000, 0, -6, 1000, 0, "both shelves leave the middle"},
    };
    for (float sr : {48000.0f, 96000.0f})
        for (const auto& c : cases)
        {
            prepare(sr);
            p[eqLow] = c.low;
            p[eqMidFreq] = c.midFreq;
            p[eqMid] = c.mid;
            p[eqHigh] = c.high;
            double l = 0, r = 0;
            gainDb(c.frequency, sr, l, r);
            // The high-shelf plateau is only reached well above 7 kHz; at 48 kHz, 20 kHz is close.
            EXPECT_NEAR(l, c.expectedDb, 0.5) << c.what << " at " << sr;
            // Both channels receive the same sine, so a gap between them would mean they are
            // filtered differently.
            EXPECT_NEAR(r, l, 1e-6) << c.what << " at " << sr;
        }
}

TEST_F(EqFixture, RedesignsForANewRateAndANewSetting)
{
    prepare(48000.0f);
    p[eqMidFreq] = 2000.0f;
    p[eqMid] = 12.0f;
    double l = 0, r = 0;
    gainDb(2000, 48000, l, r);
    EXPECT_NEAR(l, 12.0, 0.3);
    // Same parameters at another rate: the centre must stay at 2 kHz.
    prepare(44100.0f);
    // Coefficients kept from 48 kHz would put the peak at 2000 * 44100 / 48000 = 1837.5 Hz and
    // miss the expected gain.
    gainDb(2000, 44100, l, r);
    EXPECT_NEAR(l, 12.0, 0.3);
    // A new value is picked up on the next call.
    p[eqMid] = -6.0f;
    // No prepare comes before this run, so the parameter change alone must trigger the new design;
    // the discarded first half hides the transition.
    gainDb(2000, 44100, l, r);
    EXPECT_NEAR(l, -6.0, 0.3);
}

// At low device rates the mid band's 10 kHz and the 7 kHz shelf lie at or above Nyquist;
// every filter must stay stable anyway.
TEST_F(EqFixture, StaysStableWithExtremeSettingsAtLowRates)
{
    // Each row is low gain, mid frequency, mid gain, high gain.
    const float settings[][4] = {{15, 10000, 15, 15}, {-15, 10000, -15, -15}, {15, 100, 15, -15}, {-15, 100, 15, 15}};
    for (float sr : {22050.0f, 11025.0f, 8000.0f})
        for (const auto& s : settings)
        {
            prepare(sr);
            p[eqLow] = s[0];
            p[eqMidFreq] = s[1];
            p[eqMid] = s[2];
            p[eqHigh] = s[3];
            // Two seconds of signal followed by one of silence.
            const int n = int(sr) * 3;
            auto left = signals::noise(std::size_t(n), 0.5f, 3u);
            auto right = signals::impulses(std::size_t(n), 4000);
            // Silence at the end lets the states decay towards denormals.
            for (int i = 2 * n / 3; i < n; ++i)
                left[std::size_t(i)] = right[std::size_t(i)] = 0.0f;
            fxtest::runChunked(eq, left.data(), right.data(), n, p.ctx);
            const std::string where = "sr " + std::to_string(sr) + " mid " + std::to_string(s[1]);
            ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << where;
            ASSERT_FALSE(measure::hasNonFiniteOrDenormal(right)) << where;
            // +15 dB on three overlapping bands at most multiplies a full-scale signal by ~20.
            ASSERT_LT(measure::peak(left), 40.0f) << where;
            ASSERT_LT(measure::peak(right), 40.0f) << where;
        }
}

TEST_F(EqFixture, NonFiniteParametersKeepTheOutputFinite)
{
    prepare(48000.0f);
    // NaN makes ordered comparisons false, so a simple range clamp can let it through into the
    // coefficients.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p[eqLow] = nan;
    p[eqMidFreq] = nan;
    p[eqMid] = std::numeric_limits<float>::infinity();
    p[eqHigh] = nan;
    auto left = signals::noise(4800);
    auto right = signals::noise(4800, 1.0f, 9u);
    fxtest::runChunked(eq, left.data(), right.data(), 4800, p.ctx);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(left));
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(right));
}
