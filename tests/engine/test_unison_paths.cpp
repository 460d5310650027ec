#include "EngineFixture.h"
#include "SignalMeasure.h"

#include "engine/Oscillators.h"
#include "engine/wavetables/Wavetable.h"
#include "engine/wavetables/WavetableBank.h"
#include "params/Limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Copies without warps take a short path of their own. An amplitude modulation at amount 0.5
// by a source block of ones multiplies every value by exactly 1 but takes the general
// per-copy path, so both paths must give the same bits for any copy count, position, pitch
// and block length.
namespace
{
struct Rendered
{
    std::vector<float> left, right, mono;
    std::vector<double> phases;
};

struct PathCase
{
    int voices;
    int table;
    float position;
    float frequency;
    float detune;
};

Rendered renderBlocks(const PathCase& c, bool neutralWarp, const std::vector<int>& blocks, bool monoWanted = true)
{
    static const std::vector<float> ones(tx::kControlBlock, 1.0f);
    const auto bank = tx::sharedWavetableBank();
    tx::OscBlockParams p;
    p.table = bank->tableAt(c.table);
    p.position = c.position;
    p.level = 0.8f;
    p.pan = -0.2f;
    p.voices = c.voices;
    p.detune = c.detune;
    p.width = 0.7f;
    p.monoWanted = monoWanted;
    if (neutralWarp)
    {
        p.warpType[0] = tx::kWarpAmA;
        p.warpAmount[0] = 0.5f;
        p.warpSource[0] = ones.data();
    }
    tx::UnisonCache cache;
    double phases[tx::kMaxUnison];
    std::uint32_t seed = 12345u;
    for (double& ph : phases)
    {
        seed = seed * 1664525u + 1013904223u;
        ph = double(seed >> 8) / 16777216.0;
    }
    Rendered out;
    for (int n : blocks)
    {
        float l[tx::kControlBlock] = {}, r[tx::kControlBlock] = {}, m[tx::kControlBlock] = {};
        tx::renderWavetableOsc(phases, p, c.frequency, 48000.0f, l, r, m, n, cache);
        out.left.insert(out.left.end(), l, l + n);
        out.right.insert(out.right.end(), r, r + n);
        out.mono.insert(out.mono.end(), m, m + n);
    }
    out.phases.assign(phases, phases + c.voices);
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(UnisonPaths, UnwarpedCopiesMatchTheGeneralPathBitForBit)
{
    const PathCase cases[] = {
        {1, 0, 0.0f, 440.0f, 0.0f},     // one copy, one row
        {1, 1, 0.37f, 65.0f, 0.0f},     // one copy between two frames
        {2, 0, 0.5f, 220.0f, 0.3f},
        {3, 2, 1.0f, 1500.0f, 0.5f},    // last frame
        {7, 1, 0.81f, 98.0f, 0.2f},
        {15, 0, 0.0f, 65.4f, 0.2f},     // the supersaw's copies
        {15, 4, 0.45f, 3000.0f, 1.0f},  // wide detune at a high pitch: mip levels differ across copies
        {16, 3, 0.66f, 12000.0f, 0.8f}, // several wraps per block
    };
    const std::vector<int> wholeBlocks(40, tx::kControlBlock);
    const std::vector<int> mixedBlocks = {16, 1, 7, 16, 15, 3, 16, 9, 16, 16, 2};
    for (const PathCase& c : cases)
        for (const auto* blocks : {&wholeBlocks, &mixedBlocks})
        {
            SCOPED_TRACE(::testing::Message() << c.voices << " copies, table " << c.table << ", " << c.frequency
                                              << " Hz, " << blocks->size() << " blocks");
            const Rendered fast = renderBlocks(c, false, *blocks);
            const Rendered general = renderBlocks(c, true, *blocks);
            EXPECT_TRUE(sameBits(fast.left, general.left));
            EXPECT_TRUE(sameBits(fast.right, general.right));
            EXPECT_TRUE(sameBits(fast.mono, general.mono));
            EXPECT_EQ(fast.phases, general.phases);
            // Copies whose mono block nobody reads skip it; their stereo sums stay the same.
            const Rendered stereoOnly = renderBlocks(c, false, *blocks, false);
            EXPECT_TRUE(sameBits(stereoOnly.left, general.left));
            EXPECT_TRUE(sameBits(stereoOnly.right, general.right));
            EXPECT_EQ(stereoOnly.phases, general.phases);
        }
}

// Where the processor has eight-lane reads, the unison stacks take them; they must give the
// four-lane kernel's bits, warped or not.
TEST(UnisonPaths, EightLaneCopiesMatchFourLanesBitForBit)
{
    if (!tx::wideUnisonLanesAvailable())
        GTEST_SKIP() << "no eight-lane reads on this processor";
    const PathCase cases[] = {
        {1, 0, 0.0f, 440.0f, 0.0f},     // one copy, one row
        {1, 1, 0.37f, 65.0f, 0.0f},     // one copy between two frames
        {2, 0, 0.5f, 220.0f, 0.3f},
        {3, 2, 1.0f, 1500.0f, 0.5f},
        {5, 1, 0.37f, 65.0f, 0.1f},     // between two frames
        {8, 1, 0.81f, 98.0f, 0.2f},
        {15, 0, 0.0f, 65.4f, 0.2f},     // the supersaw's copies
        {15, 4, 0.45f, 3000.0f, 1.0f},  // mip levels differ across copies
        {16, 3, 0.66f, 12000.0f, 0.8f}, // several wraps per block
    };
    const std::vector<int> blocks = {16, 16, 1, 7, 16, 15, 3, 16, 9, 16, 16, 2, 16, 16};
    for (const PathCase& c : cases)
        for (bool warped : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << c.voices << " copies, table " << c.table << (warped ? ", warped" : ""));
            tx::allowWideUnisonLanes(false);
            const Rendered four = renderBlocks(c, warped, blocks);
            tx::allowWideUnisonLanes(true);
            const Rendered eight = renderBlocks(c, warped, blocks);
            EXPECT_TRUE(sameBits(four.left, eight.left));
            EXPECT_TRUE(sameBits(four.right, eight.right));
            EXPECT_TRUE(sameBits(four.mono, eight.mono));
            EXPECT_EQ(four.phases, eight.phases);
        }
}

// Unwarped copies skip their mono block when no warp reads it, except in the blocks the next
// render's warps may read as "the previous block": a warp switched on between two renders
// hears the same history however the first render was cut.
TEST(UnisonPaths, AWarpSwitchedOnBetweenRendersHearsTheLastBlock)
{
    auto run = [](int stretch) {
        auto e = enginetest::makeEngine(48000.0);
        enginetest::set(*e, "osc_a_unison", 5.0f);
        enginetest::set(*e, "osc_b_on", 1.0f);
        enginetest::set(*e, "osc_b_unison", 3.0f);
        e->noteOn(57, 0.9f);
        enginetest::render(*e, 1003, stretch);
        // Oscillator A (earlier, current block) and B itself (previous block) as sources.
        enginetest::set(*e, "osc_b_warp1", 9.0f);  // fm_a
        enginetest::set(*e, "osc_b_warp1_amt", 0.7f);
        enginetest::set(*e, "osc_a_warp1", 14.0f); // am_a: A by its own previous block
        enginetest::set(*e, "osc_a_warp1_amt", 0.6f);
        return enginetest::render(*e, 64, 64);
    };
    const auto whole = run(1003);
    const auto cut = run(16);
    EXPECT_TRUE(sameBits(whole.left, cut.left));
    EXPECT_TRUE(sameBits(whole.right, cut.right));
}

// The copies know their table by its address. A replaced table may be freed and the next one
// built at the very address, with rows of its own: here the same object is refilled, an octave
// up and with fewer frames, while the old rows stay readable, so a copy that kept them plays
// the old octave instead of failing by chance.
TEST(UnisonPaths, ATableBuiltWhereAReplacedOneStoodPlaysItsOwnRows)
{
    auto sineFrames = [](int frames, int harmonic) {
        std::vector<float> cycle(size_t(tx::kFrameSize));
        for (int s = 0; s < tx::kFrameSize; ++s)
            cycle[size_t(s)] = float(std::sin(2.0 * M_PI * harmonic * s / tx::kFrameSize));
        return std::vector<std::vector<float>>(size_t(frames), cycle);
    };
    auto e = enginetest::makeEngine(48000.0);
    enginetest::plainPatch(*e);
    enginetest::set(*e, "osc_a_table", 5.0f);
    enginetest::set(*e, "osc_a_pos", 1.0f);
    const std::shared_ptr<tx::Wavetable> table = tx::Wavetable::fromFrames("first", sineFrames(8, 1));
    e->setEngineUserTable(0, table);
    e->noteOn(57, 1.0f);
    enginetest::render(*e, 2048);

    e->setEngineUserTable(0, tx::Wavetable::fromFrames("between", sineFrames(3, 1)));
    const std::vector<float> oldRows = std::move(table->data);
    *table = *tx::Wavetable::fromFrames("second", sineFrames(2, 2));
    e->setEngineUserTable(0, table);
    const enginetest::Stereo out = enginetest::render(*e, 4096);
    const double hz = measure::zeroCrossingFrequency(out.left, 48000.0);
    EXPECT_NEAR(measure::centsBetween(hz, 2.0 * measure::midiToHz(57)), 0.0, 5.0) << hz << " Hz";
}
