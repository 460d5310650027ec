// Deferred builds of the editor's tables, and the memory replaced tables hold meanwhile.
#include "PreparedProcessorFixture.h"

#include "engine/wavetables/FrameTools.h"

#include <malloc.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
tx::UserTable tableOf(int frames, float harmonic2 = 0.0f)
{
    tx::UserTable t;
    t.name = "T";
    for (int i = 0; i < frames; ++i)
        t.frames.push_back(tx::frameFromHarmonics({1.0f, harmonic2 + 0.001f * float(i)}));
    return t;
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

class TablePublicationTest : public PreparedProcessorFixture
{
protected:
    const tx::Wavetable* playing(int osc) const { return processor->engine.activeUserTable[osc].load(); }
    float value(const char* id) const { return processor->rawValues[size_t(paramIndex(id))]->load(); }
};
} // namespace

TEST_F(TablePublicationTest, DeferredTableIsStoredAtOncePlayedOnceBuilt)
{
    processor->setUserTableDeferred(1, tableOf(64));
    EXPECT_EQ(processor->getUserTable(1).frames, tableOf(64).frames);   // state and undo see it now
    EXPECT_EQ(playing(1), nullptr);   // delivered on the message thread only
    processor->finishDeferredUserTables();
    ASSERT_NE(playing(1), nullptr);
    EXPECT_EQ(playing(1)->numFrames, 64);
    EXPECT_EQ(value("osc_b_table"), 5.0f);

    processor->setUserTableDeferred(2, tableOf(4));   // small: played at once
    ASSERT_NE(playing(2), nullptr);
    EXPECT_EQ(playing(2)->numFrames, 4);
    EXPECT_EQ(value("osc_c_table"), 5.0f);
}

TEST_F(TablePublicationTest, BuildOvertakenByANewerTableIsDropped)
{
    processor->setUserTableDeferred(0, tableOf(200));
    processor->setUserTable(0, tableOf(3, 0.5f));   // a load or an import meanwhile
    processor->finishDeferredUserTables();
    ASSERT_NE(playing(0), nullptr);
    EXPECT_EQ(playing(0)->numFrames, 3);
    EXPECT_EQ(processor->getUserTable(0).frames.size(), 3u);

    // Of several requests in a row only the newest needs to play.
    for (int n = 1; n <= 6; ++n)
        processor->setUserTableDeferred(0, tableOf(n * 10));
    processor->finishDeferredUserTables();
    EXPECT_EQ(playing(0)->numFrames, 60);
}

TEST_F(TablePublicationTest, ReplacedTablesHoldBoundedMemoryWhileTheAudioThreadRenders)
{
    constexpr size_t kTableBytes = size_t(256) * tx::kNumLevels * tx::kTableRowLength * sizeof(float);
    setValue("osc_a_table", 5.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        while (!stop.load())
            processor->processBlock(buffer, midi);
    });
    processor->setUserTable(0, tableOf(256));
    const size_t base = heapInUse();   // one 256-frame table playing
    size_t worst = 0;
    for (int i = 0; i < 10; ++i)
    {
        processor->setUserTable(0, tableOf(256, 0.01f * float(i)));
        EXPECT_TRUE(processor->engine.retiredTables.empty());
        worst = std::max(worst, heapInUse() > base ? heapInUse() - base : 0);
    }
    stop = true;
    audio.join();
    std::cout << "worst extra memory while publishing 256-frame tables: " << double(worst) / 1.0e6 << " MB (one table "
              << double(kTableBytes) / 1.0e6 << " MB)\n";
    RecordProperty("worst_extra_bytes", std::to_string(worst));
    // The table playing now plus at most the one replaced during the render in progress;
    // sixteen or more without the bound.
    EXPECT_LT(worst, 2 * kTableBytes + kTableBytes / 2);
}
