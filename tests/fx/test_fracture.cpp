// Fracture: grid steps on the host's grid (also before the song start), the replayed
// slice, the random decisions, a host jump back, and the display state.
#include "engine/fx/Fracture.h"
#include "engine/fx/FxRack.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace
{
using namespace tx::fxp;
constexpr float kRate = 48000.0f;
constexpr float kBpm = 120.0f;
// At 120 bpm and 48 kHz a bar is 96000 samples: grid "1/8" is 12000, slice "1/32" 3000.
constexpr int kGrid = 12000;
constexpr int kSlice = 3000;

struct FractureFixture : ::testing::Test
{
    tx::Fracture frc;
    fxtest::ParamBlock p;
    std::uint32_t rng = 0x9e3779b9u;

    void SetUp() override
    {
        frc = tx::Fracture();
        rng = 0x9e3779b9u;
        frc.prepare(kRate);
        frc.reset();
        p[frcGrid] = 1.0f;    // 1/8
        p[frcRepeat] = 2.0f;  // 1/32
        p[frcChance] = 1.0f;
        p[frcReverse] = 0.0f;
        p[frcPitch] = 0.0f;
        p[frcMix] = 1.0f;
        p.ctx.bpm = kBpm;
    }

    // Runs in chunks, advancing the song position as the engine does.
    void run(std::vector<float>& left, std::vector<float>& right, double ppq0, bool playing)
    {
        p.ctx.hostPlaying = playing;
        const double beatsPerSample = double(kBpm) / 60.0 / double(kRate);
        for (std::size_t c = 0; c < left.size(); c += tx::kFxChunk)
        {
            p.ctx.ppq = ppq0 + beatsPerSample * double(c);
            const int len = int(std::min<std::size_t>(tx::kFxChunk, left.size() - c));
            frc.process(left.data() + c, right.data() + c, len, p.ctx, rng);
        }
    }
};

// Index of the first sample the effect changed.
long firstChange(const std::vector<float>& in, const std::vector<float>& out)
{
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i] != out[i])
            return long(i);
    return -1;
}

TEST_F(FractureFixture, GridStepsLandOnTheHostGridAlsoBeforeTheSongStart)
{
    // Grid lines fall on multiples of half a beat (24000 samples a beat); the step is
    // taken by the sample during which the line passes (a line exactly between two
    // samples may go to either). Negative positions are pre-roll.
    struct Case { double ppq0; bool playing; long firstStep; };
    const Case cases[] = {
        {0.0, true, kGrid - 1},      // the line at 0.5 is at sample 12000
        {0.70001, true, 7199},       // line at 1.0 after 7199.76 samples
        {-3.29999, true, 7199},      // line at -3.0 after 7199.76 samples
        {-0.37499, true, 8999},      // line at 0 after 8999.76 samples
        {-1.0, true, kGrid - 1},     // on a line: the next one is a whole step away
        {-3.29999, false, kGrid - 1},// free running ignores the position
    };
    for (const Case& c : cases)
    {
        SetUp();
        const std::vector<float> x = signals::noise(30000, 0.5f, 3);
        std::vector<float> l = x, r = x;
        run(l, r, c.ppq0, c.playing);
        EXPECT_NEAR(firstChange(x, l), c.firstStep, 1) << "ppq " << c.ppq0;
        const int expectedSteps = 1 + int((30000 - 1 - c.firstStep) / kGrid);  // then every grid
        EXPECT_EQ(frc.step, expectedSteps) << "ppq " << c.ppq0;
    }
}

TEST_F(FractureFixture, ReplaysTheLatestSliceInALoop)
{
    const std::vector<float> x = signals::noise(2 * kGrid, 0.5f, 9);
    std::vector<float> l = x, r = x;
    run(l, r, 0.0, true);
    const long step = kGrid - 1;  // the slice is the 3000 samples up to this one
    // Once the 3 ms gate is open, the output is the input 2999 samples earlier, and the
    // slice loops every 3000 samples (clear of the 96-sample fades at the ends).
    for (long k = 0; k < 3; ++k)
        for (long i = step + 1500 + k * kSlice; i < step + kSlice - 100 + k * kSlice; ++i)
        {
            const long source = step - (kSlice - 1) + (i - step) % kSlice;
            ASSERT_NEAR(l[std::size_t(i)], x[std::size_t(source)], 1e-3f) << "sample " << i;
        }
    EXPECT_TRUE(frc.repeating);
}

TEST_F(FractureFixture, ChanceDecidesEveryStep)
{
    for (float chance : {0.0f, 1.0f})
    {
        SetUp();
        p[frcChance] = chance;
        const std::vector<float> x = signals::noise(10 * kGrid + 100, 0.5f, 4);
        std::vector<float> l = x, r = x;
        run(l, r, 0.0, true);
        EXPECT_EQ(frc.step, 10);
        if (chance == 0.0f)
        {
            EXPECT_EQ(l, x);  // never repeats: the gate never opens
        }
        else
        {
            EXPECT_TRUE(frc.repeating);
        }
    }
}

TEST_F(FractureFixture, PitchAndReverseAtOneAlwaysApply)
{
    p[frcPitch] = 1.0f;
    p[frcReverse] = 1.0f;
    std::set<double> rates;
    std::vector<float> l(kGrid), r(kGrid);
    for (int step = 0; step < 40; ++step)
    {
        run(l, r, double(step) * 0.5, true);
        ASSERT_TRUE(frc.sliceReverse);
        rates.insert(std::round(12.0 * std::log2(frc.sliceRate)));
    }
    const std::set<double> allowed = {-12, -7, -5, 5, 7, 12};
    for (double st : rates)
        EXPECT_TRUE(allowed.count(st)) << st;
    EXPECT_GE(rates.size(), 4u);
}

TEST_F(FractureFixture, AHostJumpBackRetriggersAtTheNextChunk)
{
    std::vector<float> l(9000, 0.1f), r = l;
    run(l, r, 0.0, true);  // three quarters into the first step
    EXPECT_EQ(frc.step, 0);
    std::vector<float> l2(64, 0.1f), r2 = l2;
    run(l2, r2, 0.0, true);  // the loop jumps back to the song start
    EXPECT_EQ(frc.step, 1);
}

TEST_F(FractureFixture, SliceAtExtremeTempoIsAtLeast64Samples)
{
    p.ctx.bpm = 5000.0f;  // a 1/64 slice would be 14 samples
    p[frcGrid] = 0.0f;
    p[frcRepeat] = 3.0f;
    std::vector<float> l(4096, 0.2f), r = l;
    run(l, r, 0.0, false);
    EXPECT_EQ(frc.sliceLength, 64);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(l));
}

TEST(FractureRack, DisplayStateFollowsTheEffect)
{
    tx::FxRack rack;
    rack.prepare(kRate);
    fxtest::ParamBlock p;
    p[frcOn] = 1.0f;
    p[frcChance] = 1.0f;
    p[frcMix] = 1.0f;
    p.ctx.bpm = kBpm;
    std::vector<float> l(kGrid + 64, 0.1f), r = l;
    rack.process(l.data(), r.data(), int(l.size()), p.ctx);
    EXPECT_TRUE(rack.fractureActive.load());
    EXPECT_EQ(rack.fractureStep.load(), 1);
    p[frcOn] = 0.0f;  // switched off: the flag clears, the counter stays
    rack.process(l.data(), r.data(), 64, p.ctx);
    EXPECT_FALSE(rack.fractureActive.load());
    EXPECT_EQ(rack.fractureStep.load(), 1);
}
} // namespace
