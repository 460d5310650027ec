/*
 * Feeds audio files, hand-made tables, LFO shapes and effect orders into a processor and checks
 * what it stores against what its engine then plays. The helpers write sound files, some with
 * headers that contradict their samples, into a media folder; the import tests read them back and
 * compare snapshots of one oscillator taken before and after. Bad input must either be repaired or
 * leave the state as it was. Two tests cover the lifetime of replaced tables: one steps through
 * begin, retire, end and collect by hand, the other replaces tables while a second thread renders.
 */
#include "PreparedProcessorFixture.h"

#include "SignalMeasure.h"

#include "engine/wavetables/FrameTools.h"
#include "processor/WavetableImport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Describes the header and layout of a test WAV. The defaults give a consistent mono 16-bit file
// at 44.1 kHz, so a test changes just the field it is about. The fields are not checked against
// the samples: channels, for one, goes to the header and leaves the interleaved data as it came.
struct WavSpec
{
    int channels = 1;
    int rate = 44100;
    int bits = 16;                    // 16 (PCM) or 32 (float)
    juce::String extraChunkId;        // written before "data" when not empty
    juce::MemoryBlock extraChunk;
    // A negative value means the true size is written. Anything from 0 up goes into the data
    // chunk's size field as given, while the samples stay the same. It is 64 bits wide so that a
    // size near 4 GiB remains positive.
    juce::int64 dataSizeOverride = -1;
    int dropBytes = 0;                // cut from the end of the file
};

// Assembles the RIFF bytes by hand, since an ordinary writer would not produce a header that
// disagrees with its data. A failed assertion in here returns from this helper only; the calling
// test runs on.
void writeWav(const juce::File& file, const std::vector<float>& interleaved, const WavSpec& spec)
{
    juce::MemoryOutputStream out;
    const int bytesPerSample = spec.bits / 8;
    const auto dataBytes = juce::uint32(interleaved.size() * size_t(bytesPerSample));
    const size_t pad = spec.extraChunk.getSize() % 2;   // chunks are padded to an even length
    // An extra chunk costs 8 bytes for id and size, its content, and the pad byte. The
    // 37-character tag of tagged.wav is odd, so it takes 8 + 37 + 1 = 46 bytes. The chunk's own
    // size field still says 37, as RIFF leaves the pad out of it.
    const auto extraBytes = juce::uint32(spec.extraChunkId.isEmpty() ? 0 : 8 + spec.extraChunk.getSize() + pad);
    out.write("RIFF", 4);
    // Counts all that follows this field: 4 for "WAVE", 24 for the fmt chunk with its header, the
    // extra chunk, and 8 plus the samples. It uses the true data size even when the data chunk
    // states another.
    out.writeInt(int(4 + 24 + extraBytes + 8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeInt(16);
    // The WAV format tag: 3 marks IEEE float samples, 1 marks integer PCM. It has to agree with
    // the branch that writes the samples below.
    out.writeShort(short(spec.bits == 32 ? 3 : 1));
    out.writeShort(short(spec.channels));
    out.writeInt(spec.rate);
    out.writeInt(spec.rate * spec.channels * bytesPerSample);
    out.writeShort(short(spec.channels * bytesPerSample));
    out.writeShort(short(spec.bits));
    if (spec.extraChunkId.isNotEmpty())
    {
        out.write(spec.extraChunkId.toRawUTF8(), 4);
        out.writeInt(int(spec.extraChunk.getSize()));
        out.write(spec.extraChunk.getData(), spec.extraChunk.getSize());
        if (pad != 0)
            out.writeByte(0);
    }
    out.write("data", 4);
    out.writeInt(int(spec.dataSizeOverride >= 0 ? juce::uint32(spec.dataSizeOverride) : dataBytes));
    for (float x : interleaved)
    {
        // Float samples are stored unchanged, while the 16-bit branch limits them first, so a
        // value beyond full scale cannot wrap round in the cast to short.
        if (spec.bits == 32)
            out.writeFloat(x);
        else
            out.writeShort(short(juce::roundToInt(juce::jlimit(-1.0f, 1.0f, x) * 32767.0f)));
    }
    juce::MemoryBlock bytes = out.getMemoryBlock();
    bytes.setSize(bytes.getSize() - size_t(spec.dropBytes));
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
}

void writeWithFormat(juce::AudioFormat& format, const juce::File& file, const std::vector<float>& mono, int rate)
{
    // A FileOutputStream on an existing file starts at its end, so an old file would be appended
    // to instead of replaced.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    // On success the writer owns the stream and deletes it, so the unique_ptr must let go. This
    // comes after the null check because a failed createWriterFor leaves the stream with the
    // caller. The file is complete once the writer is destroyed on return.
    stream.release();
    const float* channels[1] = {mono.data()};
    ASSERT_TRUE(writer->writeFromFloatArrays(channels, 1, int(mono.size())));
}

// A bright saw-like cycle repeated, each frame a little different, so every frame is audible.
std::vector<float> cycles(int frames, int frameSize = tx::kFrameSize)
{
    std::vector<float> x;
    for (int f = 0; f < frames; ++f)
        for (int s = 0; s < frameSize; ++s)
        {
            const float t = float(s) / float(frameSize);
            // The third harmonic has weight 0, 0.2 or 0.4 by f % 3, so neighbouring frames differ,
            // while frame 3 repeats frame 0.
            x.push_back(0.7f * std::sin(juce::MathConstants<float>::twoPi * t) + 0.2f * float(f % 3) * std::sin(3.0f * juce::MathConstants<float>::twoPi * t));
        }
    return x;
}

juce::MemoryBlock clmChunk(const char* text)
{
    // The length comes from strlen, so the terminating zero does not become part of the chunk.
    juce::MemoryBlock m(text, std::strlen(text));
    return m;
}
} // namespace

class UserTablesTest : public PreparedProcessorFixture
{
protected:
    // Audio files outlive the processor restarts of a test.
    UserTablesTest() { media.createDirectory(); }
    ~UserTablesTest() override { media.deleteRecursively(); }
    // Only names a path in the media folder and creates nothing, which is how the missing.wav case
    // gets a file that is not there.
    juce::File file(const char* name) { return media.getChildFile(name); }
    const juce::File media = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getChildFile("morvane-media-" + juce::Uuid().toString());

    // A snapshot of one oscillator as seen from its stored table, its parameter and the engine.
    // The engine's table is compared by address, so publishing a new table with equal content
    // would still count as a change.
    struct Observed
    {
        std::string name;
        size_t frames;
        float tableParam;
        const tx::Wavetable* playing;
        bool operator==(const Observed& o) const
        {
            return name == o.name && frames == o.frames && tableParam == o.tableParam && playing == o.playing;
        }
    };
    // k must be 0 to 2: it picks the parameter id and, with the same number, the processor's
    // stored table and the engine's pointer.
    Observed observe(int k)
    {
        const tx::UserTable t = processor->getUserTable(k);
        const char* ids[] = {"osc_a_table", "osc_b_table", "osc_c_table"};
        return {t.name, t.frames.size(), value(ids[k]), processor->engine.activeUserTable[k].load()};
    }
};

TEST_F(UserTablesTest, ImportCasesGiveTheirTableOrTheirError)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    writeWav(file("single.wav"), cycles(1), {});
    WavSpec tagged;
    tagged.extraChunkId = "clm ";
    tagged.extraChunk = clmChunk("<!>256 10000000 wavetable (made here)");
    writeWav(file("tagged.wav"), cycles(8, 256), tagged);
    writeWav(file("untagged.wav"), cycles(4), {});
    writeWithFormat(aiff, file("frames.aiff"), cycles(2), 44100);
    writeWithFormat(flac, file("frames.flac"), cycles(3), 48000);
    WavSpec truncated;
    // The header promises four frames of 2-byte samples, but only two are written.
    truncated.dataSizeOverride = 4 * tx::kFrameSize * 2;
    writeWav(file("truncated.wav"), cycles(2), truncated);
    file("empty.wav").replaceWithData("", 0);
    writeWav(file("nosamples.wav"), {}, {});
    WavSpec huge;
    huge.dataSizeOverride = 0xfffffff0;
    writeWav(file("hugechunk.wav"), cycles(1), huge);
    file("notes.wav").replaceWithText("these are not the samples you are looking for");
    writeWav(file("silent.wav"), std::vector<float>(size_t(2 * tx::kFrameSize), 0.0f), {});
    WavSpec noRate;
    noRate.rate = 0;
    writeWav(file("norate.wav"), cycles(1), noRate);
    WavSpec absurdRate;
    absurdRate.rate = 2000000000;
    writeWav(file("fastrate.wav"), cycles(1), absurdRate);
    // Left is 1 and right is -1 in every pair, so a mono mix gives (1 - 1) / 2 = 0 throughout. The
    // file is loud in each channel, yet the case expects the same error as silence.
    std::vector<float> opposite;
    for (int i = 0; i < 2 * tx::kFrameSize; ++i)
        opposite.insert(opposite.end(), {1.0f, -1.0f});
    WavSpec stereoFloat;
    stereoFloat.channels = 2;
    stereoFloat.bits = 32;
    writeWav(file("opposite.wav"), opposite, stereoFloat);

    struct Case
    {
        const char* name;
        int frames;            // > 0: a table of this many frames; -1: some table; 0: an error
        const char* error;     // the start of the error text
    };
    const Case cases[] = {
        {"single.wav", 1, nullptr},
        {"tagged.wav", 8, nullptr},
        {"untagged.wav", 4, nullptr},
        {"frames.aiff", 2, nullptr},
        {"frames.flac", 3, nullptr},
        {"truncated.wav", -1, nullptr},   // what the file holds
        {"hugechunk.wav", 1, nullptr},
        {"empty.wav", 0, "Could not read empty.wav"},
        {"nosamples.wav", 0, "nosamples.wav is too short to make a wavetable"},
        {"notes.wav", 0, "Could not read notes.wav"},
        {"silent.wav", 0, "silent.wav is too short to make a wavetable"},
        {"norate.wav", 0, "Could not read norate.wav"},
        {"fastrate.wav", 0, "Could not read fastrate.wav"},
        {"opposite.wav", 0, "opposite.wav is too short to make a wavetable"},
        {"missing.wav", 0, "Could not read missing.wav"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new processor, so a table imported by one case cannot pass for the
        // result of the next. The media folder is separate from the one restart() deletes, so the
        // files written above remain.
        restart();
        const Observed before = observe(1);
        juce::String error;
        const bool ok = processor->importWavetable(1, file(c.name), error);
        EXPECT_EQ(ok, c.frames != 0) << c.name << ": " << error;
        if (c.frames != 0)
        {
            const Observed after = observe(1);
            // The -1 of truncated.wav leaves the exact count open; the check for at least one
            // frame below still applies to it.
            if (c.frames > 0)
            {
                EXPECT_EQ(after.frames, size_t(c.frames)) << c.name;
            }
            EXPECT_GE(after.frames, 1u);
            EXPECT_EQ(after.name, juce::File(c.name).getFileNameWithoutExtension().toStdString());
            // 5 is the table choice that plays the user table. A successful import must select it
            // as well as store the table.
            EXPECT_FLOAT_EQ(after.tableParam, 5.0f);
            EXPECT_NE(after.playing, nullptr);
            for (const auto& frame : processor->getUserTable(1).frames)
            {
                // Frames have the engine's length whatever the source used: the 256-sample cycles
                // of tagged.wav must come back at kFrameSize too.
                ASSERT_EQ(frame.size(), size_t(tx::kFrameSize));
                for (float x : frame)
                    ASSERT_TRUE(std::isfinite(x));
            }
        }
        else
        {
            EXPECT_TRUE(error.startsWith(c.error)) << c.name << ": " << error;
            // A refused import must change nothing: name, frame count, parameter and playing table
            // all match the snapshot.
            EXPECT_TRUE(observe(1) == before) << c.name;
        }
    }
}

TEST_F(UserTablesTest, NamesAndLimitsOfTheImport)
{
    // Two dots in the name show that just the last extension is dropped from the table's name. The
    // error text further down keeps the full file name.
    writeWav(file("growl.final.wav"), cycles(2), {});
    juce::String error;
    ASSERT_TRUE(processor->importWavetable(0, file("growl.final.wav"), error));
    EXPECT_EQ(processor->getUserTable(0).name, "growl.final");
    writeWav(file("growl.final.wav"), std::vector<float>(size_t(tx::kFrameSize), 0.0f), {});
    EXPECT_FALSE(processor->importWavetable(0, file("growl.final.wav"), error));
    EXPECT_EQ(error, "growl.final.wav is too short to make a wavetable");

    // Only the first 30 s are read.
    WavSpec long48k;
    long48k.rate = 48000;
    // Writes 40 s, which is 1,920,000 samples. The expected 1,440,000 are 30 s at the file's own
    // 48 kHz, so the limit is in seconds and the audio keeps its rate.
    writeWav(file("long.wav"), std::vector<float>(size_t(40 * 48000), 0.1f), long48k);
    std::vector<float> mono;
    double rate = 0.0;
    ASSERT_TRUE(readMonoAudio(file("long.wav"), mono, rate, error));
    EXPECT_EQ(mono.size(), size_t(1440000));
    EXPECT_EQ(rate, 48000.0);
}

TEST_F(UserTablesTest, FrameSizeHintComesOnlyFromTheFirst64KiB)
{
    struct Case
    {
        const char* text;
        int padBefore;   // bytes of another chunk before the "clm " chunk
        int expected;
    };
    // The hint is the number after "<!>", with spaces before it skipped. Without the marker, or
    // without digits behind it, the result is 0, meaning no hint.
    const Case cases[] = {
        {"<!>2048", 0, 2048},
        {"<!>  256 and more text", 0, 256},
        {"no marker here", 0, 0},
        {"<!>abc", 0, 0},
        {"<!>512", 70000, 0},
    };
    for (const Case& c : cases)
    {
        WavSpec spec;
        if (c.padBefore > 0)
        {
            spec.extraChunkId = "junk";
            spec.extraChunk.setSize(size_t(c.padBefore), true);
            // The stream appends behind the zeros already in the block. With 44 bytes of headers
            // and 70000 of padding in front, the "clm " bytes start at offset 70044, beyond 65536.
            // The stream must end with this scope, before writeWav, because its destructor trims
            // the block to the bytes really written.
            juce::MemoryOutputStream clm(spec.extraChunk, true);
            clm.write("clm ", 4);
            clm.writeInt(int(std::strlen(c.text)));
            clm.write(c.text, std::strlen(c.text));
        }
        else
        {
            spec.extraChunkId = "clm ";
            spec.extraChunk = clmChunk(c.text);
        }
        writeWav(file("hint.wav"), cycles(1), spec);
        EXPECT_EQ(readClmFrameSize(file("hint.wav")), c.expected) << c.text;
    }
    EXPECT_EQ(readClmFrameSize(file("does-not-exist.wav")), 0);
}

TEST_F(UserTablesTest, CommittedTablesSelectUserAndNotifyTheHost)
{
    // Counts value changes as a host would see them. It lives on the test's stack and is destroyed
    // before the processor, so it must be removed at the end. The checks in between are EXPECTs,
    // which let the test get that far after a failure.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++changes; }
        void parameterGestureChanged(int, bool) override {}
        int changes = 0;
    } listener;
    auto* tableParam = processor->paramObjects[size_t(paramIndex("osc_b_table"))];
    tableParam->addListener(&listener);

    tx::UserTable table;
    table.name = "Drawn";
    table.frames.assign(300, std::vector<float>(size_t(tx::kFrameSize), 0.25f));   // beyond the cap
    processor->setUserTable(1, table);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_FLOAT_EQ(value("osc_b_table"), 5.0f);
    EXPECT_EQ(processor->getUserTable(1).frames.size(), size_t(tx::kMaxFrames));

    setValue("osc_b_table", 1.0f);
    // setValue itself notifies the listener, so the count is cleared after it and before the call
    // under test.
    listener.changes = 0;
    // An empty table takes the user table away: the engine's pointer becomes null, while the
    // oscillator's table choice stays at 1 and the host hears nothing.
    processor->setUserTable(1, tx::UserTable{});
    EXPECT_EQ(listener.changes, 0);
    EXPECT_FLOAT_EQ(value("osc_b_table"), 1.0f);
    EXPECT_EQ(processor->engine.activeUserTable[1].load(), nullptr);
    tableParam->removeListener(&listener);
}

TEST_F(UserTablesTest, LfoShapesAreRepairedAndRendered)
{
    // Copies the engine's current table into a plain vector, one atomic read per entry. live() is
    // asked again on each call, so the result follows the latest setLfoShape.
    auto liveTable = [this](int lfo)
    {
        std::vector<float> v;
        const std::atomic<float>* t = processor->engine.lfoTables[lfo].live();
        for (int s = 0; s < tx::kLfoTableSize; ++s)
            v.push_back(t[s].load());
        return v;
    };

    const auto triangle = liveTable(0);
    EXPECT_FLOAT_EQ(triangle[0], -1.0f);
    EXPECT_FLOAT_EQ(triangle[64], 0.0f);
    EXPECT_FLOAT_EQ(triangle[128], 1.0f);
    EXPECT_FLOAT_EQ(triangle[192], 0.0f);

    // The points come in reverse order and stop short of both ends. They are sorted by x and the
    // outer ones moved to 0 and 1, giving a line from -0.5 to 0.2; entry 128 is -0.5 + 0.35 =
    // -0.15. The first point keeps its curve of 0.5, yet the line is straight, so that curve does
    // not bend the segment leaving it.
    processor->setLfoShape(1, {{0.7f, 0.2f, 0.0f}, {0.3f, -0.5f, 0.5f}});
    const auto line = liveTable(1);
    for (int s = 0; s < tx::kLfoTableSize; ++s)
        ASSERT_NEAR(line[size_t(s)], -0.5f + 0.7f * float(s) / 256.0f, 1e-6f) << s;
    EXPECT_EQ(processor->getLfoShape(1)[0], (tx::LfoPoint{0.0f, -0.5f, 0.5f}));

    const float nan = std::nanf("");
    struct Case
    {
        std::vector<tx::LfoPoint> points;
        size_t expectedSize;
    };
    // Fewer than two usable points give the default shape, which has 3. A point with NaN is
    // dropped before counting. Values out of range are pulled to the limits instead, so the fourth
    // case keeps its three points, and the 1000 points are cut to the maximum.
    const Case cases[] = {
        {{}, 3},
        {{{0.4f, 0.3f, 0.0f}}, 3},
        {{{nan, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}}, 3},                          // one usable point left
        {{{0.0f, 5.0f, 0.0f}, {0.5f, 0.0f, 99.0f}, {2.0f, -7.0f, -99.0f}}, 3},   // clamped
        {std::vector<tx::LfoPoint>(1000, tx::LfoPoint{0.5f, 0.5f, 0.0f}), size_t(tx::kMaxLfoPoints)},
    };
    for (const Case& c : cases)
    {
        processor->setLfoShape(2, c.points);
        const auto stored = processor->getLfoShape(2);
        EXPECT_EQ(stored.size(), c.expectedSize);
        EXPECT_EQ(stored.front().x, 0.0f);
        EXPECT_EQ(stored.back().x, 1.0f);
        for (const tx::LfoPoint& p : stored)
            EXPECT_TRUE(p.y >= -1.0f && p.y <= 1.0f && p.curve >= -1.0f && p.curve <= 1.0f);
        for (float v : liveTable(2))
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
    }
    // The size check above cannot tell the default from another shape of three points, so the
    // single-point case is compared with the default itself.
    processor->setLfoShape(2, {{0.4f, 0.3f, 0.0f}});
    EXPECT_TRUE(tx::isDefaultLfoShape(processor->getLfoShape(2)));
}

TEST_F(UserTablesTest, EffectOrderIsAlwaysAPermutation)
{
    struct Case
    {
        std::array<int, 12> given, expected;
    };
    // The first valid occurrence of each number keeps its place in the sequence, repeats and
    // numbers outside 0 to 11 are dropped, and the missing ones follow in ascending order. In the
    // third case -1, 12 and 99 go, 5 moves to the front, and 9, 10 and 11 are added at the end.
    const Case cases[] = {
        {{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{-1, 12, 99, 5, 0, 1, 2, 3, 4, 6, 7, 8}, {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases)
    {
        processor->setFxOrder(c.given.data());
        // The order is kept in the processor and in the engine's effect rack; both are read, as
        // they must agree.
        std::array<int, 12> stored{}, rack{};
        processor->getFxOrder(stored.data());
        processor->engine.fx.getOrder(rack.data());
        EXPECT_EQ(stored, c.expected);
        EXPECT_EQ(rack, c.expected);
    }
}

TEST(TableRetirementTest, FreesOnlyTablesTheAudioThreadHasMovedPast)
{
    // This test does not use the fixture, which would otherwise hold the JUCE initialiser.
    juce::ScopedJuceInitialiser_GUI gui;
    TableRetirement retirement;

    auto idle = std::make_shared<const tx::Wavetable>();
    // The weak pointer is taken before the move and owns nothing. The move then gives away the
    // sole owner, so expired() tells exactly whether the table has been freed.
    std::weak_ptr<const tx::Wavetable> idleWatch = idle;
    retirement.retire(std::move(idle));
    EXPECT_TRUE(idleWatch.expired());   // replaced while nothing rendered: freed at once

    retirement.beginRender();
    auto busy = std::make_shared<const tx::Wavetable>();
    std::weak_ptr<const tx::Wavetable> busyWatch = busy;
    retirement.retire(std::move(busy));
    retirement.collect();
    EXPECT_FALSE(busyWatch.expired());  // the render that may read it is still running
    retirement.endRender();
    EXPECT_FALSE(busyWatch.expired());  // freed on the message thread, not by the audio side
    retirement.collect();
    EXPECT_TRUE(busyWatch.expired());
    EXPECT_EQ(retirement.parkedCount(), 0u);
}

TEST_F(UserTablesTest, PublishingWhileRenderingIsSafe)
{
    // The three oscillators play their user tables while another thread renders notes one
    // after another and the tables are replaced meanwhile. Every table holds the note's
    // fundamental with a little of its second harmonic, in sine phase, so whichever tables a
    // block reads, the three copies cross zero together: the sound stays finite, bounded and
    // at the note's pitch. Under the sanitizer builds the test also shows that no table is
    // freed while the audio side reads it.
    for (const char* osc : {"osc_a_", "osc_b_", "osc_c_"})
    {
        setValue((std::string(osc) + "table").c_str(), 5.0f);
        setValue((std::string(osc) + "on").c_str(), 1.0f);
        // All three oscillators must start a note at the same phase, or their zero crossings would
        // not coincide.
        setValue((std::string(osc) + "rand_phase").c_str(), 0.0f);
    }
    setValue("env1_release", 0.001f);   // a note's tail is gone before the next is measured

    constexpr int kLargeBlock = 1024;
    constexpr int kBlocksPerNote = 4;
    constexpr int kSettleBlocks = 1;   // the attack and the last note's release
    // Three of a note's four blocks are measured: 3072 samples, or 64 ms at 48 kHz. The lowest
    // note, 48 at about 130.8 Hz, still has some eight periods in that time.
    constexpr int kHeard = (kBlocksPerNote - kSettleBlocks) * kLargeBlock;
    // Filled in by the audio thread without locks, so the test thread may read it only after
    // join(). The separate atomic count is what it can poll while notes are still playing.
    struct Verdict
    {
        int notesHeard = 0;
        int nonFinite = 0;
        float peak = 0.0f;
        double worstCents = 0.0;
    } verdict;
    std::atomic<int> notesHeard{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // Blocks are twice the 512 samples the fixture prepared the processor for.
        juce::AudioBuffer<float> buffer(2, kLargeBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(256);
        std::vector<float> heard(static_cast<size_t>(kHeard));
        int note = -1;
        // Large blocks at the pace of a device: a table is often replaced twice between two
        // blocks, and freed while nothing renders.
        const auto period = std::chrono::microseconds(int(kLargeBlock * 1.0e6 / kRate));
        auto due = std::chrono::steady_clock::now();
        for (int block = 0; !stop.load(); ++block)
        {
            // Deadlines advance by a fixed 21333 microseconds from the start, so a late block
            // shortens the next wait and the pace does not drift.
            std::this_thread::sleep_until(due += period);
            const int b = block % kBlocksPerNote;
            midi.clear();
            if (b == 0)
            {
                if (note >= 0)
                    addBytes(midi, 0, 0x80, juce::uint8(note), 0);
                // Steps up by 5 within 24 notes: 48, 53, 58, 63, 68, then 49. As 5 and 24 share no
                // factor, all notes from 48 to 71 come up before one repeats, and the note just
                // released is never the one that starts.
                note = 48 + (block / kBlocksPerNote * 5) % 24;
                addBytes(midi, 0, 0x90, juce::uint8(note), 100);
            }
            processor->processBlock(buffer, midi);
            if (b < kSettleBlocks)
                continue;
            for (int i = 0; i < kLargeBlock; ++i)
            {
                const float x = buffer.getSample(0, i);
                verdict.nonFinite += std::isfinite(x) ? 0 : 1;
                // A non-finite sample is counted above and enters the peak as 0, so each failure
                // shows in its own figure.
                verdict.peak = std::max(verdict.peak, std::isfinite(x) ? std::abs(x) : 0.0f);
                heard[size_t((b - kSettleBlocks) * kLargeBlock + i)] = x;
            }
            if (b == kBlocksPerNote - 1)
            {
                const double hz = measure::zeroCrossingFrequency(heard, kRate);
                // A note with fewer than two upward crossings measures as 0 Hz. It gets a huge
                // error, so silence fails the pitch check instead of slipping past it.
                const double cents = hz > 0.0 ? std::abs(measure::centsBetween(hz, measure::midiToHz(note))) : 1.0e9;
                verdict.worstCents = std::max(verdict.worstCents, cents);
                notesHeard.store(++verdict.notesHeard);
            }
        }
    });
    // Each oscillator takes two tables in a row.
    for (int i = 0; i < 600; ++i)
    {
        tx::UserTable t;
        t.name = "T";
        // The second harmonic reaches at most 0.05 * 6 = 0.3 of the fundamental. From 0.5 on it
        // would add zero crossings of its own and upset the pitch measurement.
        t.frames.assign(size_t(1 + i % 3), tx::frameFromHarmonics({1.0f, 0.05f * float(i % 7)}));
        // i / 2 % 3 runs 0, 0, 1, 1, 2, 2, 0 and so on, so the second table of a pair often
        // replaces one that no block has read.
        processor->setUserTable(i / 2 % 3, std::move(t));
    }
    // The notes that began while the last tables were published are heard to their end.
    const int seen = notesHeard.load();
    // The first further note may have begun before the last table was published; the second began
    // after it. The wait gives up after 10000 sleeps of at least 1 ms, so a stalled audio thread
    // fails the test instead of hanging here.
    for (int waited = 0; notesHeard.load() < seen + 2 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    audio.join();
    // With no notes heard the checks below would pass on their initial values, so the test stops
    // here in that case.
    ASSERT_GE(verdict.notesHeard, seen + 2);
    EXPECT_EQ(verdict.nonFinite, 0);
    EXPECT_LT(verdict.peak, 2.0f);   // three oscillators at level 0.75, master -6 dB: about 1.1
    EXPECT_LT(verdict.worstCents, 10.0);
}
