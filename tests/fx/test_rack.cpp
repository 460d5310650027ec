// The rack: silence before prepare, line sizes and reset, the user's order (including a
// half-written one), the on switches, chunking, sample-rate changes, every effect
// passing its input at mix 0 or off, and every effect staying finite at its extremes.
#include "engine/fx/FxRack.h"
#include "params/ParamTable.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using namespace tx::fxp;

// Runs the whole effect rack on noise and compares the result with the input, with a reference
// rack or with effects chained by hand. A test usually fills a parameter block, prepares a rack
// and feeds it through processAll, which cuts the signal into chunks and moves the beat position
// along with them. Effects are named by a fixed rack index, which the helpers turn into parameter
// offsets; the order is a separate list of those indices and may be written from another thread
// while audio runs. Several checks demand bit equality, so both sides must receive the same chunks
// and the same context.
void processAll(tx::FxRack& rack, std::vector<float>& l, std::vector<float>& r, tx::FxContext ctx)
{
    const double beatsPerSample = double(ctx.bpm) / 60.0 / double(rack.sampleRate);
    const double ppq0 = ctx.ppq;
    for (std::size_t c = 0; c < l.size(); c += tx::kFxChunk)
    {
        // The position is worked out from the start each time, so rounding does not pile up. At
        // 120 bpm and 48 kHz a sample is 1/24000 beat. The context is a copy, so the caller's
        // position does not move and a second call begins at the same beat.
        ctx.ppq = ppq0 + beatsPerSample * double(c);
        rack.process(l.data() + c, r.data() + c, int(std::min<std::size_t>(tx::kFxChunk, l.size() - c)), ctx);
    }
}

void switchOnly(fxtest::ParamBlock& p, std::initializer_list<int> rackIndices)
{
    // All switches are cleared first, so effects left on by an earlier call do not stay on; other
    // parameters keep their values.
    for (int e = 0; e < tx::kNumFx; ++e)
        p[fxParamOffset(e)] = 0.0f;
    for (int e : rackIndices)
        p[fxParamOffset(e)] = 1.0f;
}

// Offsets of an effect's block: its on switch and the parameters after it.
std::pair<int, int> blockOf(int rackIndex)
{
    const int start = fxParamOffset(rackIndex);
    int end = tx::kNumFxParams;
    // The block ends at the nearest higher start, found by search so that the offsets need not
    // follow rack order. The block with the highest start ends at the parameter count.
    for (int e = 0; e < tx::kNumFx; ++e)
        if (fxParamOffset(e) > start)
            end = std::min(end, fxParamOffset(e));
    return {start, end};
}

int mixOffset(int rackIndex)
{
    // Looked up by rack index, not by slot. The -1 must be tested for before it is used as an
    // offset.
    static const int mixes[tx::kNumFx] = {distMix, frcMix, choMix, flaMix, phaMix, hypMix, fshMix, resMix, dlyMix, revMix, -1, cmpMix};
    return mixes[rackIndex];
}

TEST(FxRack, SilentBeforePrepare)
{
    tx::FxRack rack;
    fxtest::ParamBlock p;
    switchOnly(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The input is not zero, so silence here means that an unprepared rack overwrites the buffers
    // instead of passing them through.
    std::vector<float> l(300, 0.5f), r(300, -0.5f);
    processAll(rack, l, r, p.ctx);
    EXPECT_EQ(measure::peak(l), 0.0f);
    EXPECT_EQ(measure::peak(r), 0.0f);
}

TEST(FxRack, PrepareSizesEveryLineForTheRate)
{
    tx::FxRack rack;
    rack.prepare(44100.0f);
    EXPECT_EQ(rack.fracture.buffer[0].size(), 176400u);
    // The delay lines hold a time multiplied by the rate, truncated, plus 4 entries: 0.05 x 44100
    // + 4 = 2209 here, and 0.02 x 44100 + 4 = 886 for the flanger. The fracture buffer above is 4
    // s with nothing added.
    EXPECT_EQ(rack.chorus.lines[1].size(), 2209);
    EXPECT_EQ(rack.flanger.lines[0].size(), 886);
    EXPECT_EQ(rack.hyper.input[0].size(), 2650);
    EXPECT_EQ(rack.hyper.cross[1].size(), 1327);
    EXPECT_EQ(rack.resonator.lines[7].size(), 4414);
    EXPECT_EQ(rack.delay.lines[0].size(), 114663);  // 2.6 x 44100 formed in single precision
    EXPECT_EQ(rack.reverb.predelay.size(), 9265);
    EXPECT_EQ(rack.reverb.lines[3].size(), 8824);
    EXPECT_EQ(rack.reverb.diffusers[2].size(), 886);
}

TEST(FxRack, ResetSilencesTheLinesAndKeepsTheWriteIndices)
{
    tx::FxRack rack;
    rack.prepare(48000.0f);
    fxtest::ParamBlock p;
    switchOnly(p, {1, 2, 3, 5, 8});
    std::vector<float> l = signals::noise(1000, 0.5f, 1), r = l;
    processAll(rack, l, r, p.ctx);
    const int chorusPos = rack.chorus.lines[0].pos, delayPos = rack.delay.lines[1].pos;
    const int capture = rack.fracture.write;
    // With the index at 0, keeping it and resetting it could not be told apart.
    ASSERT_NE(chorusPos, 0);
    rack.reset();
    EXPECT_EQ(rack.chorus.lines[0].pos, chorusPos);
    EXPECT_EQ(rack.delay.lines[1].pos, delayPos);
    EXPECT_EQ(rack.fracture.write, capture);
    for (const tx::DelayLine* line : {&rack.chorus.lines[0], &rack.flanger.lines[1], &rack.hyper.input[0], &rack.delay.lines[1]})
        EXPECT_EQ(*std::max_element(line->buffer.begin(), line->buffer.end()), 0.0f);
    EXPECT_EQ(*std::max_element(rack.fracture.buffer[0].begin(), rack.fracture.buffer[0].end()), 0.0f);
}

struct OrderFixture : ::testing::Test
{
    fxtest::ParamBlock p;
    std::vector<float> input = signals::noise(4096, 0.4f, 21);

    // Hard distortion and a moving delay give different results when swapped, so the output
    // reveals which ran first.
    void SetUp() override
    {
        switchOnly(p, {0, 2});
        p[distMode] = float(tx::Distortion::kHard);
        p[distDrive] = 0.8f;
        p[choMix] = 1.0f;
        p[choDepth] = 1.0f;
    }

    // A new rack for each call keeps the tails and modulation phase of one order out of the next,
    // so results differ only through the order.
    std::vector<float> throughRack(const int* order)
    {
        tx::FxRack rack;
        rack.prepare(48000.0f);
        rack.setOrder(order);
        std::vector<float> l = input, r = input;
        processAll(rack, l, r, p.ctx);
        return l;
    }
};

TEST_F(OrderFixture, APermutationRunsTheEffectsInThatOrder)
{
    const int distFirst[tx::kNumFx] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Chorus (2) stands in slot 1 and distortion (0) in the last slot; the others are off, so
    // their places do not matter.
    const int chorusFirst[tx::kNumFx] = {11, 2, 10, 9, 8, 7, 6, 5, 4, 3, 1, 0};
    // The same two effects by hand, in both orders.
    auto byHand = [&](bool distortionFirst) {
        tx::Distortion d;
        tx::Chorus c;
        d.prepare(48000.0f);
        c.prepare(48000.0f);
        std::vector<float> l = input, r = input;
        // Full chunks are passed without a shorter last one, so the input length of 4096 must be a
        // multiple of kFxChunk.
        for (std::size_t at = 0; at < l.size(); at += tx::kFxChunk)
        {
            if (distortionFirst)
                d.process(l.data() + at, r.data() + at, tx::kFxChunk, p.ctx);
            c.process(l.data() + at, r.data() + at, tx::kFxChunk, p.ctx);
            if (!distortionFirst)
                d.process(l.data() + at, r.data() + at, tx::kFxChunk, p.ctx);
        }
        return l;
    };
    const std::vector<float> a = throughRack(distFirst), b = throughRack(chorusFirst);
    // Exact equality also shows that the rack adds no gain or rounding of its own around the
    // effects.
    EXPECT_EQ(a, byHand(true));
    EXPECT_EQ(b, byHand(false));
    std::vector<float> diff(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        diff[i] = a[i] - b[i];
    EXPECT_GT(measure::rms(diff), 0.05);  // the two orders sound different
}

TEST_F(OrderFixture, SlotsOutsideTheRackAreSkippedAndTheOthersRun)
{
    const int plain[tx::kNumFx] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Four entries lie outside 0 to 11, with 12 the first index past the end. Effects 0 to 7 keep
    // their relative order; 8 to 11 are missing, which changes nothing because they are off.
    const int withGaps[tx::kNumFx] = {-1, 0, 1, 12, 2, 3, 4, 5, 6, 7, 99, -7};
    EXPECT_EQ(throughRack(withGaps), throughRack(plain));
}

TEST_F(OrderFixture, AHalfWrittenOrderNeverRunsAnEffectTwice)
{
    // Moving the distortion behind the chorus, slot by slot: between the writes the
    // distortion is in the order twice. Such a chunk runs the last complete order.
    switchOnly(p, {0});
    tx::FxRack rack, reference;
    rack.prepare(48000.0f);
    reference.prepare(48000.0f);
    // Chorus (2) appears twice and the distortion not at all, so following this list literally
    // would leave the input undistorted.
    const int torn[tx::kNumFx] = {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    rack.setOrder(torn);
    std::vector<float> l = input, r = input, lr = input, rr = input;
    processAll(rack, l, r, p.ctx);
    processAll(reference, lr, rr, p.ctx);  // the default order
    EXPECT_EQ(l, lr);
    const int twice[tx::kNumFx] = {0, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    rack.setOrder(twice);
    // The buffers now hold the first pass's output, and both racks carry the same state, so the
    // pair stays comparable through a second pass.
    processAll(rack, l, r, p.ctx);
    processAll(reference, lr, rr, p.ctx);
    EXPECT_EQ(l, lr);  // still once
    int read[tx::kNumFx];
    rack.getOrder(read);
    // Reading back gives the list as last written, including the repeated entry, not the complete
    // order that was run in its place.
    EXPECT_TRUE(std::equal(read, read + tx::kNumFx, twice));
}

TEST_F(OrderFixture, OrderWrittenFromAnotherThreadRunsEachEffectOnce)
{
    // Only the distortion is on, so wherever it stands the output is the same, unless a
    // half-written order ran it twice (or not at all).
    switchOnly(p, {0});
    tx::FxRack rack, reference;
    rack.prepare(48000.0f);
    reference.prepare(48000.0f);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        int order[tx::kNumFx];
        for (int k = 0; !stop.load(); ++k)
        {
            // Each order written is a valid permutation, for example 1 to 11 followed by 0 at k =
            // 1. A repeated or missing effect can therefore only come from reading while the slots
            // are being replaced.
            std::iota(order, order + tx::kNumFx, 0);
            std::rotate(order, order + (k % tx::kNumFx), order + tx::kNumFx);
            rack.setOrder(order);
        }
    });
    // The result is collected in a flag instead of asserted in the loop: an early return would
    // destroy a thread that is still joinable, which ends the program.
    bool same = true;
    for (int block = 0; block < 300 && same; ++block)
    {
        std::vector<float> l = input, r = input, lr = input, rr = input;
        // Both racks run on from block to block, so their states have to stay in step too, not
        // just the current output.
        processAll(rack, l, r, p.ctx);
        processAll(reference, lr, rr, p.ctx);
        same = l == lr && r == rr;
    }
    // The writer loops until it sees this flag, so it must be set before the join.
    stop = true;
    writer.join();
    EXPECT_TRUE(same);
}

TEST(FxRack, OnSwitchRunsFromHalf)
{
    fxtest::ParamBlock p;
    const std::vector<float> x = signals::noise(512, 0.5f, 8);
    for (float on : {0.0f, 0.49f, 0.5f, 1.0f})
    {
        tx::FxRack rack;
        rack.prepare(48000.0f);
        switchOnly(p, {});
        p[distOn] = on;
        std::vector<float> l = x, r = x;
        processAll(rack, l, r, p.ctx);
        // This checks both directions: below one half the output is the exact input, and from one
        // half on it must differ.
        EXPECT_EQ(l == x, on < 0.5f) << on;
    }
}

TEST(FxRack, LongCallsAreChunkedAsTheEngineChunks)
{
    fxtest::ParamBlock p;
    switchOnly(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    p[frcChance] = 1.0f;
    p.ctx.hostPlaying = true;
    p.ctx.bpm = 140.0f;
    // At 140 bpm the 20000 samples last about 0.97 beat, so the position runs from 3.1 to about
    // 4.07 and crosses a beat on the way.
    p.ctx.ppq = 3.1;
    tx::FxRack whole, pieces;
    whole.prepare(48000.0f);
    pieces.prepare(48000.0f);
    const std::vector<float> x = signals::noise(20000, 0.5f, 2);
    std::vector<float> l1 = x, r1 = x, l2 = x, r2 = x;
    // One call with the whole length: the rack has to split it and advance the beat position
    // itself, exactly as processAll does for the other rack.
    whole.process(l1.data(), r1.data(), int(x.size()), p.ctx);
    processAll(pieces, l2, r2, p.ctx);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(FxRack, EveryEffectAtMixZeroOrOffPassesItsInput)
{
    const std::vector<float> x = signals::noise(6000, 0.7f, 13);
    for (int e = 0; e < tx::kNumFx; ++e)
        for (bool viaMix : {true, false})
        {
            if (viaMix && mixOffset(e) < 0)
                continue;  // the EQ has no mix: off only
            fxtest::ParamBlock p;
            switchOnly(p, {});
            p.hold({57, 64});
            // Either the effect is on with its mix at 0, or it is off with its mix left alone.
            // Both must return the input bit for bit, so a blend that merely rounds close to it
            // fails.
            p[fxParamOffset(e)] = viaMix ? 1.0f : 0.0f;
            if (viaMix)
                p[mixOffset(e)] = 0.0f;
            tx::FxRack rack;
            rack.prepare(48000.0f);
            std::vector<float> l = x, r = x;
            processAll(rack, l, r, p.ctx);
            EXPECT_EQ(l, x) << fxId(e) << (viaMix ? " at mix 0" : " off");
            EXPECT_EQ(r, x) << fxId(e) << (viaMix ? " at mix 0" : " off");
        }
}

// Loud noise with impulses for a second, then two seconds of silence in which decaying
// states would reach the denormal range.
std::vector<float> harshInput(std::uint32_t seed)
{
    std::vector<float> x = signals::noise(48000, 0.9f, seed);
    for (std::size_t i = 0; i < x.size(); i += 6000)
        x[i] = 1.0f;
    // The added samples are zeros, which brings the length to 144000.
    x.resize(3 * 48000, 0.0f);
    return x;
}

TEST(FxRack, EveryEffectStaysFiniteAtItsExtremes)
{
    const std::vector<float> xl = harshInput(31), xr = harshInput(32);
    for (int e = 0; e < tx::kNumFx; ++e)
        for (int variant = 0; variant < 3; ++variant)  // all maxima, all minima, alternating
        {
            fxtest::ParamBlock p;
            switchOnly(p, {e});
            p.hold({0, 127, 60});
            p.ctx.bpm = variant == 1 ? 20.0f : 300.0f;
            p.ctx.hostPlaying = variant == 2;
            const auto block = blockOf(e);
            const auto& specs = paramSpecs();
            // Starts after the on switch, which the minima would otherwise turn off.
            for (int o = block.first + 1; o < block.second; ++o)
            {
                // The table covers all parameters, so an effect offset has to be moved up by the
                // base first.
                const ParamSpec& s = specs[std::size_t(tx::kFxParamBase + o)];
                const bool high = variant == 0 || (variant == 2 && o % 2 == 0);
                p[o] = high ? s.max : s.min;
            }
            // Mix goes back to full after the loop, since its minimum would hide the effect being
            // tested.
            if (mixOffset(e) >= 0)
                p[mixOffset(e)] = 1.0f;
            tx::FxRack rack;
            rack.prepare(48000.0f);
            std::vector<float> l = xl, r = xr;
            processAll(rack, l, r, p.ctx);
            EXPECT_FALSE(measure::hasNonFiniteOrDenormal(l)) << fxId(e) << " variant " << variant;
            EXPECT_FALSE(measure::hasNonFiniteOrDenormal(r)) << fxId(e) << " variant " << variant;
            // A peak of 64 is about 36 dB above full scale: room for resonance and gain, but not
            // for feedback that keeps growing.
            EXPECT_LT(measure::peak(l), 64.0f) << fxId(e) << " variant " << variant;
        }
}

TEST(FxRack, ValuesThatAreNotNumbersNeverReachTheLines)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    tx::FxRack rack;
    rack.prepare(48000.0f);
    fxtest::ParamBlock p;
    switchOnly(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // Every third offset is spoiled, alternating between the two kinds: 1 and 7 become NaN, 4 and
    // 10 infinity.
    for (int o = 0; o < tx::kNumFxParams; ++o)
        if (o % 3 == 1)
            p[o] = o % 2 ? nan : std::numeric_limits<float>::infinity();
    p.ctx.bpm = nan;
    p.ctx.ppq = -std::numeric_limits<double>::infinity();
    p.ctx.hostPlaying = true;
    // The count claims 99 notes although this test holds none, so it cannot be trusted as a loop
    // bound.
    p.ctx.noteCount = 99;
    std::vector<float> l = signals::noise(24000, 0.5f, 6), r = l;
    processAll(rack, l, r, p.ctx);
    // The audio input is finite, so a bad sample here could only have come in through the
    // parameters or the context.
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(l));
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(r));
}

TEST(FxRack, SampleRateChangesKeepEveryIndexInsideItsLine)
{
    // One rack goes through each sequence, so indices from a longer buffer meet a shorter one.
    // After 2.2 s at 192 kHz about 422400 samples have passed through, while the 4 s buffer at
    // 22050 Hz has only 88200 entries.
    const std::vector<std::vector<float>> sequences = {{48000.0f, 44100.0f, 48000.0f}, {192000.0f, 22050.0f}, {8000.0f, 96000.0f, 11025.0f}};
    for (const auto& rates : sequences)
    {
        tx::FxRack rack;
        fxtest::ParamBlock p;
        switchOnly(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        p.hold({36, 48});
        p[frcChance] = 1.0f;
        p[frcPitch] = 1.0f;
        p[frcGrid] = 0.0f;
        p[frcRepeat] = 0.0f;
        p[dlyTime] = 2000.0f;
        p.ctx.bpm = 60.0f;
        p.ctx.hostPlaying = true;
        for (float rate : rates)
        {
            rack.prepare(rate);
            // An empty line counts as having one position, so index 0 is accepted there.
            const auto lineOk = [](const tx::DelayLine& d) { return d.pos >= 0 && d.pos < std::max(1, d.size()); };
            // Every index is bounded by the new length before the first sample is written.
            const int n = int(rack.fracture.buffer[0].size());
            EXPECT_EQ(n, int(4.0f * rate));
            EXPECT_TRUE(rack.fracture.write >= 0 && rack.fracture.write < n) << rate;
            EXPECT_TRUE(rack.fracture.sliceStart >= 0 && rack.fracture.sliceStart < n) << rate;
            // A slice holds at least one sample and at most the whole buffer, and the play
            // position must lie before its end.
            EXPECT_TRUE(rack.fracture.sliceLength >= 1 && rack.fracture.sliceLength <= n) << rate;
            EXPECT_LT(rack.fracture.slicePos, double(rack.fracture.sliceLength)) << rate;
            EXPECT_EQ(rack.chorus.lines[0].size(), int(0.05f * rate) + 4);
            std::vector<float> l = signals::noise(std::size_t(rate * 2.2f), 0.5f, 4), r = l;
            processAll(rack, l, r, p.ctx);  // past a grid step: a slice is playing
            EXPECT_FALSE(measure::hasNonFiniteOrDenormal(l)) << rate;
            EXPECT_TRUE(rack.fracture.write >= 0 && rack.fracture.write < int(rack.fracture.buffer[0].size()));
            // A slice may run past the end of the buffer and continue at the start. With the start
            // below n and the length at most n, the sum stays within 2n, so subtracting n once is
            // enough to wrap.
            EXPECT_LE(rack.fracture.sliceStart + rack.fracture.sliceLength, 2 * int(rack.fracture.buffer[0].size()));
            for (const tx::DelayLine* d : {&rack.chorus.lines[0], &rack.flanger.lines[1], &rack.hyper.input[1], &rack.hyper.cross[0],
                                           &rack.delay.lines[0], &rack.reverb.predelay, &rack.resonator.lines[5]})
                EXPECT_TRUE(lineOk(*d)) << rate;
        }
    }
}
} // namespace
