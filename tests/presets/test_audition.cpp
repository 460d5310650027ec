/*
 * Checks the audition phrases first as plain event lists from previewEvents and then as a
 * TonnixProcessor plays them block by block. In the processor tests startPreview and stopPreview
 * set up the change, and its effect on the notes is looked for after the next processBlock, in
 * previewHeldNotes and keyboardState. A test that processes audio calls prepare first, because
 * prepare sizes the buffer that processBlock fills.
 */
#include "ProcessorFixture.h"

#include "processor/Audition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct Expected
{
    std::int64_t time;
    int note;
    bool on;
};

// Works out the event list apart from the code under test: two events per note, in order of time,
// with a note-off ahead of a note-on that falls on the same sample.
std::vector<Expected> expectedEvents(std::initializer_list<std::tuple<int, double, double>> notes, double rate)
{
    std::vector<Expected> e;
    for (const auto& [note, start, length] : notes)
    {
        e.push_back({std::int64_t(rate * start), note, true});
        // Times are cut down to whole samples. The end is the sum of start and length before it is
        // scaled, and that order matters: at 44100 the sum of 0.5 and 0.2 lands on 30869, where
        // 0.7 itself would give 30870.
        e.push_back({std::int64_t((start + length) * rate), note, false});
    }
    // The sort must be stable because chord notes tie on both time and kind and then have to stay
    // in table order.
    std::stable_sort(e.begin(), e.end(), [](const Expected& a, const Expected& b) {
        return a.time != b.time ? a.time < b.time : (!a.on && b.on);
    });
    return e;
}

bool heldAny(const TonnixProcessor& p)
{
    return std::any_of(std::begin(p.previewHeldNotes), std::end(p.previewHeldNotes), [](bool b) { return b; });
}
} // namespace

TEST(AuditionPhrase, EventsPerCategoryAndRate)
{
    const std::initializer_list<std::tuple<int, double, double>> bass = {
        {36, 0, 0.45}, {36, 0.5, 0.2}, {41, 0.75, 0.45}, {43, 1.25, 0.7}};
    const std::initializer_list<std::tuple<int, double, double>> chord = {
        {60, 0, 1.6}, {64, 0, 1.6}, {67, 0, 1.6}, {71, 0, 1.6}};
    const std::initializer_list<std::tuple<int, double, double>> arp = {{60, 0, 1.8}, {63, 0, 1.8}, {67, 0, 1.8}};
    const std::initializer_list<std::tuple<int, double, double>> fx = {{60, 0, 3.0}};
    const std::initializer_list<std::tuple<int, double, double>> melodic = {
        {60, 0, 0.22}, {63, 0.25, 0.22}, {67, 0.5, 0.22}, {72, 0.75, 0.45}, {67, 1.25, 0.22}, {63, 1.5, 0.6}};

    struct Case
    {
        const char* category;
        std::initializer_list<std::tuple<int, double, double>> notes;
    };
    // Category names match by exact case: "bass" and "fx" get the melodic phrase, as does "Other",
    // which has no phrase of its own.
    const Case cases[] = {{"Bass", bass},       {"FX", fx},          {"Pad", chord},   {"Chord", chord},
                          {"Stab", chord},      {"Keys", chord},     {"Arp", arp},     {"Lead", melodic},
                          {"Pluck", melodic},   {"Bell", melodic},   {"Other", melodic}, {"", melodic},
                          {"bass", melodic},    {"fx", melodic}};
    for (const double rate : {44100.0, 48000.0})
        for (const auto& c : cases)
        {
            const auto events = previewEvents(c.category, rate);
            const auto expected = expectedEvents(c.notes, rate);
            ASSERT_EQ(events.size(), expected.size()) << c.category;
            for (size_t i = 0; i < events.size(); ++i)
            {
                EXPECT_EQ(events[i].time, expected[i].time) << c.category << " " << rate << " #" << i;
                EXPECT_EQ(events[i].on, expected[i].on) << c.category << " #" << i;
                if (i > 0)
                {
                    EXPECT_LE(events[i - 1].time, events[i].time);
                    const bool sameTime = events[i - 1].time == events[i].time;
                    EXPECT_FALSE(sameTime && events[i - 1].on && !events[i].on) << "note-off after note-on at one time";
                }
            }
        }

    // The times worked out by hand, including 0.5 + 0.2 lying just below 0.7.
    const auto b = previewEvents("Bass", 44100.0);
    std::vector<std::int64_t> ons, offs;
    for (const auto& e : b)
        (e.on ? ons : offs).push_back(e.time);
    EXPECT_EQ(ons, (std::vector<std::int64_t>{0, 22050, 33075, 55125}));
    EXPECT_EQ(offs, (std::vector<std::int64_t>{19845, 30869, 52920, 85995}));

    for (const auto& e : previewEvents("Pad", 44100.0))
        EXPECT_EQ(e.time, e.on ? 0 : 70560);

    // Unprepared: computed for 48 kHz.
    const auto unprepared = previewEvents("Bass", 0.0);
    // Event 1 is the off of the first note, at 0.45 s: 21600 samples at 48 kHz, where 44.1 kHz
    // would give 19845.
    EXPECT_EQ(unprepared[1].time, 21600);
}

using Audition = ProcessorFixture;

TEST_F(Audition, QueueBeforePrepareUses48kHz)
{
    processor->startPreview("Lead");
    EXPECT_TRUE(processor->previewRestart.load());
    ASSERT_EQ(processor->previewPendingCount, 12);
    const auto expected = previewEvents("Lead", 48000.0);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(processor->previewPending[i].time, expected[size_t(i)].time);
        EXPECT_EQ(processor->previewPending[i].note, expected[size_t(i)].note);
        EXPECT_EQ(processor->previewPending[i].on, expected[size_t(i)].on);
    }
    processor->stopPreview();
    EXPECT_EQ(processor->previewPendingCount, 0);
    EXPECT_TRUE(processor->previewRestart.load());
}

TEST_F(Audition, NewPhraseEndsTheNotesOfThePreviousOne)
{
    prepare(48000.0, 512);
    processor->startPreview("Bass");
    processBlock();
    EXPECT_TRUE(processor->previewHeldNotes[36]);
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 36));
    for (int i = 0; i < 4; ++i)
        processBlock();
    // Five blocks make 2560 samples, far short of the first bass note-off at 21600, so note 36 is
    // still held when the next phrase arrives.
    EXPECT_GT(processor->engine.activeVoiceCount(), 0);

    // The chord phrase starts at the next block, after the bass note has been released.
    processor->startPreview("Pad");
    processBlock();
    EXPECT_FALSE(processor->previewHeldNotes[36]);
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 36));
    for (const int n : {60, 64, 67, 71})
    {
        EXPECT_TRUE(processor->previewHeldNotes[n]) << n;
        EXPECT_TRUE(processor->keyboardState.isNoteOn(1, n)) << n;
    }
    // The clock counts samples of the current phrase: six blocks have run by now, yet only the one
    // since Pad started is counted.
    EXPECT_EQ(processor->previewClock, 512);
}

TEST_F(Audition, StopEndsEverySoundingNote)
{
    prepare(44100.0, 256);
    processor->startPreview("Arp");
    processBlock();
    ASSERT_TRUE(heldAny(*processor));

    processor->stopPreview();
    processBlock();
    EXPECT_FALSE(heldAny(*processor));
    for (const int n : {60, 63, 67})
        EXPECT_FALSE(processor->keyboardState.isNoteOn(1, n)) << n;

    // Nothing more comes, and the voices die away.
    float last = 1.0f;
    // At most 20 seconds, 3445 blocks, but the loop leaves as soon as the left channel is exactly
    // zero. The start value 1 lets the first round run.
    for (int i = 0; i < 44100 * 20 / 256 && last > 0.0f; ++i)
    {
        processBlock();
        last = buffer.getMagnitude(0, 0, 256);
        EXPECT_FALSE(heldAny(*processor));
    }
    EXPECT_EQ(processor->engine.activeVoiceCount(), 0);

    // Stopping while nothing plays is harmless.
    processor->stopPreview();
    processBlock();
    EXPECT_FALSE(heldAny(*processor));
}

TEST_F(Audition, EventsArriveInTheBlockHoldingTheirTime)
{
    prepare(48000.0, 512);
    processor->startPreview("Bass");
    // First note-off at 21600 samples: block 42 covers 21504 .. 22015.
    for (int i = 0; i < 42; ++i)
        processBlock();
    // The 42 blocks, 0 to 41, end at sample 21503, so the note-off is still ahead; the next call
    // reaches it.
    EXPECT_TRUE(processor->previewHeldNotes[36]);
    processBlock();
    EXPECT_FALSE(processor->previewHeldNotes[36]);
}

TEST_F(Audition, NoteStartsAtItsExactSampleInsideTheBlock)
{
    // Instant attack and release, so the second note of the melodic phrase (0.25 s) starts
    // out of silence at sample 12000: block 23 of 512 samples, offset 224.
    ASSERT_TRUE(processor->loadStateJson(
        R"({"format":"tonnix-preset","params":{"env1_attack":0.0,"env1_release":0.001}})"));
    prepare(48000.0, 512);
    processor->startPreview("Lead");
    for (int i = 0; i < 23; ++i)
        processBlock();
    // The buffer holds block 22, samples 11264 to 11775. The first note ends near 10560 (0.22 s),
    // so the part from offset 300 on lies about 1000 samples past its release.
    EXPECT_LT(buffer.getMagnitude(0, 300, 212), 1e-6f);   // the first note has died away

    processBlock();
    int onset = -1;
    for (int i = 0; i < 512 && onset < 0; ++i)
        if (std::abs(buffer.getSample(0, i)) > 1e-5f || std::abs(buffer.getSample(1, i)) > 1e-5f)
            onset = i;
    // An onset of -1, meaning nothing above the threshold, fails here too. The two samples of
    // slack let the sound climb past 1e-5 after its start at 224.
    EXPECT_GE(onset, 224);
    EXPECT_LE(onset, 226);
}
