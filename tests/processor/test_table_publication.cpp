// Deferred builds of the editor's tables, the memory replaced tables hold meanwhile, and
// what a held note plays once its table has been replaced.
#include "PreparedProcessorFixture.h"
#include "SignalMeasure.h"

#include "engine/wavetables/FrameTools.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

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

    struct Heard
    {
        int nonFinite = 0;
        float peak = 0.0f;
        double rms = 0.0;
        double hz = 0.0;   // from the blocks after the first, which may hold the switch
    };
    Heard listen(int blocks)
    {
        std::vector<float> left;
        Heard h;
        for (int b = 0; b < blocks; ++b)
        {
            const juce::AudioBuffer<float> out = render();
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample(0, i);
                h.nonFinite += std::isfinite(x) ? 0 : 1;
                h.peak = std::max(h.peak, std::isfinite(x) ? std::abs(x) : 0.0f);
                if (b > 0)
                    left.push_back(x);
            }
        }
        h.rms = measure::rms(left);
        h.hz = measure::zeroCrossingFrequency(left, kRate);
        return h;
    }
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

// A replaced table is freed as soon as no render is running, so the next table may be built at
// the very address a voice read its rows from: every later block must read the table that is
// playing now.
TEST_F(TablePublicationTest, HeldNotePlaysEveryReplacementAtItsPitch)
{
    enum class Publish
    {
        Direct,             // setUserTable, twice with no block between
        EditorCommit,       // the wavetable editor's commit of a small table
        VoiceIdleBetween,   // the note ends, the tables change, the same note plays again
    };
    struct Case
    {
        const char* name;
        std::vector<int> frames;   // the table playing first, then its replacements
        Publish how;
    };
    const Case cases[] = {
        {"8, 2, 3", {8, 2, 3}, Publish::Direct},
        {"64, 2, 3", {64, 2, 3}, Publish::Direct},
        {"16, 2, 16", {16, 2, 16}, Publish::Direct},
        {"2, 3, 5", {2, 3, 5}, Publish::Direct},
        {"commit 8, 2, 3", {8, 2, 3}, Publish::EditorCommit},
        {"commit 16, 2, 16", {16, 2, 16}, Publish::EditorCommit},
        {"commit 2, 3, 5", {2, 3, 5}, Publish::EditorCommit},
        {"idle 8, 2, 3", {8, 2, 3}, Publish::VoiceIdleBetween},
        {"idle 16, 2, 16", {16, 2, 16}, Publish::VoiceIdleBetween},
        {"idle 2, 3, 5", {2, 3, 5}, Publish::VoiceIdleBetween},
    };
    constexpr int kNote = 60;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart();
        ASSERT_EQ(value("osc_a_unison"), 1.0f);
        auto publish = [&](size_t i) {
            // Every table has the note's fundamental; the second harmonic tells them apart.
            tx::UserTable t = tableOf(c.frames[i], 0.1f * float(i));
            if (c.how == Publish::EditorCommit)
            {
                processor->setUserTableDeferred(0, std::move(t));
                processor->finishDeferredUserTables();
            }
            else
                processor->setUserTable(0, std::move(t));
        };
        publish(0);
        playNotes({kNote});
        listen(3);
        if (c.how == Publish::VoiceIdleBetween)
        {
            juce::MidiBuffer off;
            addBytes(off, 0, 0x80, juce::uint8(kNote), 0);
            render(kBlock, off);
            listen(4);
            ASSERT_EQ(processor->engine.activeVoiceCount(), 0);
        }
        for (size_t i = 1; i < c.frames.size(); ++i)
            publish(i);
        ASSERT_EQ(playing(0)->numFrames, c.frames.back());
        if (c.how == Publish::VoiceIdleBetween)
            playNotes({kNote});

        const Heard h = listen(8);
        EXPECT_EQ(h.nonFinite, 0);
        EXPECT_LT(h.peak, 1.0f);
        EXPECT_GT(h.rms, 0.1);
        EXPECT_NEAR(measure::centsBetween(h.hz, measure::midiToHz(kNote)), 0.0, 5.0) << h.hz << " Hz";
    }
}
