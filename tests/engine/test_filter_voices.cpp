#include "engine/Filter.h"
#include "params/Limits.h"

#include <gtest/gtest.h>
#include <SignalMeasure.h>

#include <cstring>
#include <random>
#include <vector>

// The engine runs one filter slot of all its voices side by side, four or eight lanes a
// vector; every voice must hear exactly what its slot alone would give it, and the
// per-sample call must agree with both.
namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlocks = 40;
constexpr int kLength = kBlocks * tx::kControlBlock;

struct Voice
{
    tx::FilterState slot;
    tx::FilterControls controls;
    std::vector<float> left, right;
};

std::vector<float> noise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    std::vector<float> x(kLength);
    for (auto& v : x)
        v = u(rng);
    return x;
}

// Voice v of a case: its own input, cutoff, resonance, drive and mix.
Voice makeVoice(int type, int v, bool driven)
{
    Voice voice;
    voice.controls.on = true;
    voice.controls.type = type;
    voice.controls.cutoff = 300.0f * float(v + 1) * float(v + 1);
    voice.controls.resonance = 0.2f * float(v) + 0.1f;
    voice.controls.drive = driven && v != 1 ? 0.3f * float(v + 1) : 0.0f; // lanes differ in drive
    voice.controls.mix = v == 2 ? 0.0f : (v == 3 ? 0.5f : 1.0f);      // a dry lane and a half-wet one
    voice.left = noise(11u + unsigned(v));
    voice.right = noise(97u + unsigned(v));
    return voice;
}

class FilterVoices : public ::testing::TestWithParam<int>
{
};

// Four lanes, then eight where the processor has them.
std::vector<bool> laneWidths()
{
    if (tx::wideFilterLanesAvailable())
        return {false, true};
    return {false};
}

// Gives the engine its eight lanes back when a test ends, however it ends.
struct LaneWidthGuard
{
    ~LaneWidthGuard() { tx::allowWideFilterLanes(true); }
};

// One block of every voice: `together` side by side in one call, `alone` each on its own.
void runBlock(std::vector<Voice>& together, std::vector<Voice>& alone, int block)
{
    const int o = block * tx::kControlBlock;
    tx::FilterState* slots[tx::kMaxFilterVoices];
    const tx::FilterControls* controls[tx::kMaxFilterVoices];
    float* left[tx::kMaxFilterVoices];
    float* right[tx::kMaxFilterVoices];
    const int count = int(together.size());
    for (int v = 0; v < count; ++v)
    {
        slots[v] = &together[size_t(v)].slot;
        controls[v] = &together[size_t(v)].controls;
        left[v] = together[size_t(v)].left.data() + o;
        right[v] = together[size_t(v)].right.data() + o;
        Voice& a = alone[size_t(v)];
        tx::processFilterBlock(a.slot, a.controls, kRate, a.left.data() + o, a.right.data() + o, tx::kControlBlock);
    }
    tx::processFilterVoices(slots, controls, kRate, left, right, count, tx::kControlBlock);
}

// Every voice run side by side heard exactly what its slot alone gave it.
void expectEveryVoiceAsAlone(const std::vector<Voice>& together, const std::vector<Voice>& alone)
{
    for (size_t v = 0; v < together.size(); ++v)
    {
        SCOPED_TRACE(::testing::Message() << "voice " << v);
        const Voice& t = together[v];
        const Voice& a = alone[v];
        ASSERT_EQ(std::memcmp(t.left.data(), a.left.data(), sizeof(float) * kLength), 0);
        ASSERT_EQ(std::memcmp(t.right.data(), a.right.data(), sizeof(float) * kLength), 0);
        ASSERT_EQ(std::memcmp(t.slot.memory, a.slot.memory, sizeof t.slot.memory), 0);
        EXPECT_EQ(t.slot.writeIndex, a.slot.writeIndex);
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(t.left));
    }
}

TEST_P(FilterVoices, SideBySideEveryVoiceHearsItsOwnSlot)
{
    const int type = GetParam();
    const LaneWidthGuard guard;
    for (const bool wide : laneWidths())
        for (const bool driven : {false, true})
            for (int count : {1, 2, 3, 4, 7, 9, 16})
            {
                SCOPED_TRACE(::testing::Message() << "type " << type << " voices " << count
                                                  << (driven ? " driven" : "") << (wide ? " eight lanes" : ""));
                tx::allowWideFilterLanes(wide);
                std::vector<Voice> together, alone;
                for (int v = 0; v < count; ++v)
                {
                    together.push_back(makeVoice(type, v, driven));
                    alone.push_back(makeVoice(type, v, driven));
                }
                for (int b = 0; b < kBlocks; ++b)
                {
                    for (int v = 0; v < count; ++v)
                    {
                        // A moving cutoff redesigns every block.
                        together[size_t(v)].controls.cutoff *= 1.01f;
                        alone[size_t(v)].controls.cutoff *= 1.01f;
                    }
                    runBlock(together, alone, b);
                }
                expectEveryVoiceAsAlone(together, alone);
            }
}

TEST_P(FilterVoices, CentredMonoVoicesMatchTheirStereoRun)
{
    // Voices whose two channels carry the same samples run one channel and copy it; they
    // must hear exactly what a stereo run gives them, also when a voice turns stereo later,
    // or turns centred after a stereo first half (its channels' memories differ until they
    // decay alike), with another type in that half (whose memories must stay as they are).
    const int type = GetParam();
    const int firstType = (type + 4) % tx::kNumFilterTypes;
    const LaneWidthGuard guard;
    for (const bool wide : laneWidths())
        for (int count : {1, 3, 8, 13, 16})
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << " voices " << count
                                              << (wide ? " eight lanes" : ""));
            tx::allowWideFilterLanes(wide);
            std::vector<Voice> together, alone;
            for (int v = 0; v < count; ++v)
            {
                together.push_back(makeVoice(type, v % 4, v % 2 == 0));
                together.back().right = together.back().left; // centred
                for (size_t i = kLength / 2; i < size_t(kLength) && v == 1; ++i)
                    together.back().right[i] = 0.5f * together.back().left[i]; // panned from halfway
                for (size_t i = 0; i < size_t(kLength) / 2 && (v == 2 || v == 4); ++i)
                    together.back().right[i] = -together.back().left[i]; // centred from halfway
                if (v == 2)
                    together.back().controls.type = firstType;
                alone.push_back(together.back());
            }
            for (int b = 0; b < kBlocks; ++b)
            {
                if (b == kBlocks / 2 && count > 2)
                    together[2].controls.type = alone[2].controls.type = type;
                runBlock(together, alone, b);
            }
            expectEveryVoiceAsAlone(together, alone);
        }
}

TEST_P(FilterVoices, OneSampleAtATimeMatchesTheBlock)
{
    const int type = GetParam();
    for (const float mix : {1.0f, 0.5f})
    {
        Voice block = makeVoice(type, 3, true);
        Voice step = makeVoice(type, 3, true);
        step.controls.mix = block.controls.mix = mix;
        for (int o = 0; o < kLength; o += tx::kControlBlock)
        {
            tx::processFilterBlock(block.slot, block.controls, kRate, block.left.data() + o, block.right.data() + o,
                                   tx::kControlBlock);
            tx::setFilterCoefficients(step.slot, type, step.controls.cutoff, step.controls.resonance,
                                      step.controls.drive, kRate);
            // The block mixes each sample as x + mix (tick(x) - x), left before right; fully
            // wet it is the filter's own output.
            for (size_t i = size_t(o); i < size_t(o + tx::kControlBlock); ++i)
            {
                const float l = step.left[i], r = step.right[i];
                const float yl = tx::filterTick(step.slot, 0, l);
                const float yr = tx::filterTick(step.slot, 1, r);
                step.left[i] = mix == 1.0f ? yl : l + mix * (yl - l);
                step.right[i] = mix == 1.0f ? yr : r + mix * (yr - r);
            }
        }
        ASSERT_EQ(std::memcmp(step.left.data(), block.left.data(), sizeof(float) * kLength), 0) << type << " " << mix;
        ASSERT_EQ(std::memcmp(step.right.data(), block.right.data(), sizeof(float) * kLength), 0) << type << " " << mix;
    }
}

TEST(FilterVoicesMixed, SlotsOfDifferentTypesEachRunTheirOwnKernel)
{
    std::vector<Voice> together, alone;
    for (int v = 0; v < 3; ++v)
    {
        together.push_back(makeVoice(v * 3, v, true)); // svf_lp, svf_notch, comb
        alone.push_back(makeVoice(v * 3, v, true));
    }
    tx::FilterState* slots[3];
    const tx::FilterControls* controls[3];
    float* left[3];
    float* right[3];
    for (int v = 0; v < 3; ++v)
    {
        slots[v] = &together[size_t(v)].slot;
        controls[v] = &together[size_t(v)].controls;
        left[v] = together[size_t(v)].left.data();
        right[v] = together[size_t(v)].right.data();
        tx::processFilterBlock(alone[size_t(v)].slot, alone[size_t(v)].controls, kRate, alone[size_t(v)].left.data(),
                               alone[size_t(v)].right.data(), tx::kControlBlock);
    }
    tx::processFilterVoices(slots, controls, kRate, left, right, 3, tx::kControlBlock);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(std::memcmp(together[size_t(v)].left.data(), alone[size_t(v)].left.data(),
                              sizeof(float) * tx::kControlBlock),
                  0)
            << v;
}

INSTANTIATE_TEST_SUITE_P(Types, FilterVoices, ::testing::Range(0, tx::kNumFilterTypes));
} // namespace
