/*
 * Counts the memory allocations made inside processBlock() under heavy input and requires none
 * after a warm-up. allocationsInBusyBlocks() prepares the events for each block, then watches just
 * the callback, and both tests call it twice: once to warm up and once to measure. busySound()
 * must run before the warm-up, so that first uses caused by its settings fall there.
 */
#include "PreparedProcessorFixture.h"

#include "CountingNew.h"
#include "params/ParamTable.h"

namespace
{
// Reports a transport that is playing at 128 BPM. The position moves only when the test loop
// advances ppq, by one quarter note per block.
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(128.0);
        info.setIsPlaying(true);
        info.setPpqPosition(ppq);
        return info;
    }
    double ppq = 0.0;
};
} // namespace

class RealtimeAllocationTest : public PreparedProcessorFixture
{
protected:
    // A busy block: notes, releases, controllers, the on-screen keyboard and an audition
    // restart, so every path of the callback runs.
    long allocationsInBusyBlocks(int blocks)
    {
        long total = 0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            midi.ensureSize(4096);
            // Scatters twelve note-ons over the block, with pitches kept within 40 to 87. In block
            // 0 the second one is note 47 at sample 37.
            for (int n = 0; n < 12; ++n)
                addBytes(midi, (n * 37 + b) % kBlock, 0x90, juce::uint8(40 + (n * 7 + b) % 48), 100);
            addBytes(midi, 100, 0xE0, 0, juce::uint8(b % 128));
            addBytes(midi, 200, 0xB0, 1, juce::uint8(b % 128));
            addBytes(midi, 300, 0xD0, juce::uint8(b % 128), 0);
            // The pitches step by 5 here and by 7 above, so the releases only partly match. In
            // block 0 just notes 40, 47, 55 and 75 of the twelve started are released, which lets
            // held notes pile up.
            for (int n = 0; n < 12; ++n)
                addBytes(midi, 400 + n, 0x80, juce::uint8(40 + (n * 5 + b) % 48), 0);
            // Controller 123 is All Notes Off, sent in blocks 6, 13, 20 and so on.
            if (b % 7 == 6)
                addBytes(midi, 511, 0xB0, 123, 0);

            processor->keyboardState.noteOn(1, 60 + b % 12, 0.7f);
            processor->keyboardState.noteOff(1, 61 + b % 12, 0.0f);
            if (b % 5 == 0)
            {
                // Guards the events, their count and the restart flag as one unit. The scope ends
                // before processBlock() runs on this same thread, because a SpinLock is not
                // re-entrant.
                const juce::SpinLock::ScopedLockType lock(processor->previewLock);
                for (int i = 0; i < tx::kMaxPreviewEvents; ++i)
                    processor->previewPending[i] = {i * 300, 48 + i, i % 2 == 0};
                processor->previewPendingCount = tx::kMaxPreviewEvents;
                processor->previewRestart = true;
            }

            juce::AudioBuffer<float> buffer(2, kBlock);
            head.ppq += 1.0;
            // Starts after the audio buffer and the events exist, so their own allocations are not
            // counted.
            allocationcount::Watch watch;
            processor->processBlock(buffer, midi);
            total += watch.count();
        }
        return total;
    }

    void busySound()
    {
        // Every effect, all three oscillators with unison, both filters, the arpeggiator.
        for (int e = 0; e < tx::kNumFx; ++e)
            processor->paramObjects[size_t(tx::kFxParamBase + fxParamOffset(e))]->setValueNotifyingHost(1.0f);
        // Ids that are not in the table are skipped here and in the next loop.
        for (const char* id : {"osc_a_on", "osc_b_on", "osc_c_on", "sub_on", "noise_on", "arp_on"})
            if (paramIndex(id) >= 0)
                setValue(id, 1.0f);
        for (const char* id : {"osc_a_unison", "osc_b_unison", "osc_c_unison"})
            if (paramIndex(id) >= 0)
                setValue(id, 8.0f);
        // Routes to the LFO rates, the arpeggiator's timing and the effects, from voice and
        // global sources.
        const struct { int source; const char* destination; } routes[] = {
            {5, "lfo2_rate"}, {13, "lfo1_rate"}, {15, "arp_gate"}, {17, "arp_swing"}, {6, "eq_mid"}, {7, "dly_mix"}};
        for (int slot = 0; slot < 6; ++slot)
        {
            const std::string n = std::to_string(slot + 1);
            setValue(("mod" + n + "_src").c_str(), float(routes[slot].source));
            setValue(("mod" + n + "_dst").c_str(), float(destinationChoice(routes[slot].destination)));
            setValue(("mod" + n + "_amt").c_str(), 0.5f);
            // Reads the choice back, since a route that landed on another destination would leave
            // the intended path unmeasured.
            EXPECT_FLOAT_EQ(value(("mod" + n + "_dst").c_str()), float(destinationChoice(routes[slot].destination)));
        }
    }

    // Inverse of modDestinations(): turns a parameter id into its position in the choice list. The
    // search starts at 1 because position 0 means None, and an unknown id fails the test and
    // returns 0.
    static int destinationChoice(const char* id)
    {
        const std::vector<int>& d = modDestinations();
        for (size_t k = 1; k < d.size(); ++k)
            if (d[k] == paramIndex(id))
                return int(k);
        ADD_FAILURE() << id;
        return 0;
    }

    PlayingHead head;
};

TEST_F(RealtimeAllocationTest, ProcessBlockAllocatesNothingAfterWarmUp)
{
    if (ALLOCATION_COUNT_SANITIZED)
        GTEST_SKIP() << "the framework's malloc calls are not counted in sanitizer builds";
    processor->setPlayHead(&head);
    // Eight blocks are enough to include the audition restarts in blocks 0 and 5 and the All Notes
    // Off in block 6.
    allocationsInBusyBlocks(8);   // warm-up: first uses of anything lazily built
    EXPECT_EQ(allocationsInBusyBlocks(64), 0);
}

TEST_F(RealtimeAllocationTest, BusySoundAllocatesNothingAfterWarmUp)
{
    if (ALLOCATION_COUNT_SANITIZED)
        GTEST_SKIP() << "the framework's malloc calls are not counted in sanitizer builds";
    processor->setPlayHead(&head);
    busySound();
    allocationsInBusyBlocks(8);
    EXPECT_EQ(allocationsInBusyBlocks(64), 0);
}
