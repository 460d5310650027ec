/*
 * Feeds processBlock hand-built MIDI, play-head positions and audition phrases through the
 * fixture's render(), then checks the audio that comes back and the public state of the processor
 * and its engine. That state carries over from one render to the next within a test, so the order
 * and number of blocks are part of what is checked. Runs that have to begin alike call restart()
 * first. Input from other threads is imitated on the test thread, by writing keyboardState or the
 * preview fields between blocks.
 */
#include "PreparedProcessorFixture.h"

#include "SignalMeasure.h"

#include <cmath>
#include <optional>

namespace
{
// Compares with exactly zero, so even the faintest sound ahead of a note counts as its onset.
// Gives -1 for a channel that is silent throughout.
int firstNonZero(const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample(channel, i) != 0.0f)
            return i;
    return -1;
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        if (measure::hasNonFiniteOrDenormal(b.getReadPointer(ch), size_t(b.getNumSamples())))
            return false;
    return true;
}

// Reports whatever the test last stored in position; while that is empty it acts as a host that
// has no position to give.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};
} // namespace

using AudioCallbackTest = PreparedProcessorFixture;

TEST_F(AudioCallbackTest, OneStereoOutputNamedOutputAndOnlyStereoAccepted)
{
    EXPECT_EQ(processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getName(), "Morvane");

    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool supported;
    };
    // A disabled output and a missing one are separate rows: the first has a bus with zero
    // channels, the second has no bus at all. In the failure message they print as 0 and -1.
    const Case cases[] = {
        {{}, {Set::stereo()}, true},
        {{Set::stereo()}, {Set::stereo()}, true},   // inputs are not examined
        {{}, {Set::mono()}, false},
        {{}, {Set::create5point1()}, false},
        {{}, {Set::disabled()}, false},
        {{Set::stereo()}, {}, false},
        {{}, {}, false},
    };
    for (const Case& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.supported)
            << c.inputs.size() << " inputs, " << (c.outputs.isEmpty() ? -1 : c.outputs[0].size()) << " outputs";
    }
}

TEST_F(AudioCallbackTest, NoteStartsWhereItsEventFallsInTheBlock)
{
    for (int position : {0, 1, 200, 511})
    {
        restart();
        juce::MidiBuffer midi;
        addBytes(midi, position, 0x90, 60, 100);
        const auto out = render(kBlock, midi);
        const int onset = firstNonZero(out, 0);
        // A block that stays silent gives -1 and fails here as well.
        ASSERT_GE(onset, position) << "a note at " << position << " sounded early";
        // Allows for a first few samples of exact zero: a note at 200 may be heard from 200 to
        // 207.
        EXPECT_LT(onset, position + 8) << "a note at " << position;
        // Everything before the event was rendered silent, overwriting what the host left.
        EXPECT_EQ(measure::peak(out.getReadPointer(1), size_t(position)), 0.0f);
    }
}

TEST_F(AudioCallbackTest, EventsBeyondTheBlockAndBeforeItAreClampedIntoIt)
{
    juce::MidiBuffer late;
    addBytes(late, 100000, 0x90, 60, 100);
    const auto silent = render(kBlock, late);
    EXPECT_EQ(firstNonZero(silent, 0), -1);
    EXPECT_EQ(processor->engine.activeVoiceCount(), 1);   // dispatched after the whole block
    // The late note is postponed, not dropped: it sounds in the following block.
    EXPECT_GT(measure::peak(render().getReadPointer(0), kBlock), 0.0f);

    juce::MidiBuffer atZero, negative;
    addBytes(atZero, 0, 0x90, 64, 90);
    addBytes(negative, -40, 0x90, 64, 90);
    // The comparison below is exact, so both renders need the same starting state; the late note
    // from above would otherwise still sound in the first of them.
    restart();
    const auto a = render(kBlock, atZero);
    restart();
    const auto b = render(kBlock, negative);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
}

TEST_F(AudioCallbackTest, EventsAtOneSampleAreDispatchedInBufferOrder)
{
    // A MidiBuffer keeps events at equal positions in the order they were added. Testing both
    // orders matters: dispatching all offs first would pass the second half but leave note 60 held
    // here.
    juce::MidiBuffer onThenOff;
    addBytes(onThenOff, 100, 0x90, 60, 100);
    addBytes(onThenOff, 100, 0x80, 60, 0);
    render(kBlock, onThenOff);
    EXPECT_EQ(processor->engine.noteStackCount, 0);

    juce::MidiBuffer offThenOn;
    addBytes(offThenOn, 100, 0x80, 62, 0);
    addBytes(offThenOn, 100, 0x90, 62, 100);
    render(kBlock, offThenOn);
    ASSERT_EQ(processor->engine.noteStackCount, 1);
    EXPECT_EQ(processor->engine.noteStack[0], 62);
}

TEST_F(AudioCallbackTest, ControllersAndReleases)
{
    struct Bend
    {
        juce::uint8 lsb, msb;
        float expected;
    };
    // The two 7-bit halves form msb * 128 + lsb, centred on 8192 and divided by 8192. So 0, 64
    // gives 8192 and a bend of 0, while 127, 127 gives 16383 and thus 8191 / 8192, just short of
    // 1.
    for (const Bend& b : {Bend{0, 0, -1.0f}, Bend{0, 64, 0.0f}, Bend{127, 127, 8191.0f / 8192.0f}})
    {
        juce::MidiBuffer midi;
        addBytes(midi, 10, 0xE3, b.lsb, b.msb);   // any channel
        render(kBlock, midi);
        EXPECT_FLOAT_EQ(processor->engine.pitchBend, b.expected);
    }

    juce::MidiBuffer wheel;
    addBytes(wheel, 0, 0xB0, 1, 64);
    // Channel pressure is a two-byte message, so it is added directly and not through addBytes,
    // which is given two data bytes.
    const juce::uint8 pressure[2] = {0xD9, 100};
    wheel.addEvent(pressure, 2, 3);
    render(kBlock, wheel);
    EXPECT_FLOAT_EQ(processor->engine.modWheel, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(processor->engine.aftertouch, 100.0f / 127.0f);

    // A velocity-0 note-on, controller 120 and controller 123 all end held notes.
    struct Release
    {
        juce::uint8 status, data1, data2;
    };
    // Each round asserts exactly one held note before releasing it, which also catches a note left
    // over from the round before.
    for (const Release& r : {Release{0x90, 60, 0}, Release{0xB0, 120, 0}, Release{0xB0, 123, 0}})
    {
        juce::MidiBuffer on;
        addBytes(on, 0, 0x90, 60, 100);
        render(kBlock, on);
        ASSERT_EQ(processor->engine.noteStackCount, 1);
        juce::MidiBuffer off;
        addBytes(off, 5, r.status, r.data1, r.data2);
        render(kBlock, off);
        EXPECT_EQ(processor->engine.noteStackCount, 0) << int(r.status) << " " << int(r.data1);
    }
}

TEST_F(AudioCallbackTest, TransportFromThePlayHead)
{
    TestPlayHead head;
    processor->setPlayHead(&head);

    struct Case
    {
        std::optional<double> bpm;
        float expected;
    };
    for (const Case& c : {Case{140.0, 140.0f}, Case{0.0, 120.0f}, Case{-3.0, 120.0f},
                          Case{std::nan(""), 120.0f}, Case{std::nullopt, 120.0f}})
    {
        // Set again for each row, so that 120 after the render means the reported tempo was
        // ignored. Without this the 140 of the first row would carry over into the next.
        processor->engine.bpm = 120.0f;
        juce::AudioPlayHead::PositionInfo info;
        if (c.bpm)
            info.setBpm(*c.bpm);
        info.setIsPlaying(true);
        head.position = info;
        render();
        EXPECT_FLOAT_EQ(processor->engine.bpm, c.expected);
        EXPECT_TRUE(processor->engine.hostPlaying);
    }

    // A reported song position is taken; the render then advances it.
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setIsPlaying(true);
    info.setPpqPosition(8.0);
    head.position = info;
    render();
    // 120 bpm is two beats per second, so a block advances by its length in seconds times two; 480
    // samples at 48000 Hz, for instance, would be 0.02 beats.
    const double beatsPerBlock = kBlock / kRate * 2.0;
    EXPECT_NEAR(processor->engine.ppq, 8.0 + beatsPerBlock, 1e-9);

    // Playing without a song position keeps the engine's own advancing position.
    info.setPpqPosition(juce::nullopt);
    head.position = info;
    render();
    render();
    // One block with a reported position and two without make three block lengths past 8.
    EXPECT_NEAR(processor->engine.ppq, 8.0 + 3.0 * beatsPerBlock, 1e-9);

    // No position at all: tempo, play state and position stay.
    processor->engine.bpm = 97.0f;
    // Unlike any tempo used above, so it can only still be there if the render left the tempo
    // alone.
    head.position = juce::nullopt;
    render();
    EXPECT_FLOAT_EQ(processor->engine.bpm, 97.0f);
    EXPECT_TRUE(processor->engine.hostPlaying);

    // Detaches head before it goes out of scope, since the processor holds only a pointer to it.
    processor->setPlayHead(nullptr);
    render();
    EXPECT_FLOAT_EQ(processor->engine.bpm, 97.0f);
}

TEST_F(AudioCallbackTest, EmptyBlocksAndOneChannelBuffers)
{
    // A note queued on the on-screen keyboard and an event in an empty block: nothing
    // runs, nothing is clamped into an empty range.
    processor->keyboardState.noteOn(1, 60, 0.8f);
    juce::MidiBuffer midi;
    addBytes(midi, 0, 0x90, 62, 100);
    juce::AudioBuffer<float> empty(2, 0);
    processor->processBlock(empty, midi);
    EXPECT_EQ(processor->engine.activeVoiceCount(), 0);
    EXPECT_EQ(processor->scopeFifo.getNumReady(), 0);

    // JUCE leaves the samples of a new buffer uninitialised, so the checks below also depend on
    // processBlock overwriting them.
    juce::AudioBuffer<float> mono(1, kBlock);
    juce::MidiBuffer none;
    processor->processBlock(mono, none);   // now takes the keyboard's note
    EXPECT_TRUE(allFinite(mono));
    EXPECT_GT(measure::peak(mono.getReadPointer(0), kBlock), 0.0f);
    EXPECT_FLOAT_EQ(processor->peakLeft.load(), processor->peakRight.load());
}

TEST_F(AudioCallbackTest, OnScreenKeyboardMergesAndIsLitByIncomingNotes)
{
    juce::MidiBuffer midi;
    addBytes(midi, 0, 0x90, 67, 100);
    render(kBlock, midi);
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 67));

    processor->keyboardState.noteOn(1, 72, 1.0f);
    render();
    // One note came in as MIDI and one from the on-screen keyboard; the engine holds both on the
    // same stack.
    EXPECT_EQ(processor->engine.noteStackCount, 2);

    juce::MidiBuffer clear;
    addBytes(clear, 0, 0xB0, 123, 0);
    render(kBlock, clear);
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 67));
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 72));
}

TEST_F(AudioCallbackTest, AuditionHandOverAndDueEvents)
{
    // Stands in for the thread that requests an audition. Events, count and restart flag are
    // written under previewLock, so a block cannot take over a half-written phrase.
    auto queue = [this](std::initializer_list<tx::PreviewEvent> events)
    {
        const juce::SpinLock::ScopedLockType lock(processor->previewLock);
        int i = 0;
        for (const tx::PreviewEvent& e : events)
            processor->previewPending[i++] = e;
        processor->previewPendingCount = i;
        processor->previewRestart = true;
    };

    // Times are samples from the start of the phrase. The off at 700 must fall in the second
    // block, which needs kBlock <= 700 < 2 * kBlock.
    queue({{0, 60, true}, {700, 60, false}});
    render();
    EXPECT_TRUE(processor->previewHeldNotes[60]);
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 60));
    EXPECT_EQ(processor->engine.noteStackCount, 1);
    render();
    EXPECT_FALSE(processor->previewHeldNotes[60]);
    EXPECT_EQ(processor->engine.noteStackCount, 0);
    EXPECT_EQ(processor->previewClock, 2 * kBlock);

    // A restart while a note of the old phrase sounds ends it in the block that takes over.
    queue({{0, 62, true}, {1000000, 62, false}});
    // The off at 1000000 lies far beyond the blocks rendered here, so only the restart can end
    // note 62.
    render();
    ASSERT_TRUE(processor->previewHeldNotes[62]);
    queue({{0, 65, true}});
    render();
    EXPECT_FALSE(processor->previewHeldNotes[62]);
    EXPECT_TRUE(processor->previewHeldNotes[65]);
    ASSERT_EQ(processor->engine.noteStackCount, 1);
    EXPECT_EQ(processor->engine.noteStack[0], 65);

    // The audio side tries the lock once: while it is held the hand-off waits a block.
    processor->previewLock.enter();
    // An empty phrase with the restart flag set acts as a stop. The lock is held by this same
    // thread and a SpinLock is not re-entrant, so a render that waited for it would never return.
    processor->previewPendingCount = 0;
    processor->previewRestart = true;
    render();
    EXPECT_TRUE(processor->previewHeldNotes[65]);
    processor->previewLock.exit();
    render();
    EXPECT_FALSE(processor->previewHeldNotes[65]);
    EXPECT_FALSE(processor->previewRestart.load());
}

TEST_F(AudioCallbackTest, MirrorsShowTheBlock)
{
    juce::MidiBuffer midi;
    for (int n = 0; n < 10; ++n)
        addBytes(midi, n, 0x90, juce::uint8(60 + n), 100);
    const auto out = render(kBlock, midi);
    EXPECT_FLOAT_EQ(processor->peakLeft.load(), out.getMagnitude(0, 0, kBlock));
    EXPECT_FLOAT_EQ(processor->peakRight.load(), out.getMagnitude(1, 0, kBlock));
    EXPECT_EQ(processor->activeVoices.load(), processor->engine.activeVoiceCount());
    // Ten notes are down but only the newest eight are mirrored, latest first: index 0 holds 69
    // and index 7 holds 62, leaving out 60 and 61.
    ASSERT_EQ(processor->heldNoteCount.load(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(processor->heldNotes[i].load(), 69 - i);
    for (int i = 0; i < tx::kNumLfos; ++i)
        EXPECT_EQ(processor->lfoPhases[i].load(), processor->engine.lfoPhase[i]);
}

TEST_F(AudioCallbackTest, ScopeRingKeepsTheOldestWhenFullAndReadsAtMost4096)
{
    juce::MidiBuffer midi;
    addBytes(midi, 0, 0x90, 57, 120);
    const auto first = render(kBlock, midi);
    for (int b = 0; b < 40; ++b)
        render();
    // AbstractFifo keeps one slot free to tell full from empty, hence one less than the ring's
    // size. The 41 blocks rendered must be enough to fill it.
    EXPECT_EQ(processor->scopeFifo.getNumReady(), tx::kScopeSize - 1);

    // readScope is given no length, so the buffer must have room for the most that one call
    // returns.
    std::vector<float> read(size_t(tx::kScopeReadMax));
    ASSERT_EQ(processor->readScope(read.data()), tx::kScopeReadMax);
    // The ring holds the mean of both channels: 0.5 and 0.1 would be stored as 0.3. Finding the
    // first block at the front shows that a full ring turns away new samples and keeps the old.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(read[size_t(i)], (first.getSample(0, i) + first.getSample(1, i)) * 0.5f) << i;

    // Starts with the samples already read above; the loop ends when readScope returns 0 for an
    // empty ring.
    int total = tx::kScopeReadMax;
    for (int n; (n = processor->readScope(read.data())) > 0;)
    {
        EXPECT_LE(n, tx::kScopeReadMax);
        total += n;
    }
    EXPECT_EQ(total, tx::kScopeSize - 1);

    // After a full ring, reading makes room again and the next block arrives whole.
    render();
    // One call can return the whole block only while kBlock does not exceed kScopeReadMax.
    EXPECT_EQ(processor->readScope(read.data()), kBlock);
}

TEST_F(AudioCallbackTest, PrepareToPlayPushesParametersAndSilences)
{
    // No block is rendered after this, so the value must have reached the engine by the time
    // prepareToPlay returns.
    setValue("master", -20.0f);
    processor->prepareToPlay(44100.0, 256);
    EXPECT_FLOAT_EQ(processor->engine.param[paramIndex("master")], -20.0f);
    EXPECT_DOUBLE_EQ(processor->engine.sampleRate, 44100.0);
    EXPECT_EQ(processor->engine.activeVoiceCount(), 0);
}
