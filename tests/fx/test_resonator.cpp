/*
 * Sends noise, impulses or silence through eight tuned combs, four per channel, and checks both
 * the sound and the comb lengths behind it. The usual path is to prepare the resonator, set held
 * notes and parameters in p, process the buffers in place, then measure them or read res.delay
 * directly. The settings live in p and not in the resonator, so a second run keeps earlier values
 * unless the test changes them. Tuning advances per processed chunk, so the buffer length decides
 * how far a glide has moved.
 */
#include "engine/fx/Resonator.h"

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

struct ResonatorFixture : ::testing::Test
{
    tx::Resonator res;
    fxtest::ParamBlock p;

    // The reset lets one fixture run several cases in a loop, each starting without the ring of
    // the case before it.
    void prepare(float sr)
    {
        res.prepare(sr);
        res.reset();
    }

    // Both buffers are overwritten with the output, so a test that needs the dry signal must copy
    // it first. The length comes from left, and right must be at least as long.
    void run(std::vector<float>& left, std::vector<float>& right)
    {
        fxtest::runChunked(res, left.data(), right.data(), int(left.size()), p.ctx);
    }
};
} // namespace

TEST_F(ResonatorFixture, RingsAtThePlayedNote)
{
    struct Case
    {
        int note;
        int octave;  // 0 down, 1 unison, 2 up
        double hz;
    };
    // The expected pitch includes the octave switch: note 69 is 440 Hz, so up gives 880 and down
    // gives 220.
    const Case cases[] = {{57, 1, 220.0}, {69, 2, 880.0}, {69, 0, 220.0}, {48, 1, measure::midiToHz(48)}};
    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        prepare(float(sr));
        p.hold({c.note});
        p[resOctave] = float(c.octave);
        p[resDecay] = 1.0f;
        p[resBright] = 0.8f;
        p[resSpread] = 0.0f;
        p[resMix] = 1.0f;
        auto left = signals::noise(std::size_t(sr * 1.5), 0.1f, 20u);
        auto right = signals::noise(std::size_t(sr * 1.5), 0.1f, 21u);
        run(left, right);
        // The first half second is dropped while the ring builds up, which leaves 48000 samples,
        // one full second, to measure.
        const std::vector<float> tail(left.begin() + 24000, left.end());
        // The strongest component within a semitone of the note, in 1-cent steps.
        double best = 0.0, bestHz = 0.0;
        for (int cents = -100; cents <= 100; ++cents)
        {
            // 1200 cents make an octave, so the scan covers 201 candidates from c.hz / 1.0595 to
            // c.hz * 1.0595.
            const double f = c.hz * std::pow(2.0, cents / 1200.0);
            const double m = measure::toneMagnitude(tail, f, sr);
            if (m > best)
                best = m, bestHz = f;
        }
        // The damping low-pass adds a fraction of a sample to the loop, a few cents flat.
        EXPECT_NEAR(measure::centsBetween(bestHz, c.hz), 0.0, 10.0) << c.note;
        // Halfway between the comb's harmonics there is next to nothing.
        for (double off : {0.5, 1.5, 2.5})
            EXPECT_GT(best, 30.0 * measure::toneMagnitude(tail, c.hz * off, sr)) << c.note << " x" << off;
    }
}

TEST_F(ResonatorFixture, TuningInSamples)
{
    prepare(48000.0f);
    p.hold({69});
    p[resOctave] = 2.0f;
    p[resSpread] = 1.0f;
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    run(left, right);
    // Full spread is expected to raise the right channel by 15 cents, a factor of about 1.0087.
    // For 880 Hz that shortens its combs from 54.55 to about 54.08 samples, while the left channel
    // keeps the exact period.
    const float spread = std::pow(2.0f, 15.0f / 1200.0f);
    for (int k = 0; k < 4; ++k)
    {
        // The first block after a reset lands on the tuning at once, with no glide from an earlier
        // length.
        EXPECT_NEAR(res.delay[0][k], 48000.0f / 880.0f, 1e-3f);  // 54.5 samples
        EXPECT_NEAR(res.delay[1][k], 48000.0f / 880.0f / spread, 1e-3f);
    }
    // A new note glides a quarter of the way per chunk.
    p.hold({57});
    run(left, right);
    // The 64 samples count as one chunk. Note 57 an octave up is 440 Hz, or 109.09 samples, so a
    // quarter of the way from 54.545 is about 68.18.
    EXPECT_NEAR(res.delay[0][0], 54.545f + (48000.0f / 440.0f - 54.545f) * 0.25f, 1e-2f);
    // Two notes alternate over the four combs, newest first.
    tx::Resonator fresh;
    // A new instance has no earlier tuning, so its combs take the two notes directly and the glide
    // does not blur the expected lengths.
    fresh.prepare(48000.0f);
    p.hold({60, 67});
    p[resOctave] = 1.0f;
    fxtest::runChunked(fresh, left.data(), right.data(), 64, p.ctx);
    EXPECT_NEAR(fresh.delay[0][0], 48000.0 / measure::midiToHz(60), 1e-2);
    EXPECT_NEAR(fresh.delay[0][1], 48000.0 / measure::midiToHz(67), 1e-2);
    EXPECT_NEAR(fresh.delay[0][2], 48000.0 / measure::midiToHz(60), 1e-2);
}

TEST_F(ResonatorFixture, NoteBelowReachIsHeldAtTheLineLength)
{
    prepare(48000.0f);
    // Note 0 an octave down is about 4.09 Hz, a period of some 11742 samples, far longer than the
    // line of 4804. The delay stops at 4804 - 6 = 4798.
    p.hold({0});
    p[resOctave] = 0.0f;
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    run(left, right);
    EXPECT_EQ(res.delay[0][0], float(res.lines[0].size() - 6));
    EXPECT_EQ(res.lines[0].size(), 4804);
}

TEST_F(ResonatorFixture, UntunedPassesOnlyTheDryPart)
{
    prepare(48000.0f);
    p.hold({});
    p[resMix] = 0.3f;
    auto left = signals::noise(4800, 1.0f, 22u);
    auto right = signals::noise(4800, 1.0f, 23u);
    const auto dryL = left, dryR = right;
    run(left, right);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // With no note to tune to, the wet part adds nothing, and mix 0.3 leaves 1 - 0.3 = 0.7 of
        // the input.
        ASSERT_NEAR(left[i], dryL[i] * 0.7f, 1e-6f);
        ASSERT_NEAR(right[i], dryR[i] * 0.7f, 1e-6f);
    }
}

TEST_F(ResonatorFixture, MixZeroPassesInputUnchanged)
{
    prepare(48000.0f);
    p.hold({60, 64, 67});
    p[resMix] = 0.0f;
    p[resDecay] = 1.0f;
    auto left = signals::noise(48000, 1.0f, 24u);
    auto right = signals::noise(48000, 1.0f, 25u);
    const auto dryL = left, dryR = right;
    run(left, right);
    // The comparison is exact, so even a rounding error from the mix, or a trace of the long ring,
    // would fail.
    EXPECT_EQ(left, dryL);
    EXPECT_EQ(right, dryR);
}

// A rate change keeps the held tuning in pitch and every comb inside its new line.
TEST_F(ResonatorFixture, RateChangesKeepPitchAndStayInsideTheLines)
{
    prepare(48000.0f);
    p.hold({69});
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    run(left, right);
    // This calls prepare without the fixture's reset, because the held tuning must survive. The
    // comb has to be rescaled from 109.09 to 100.23 samples to stay at 440 Hz.
    res.prepare(44100.0f);
    EXPECT_NEAR(res.delay[0][0], 44100.0f / 440.0f, 1e-3f);

    // The deepest note at 192 kHz needs a longer comb than a 22.05 kHz line holds.
    tx::Resonator deep;
    deep.prepare(192000.0f);
    p.hold({0});
    p[resOctave] = 0.0f;
    fxtest::runChunked(deep, left.data(), right.data(), 64, p.ctx);
    EXPECT_GT(deep.delay[0][0], 10000.0f);
    deep.prepare(22050.0f);
    deep.reset();
    // The lines are stored flat, the four of the left channel first, while the delays are indexed
    // by channel and comb. Line c * 4 + k belongs to delay[c][k].
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            EXPECT_LE(deep.delay[c][k], float(deep.lines[c * 4 + k].size() - 6));
    // With no note held the combs keep this tuning; the lines still run cleanly.
    p.hold({});
    auto noise = signals::noise(22050, 0.5f, 26u);
    auto noiseR = noise;
    fxtest::runChunked(deep, noise.data(), noiseR.data(), 22050, p.ctx);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(noise));
}

TEST_F(ResonatorFixture, ExtremeSettingsStayFiniteWithoutDenormals)
{
    // Note 127 an octave up is about 25088 Hz, a period of 1.9 samples at 48 kHz and less than one
    // at 22.05 kHz. The second set goes to the low end, and the third stacks octaves whose
    // harmonics coincide.
    const int noteSets[][4] = {{127, 127, 127, 127}, {0, 1, 2, 3}, {60, 72, 84, 96}};
    for (float sr : {48000.0f, 22050.0f})
        for (const auto& notes : noteSets)
        {
            prepare(sr);
            p.hold({notes[0], notes[1], notes[2], notes[3]});
            p[resOctave] = 2.0f;
            p[resDecay] = 1.0f;
            p[resBright] = 1.0f;
            p[resSpread] = 1.0f;
            p[resMix] = 1.0f;
            const auto n = std::size_t(sr * 4);
            auto left = signals::noise(n, 1.0f, 27u);
            auto right = signals::impulses(n, 5000);
            // Input stops after the first of four seconds, so the ring has three seconds to fade
            // towards the range where denormals appear.
            for (std::size_t i = n / 4; i < n; ++i)
                left[i] = right[i] = 0.0f;
            run(left, right);
            const std::string where = "sr " + std::to_string(sr) + " note " + std::to_string(notes[0]);
            ASSERT_FALSE(measure::hasNonFiniteOrDenormal(left)) << where;
            ASSERT_FALSE(measure::hasNonFiniteOrDenormal(right)) << where;
            ASSERT_LT(measure::peak(left), 4.0f) << where;
        }
}

TEST(Resonator, ProcessingBeforePrepareLeavesTheInput)
{
    tx::Resonator res;
    fxtest::ParamBlock p;
    p.hold({60});
    // Mix 1 would remove the dry signal in normal processing, so unchanged samples show that the
    // unprepared call returns the input as it is.
    p[resMix] = 1.0f;
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 0.5f;
    res.process(left, right, 64, p.ctx);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i] + right[i], 1.0f);
}
