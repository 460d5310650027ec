/*
 * Tests the arpeggiator's note order at two levels. The pattern builder is called directly with
 * held notes, a mode and an octave count; then whole engines play held keys while a Recorder lists
 * the voices that start. Run lengths rest on one number: at 44100 Hz and 120 bpm a 1/16 step lasts
 * 0.25 * 22050 = 5512.5 samples, with the first step at sample 0. The later tests cover the
 * held-note list, latching and changes made while keys are down.
 */
#include "engine/Arpeggiator.h"
#include "test_arp_helpers.h"

#include <map>
#include <string>

using namespace enginetest;
using namespace arptest;

namespace
{
Notes pattern(const Notes& held, int mode, int octaves)
{
    int out[tx::kArpMaxPattern] = {};
    const int n = tx::buildArpPattern(held.data(), int(held.size()), mode, octaves, out);
    return Notes(out, out + n);
}

struct PatternCase
{
    const char* what;
    Notes held;
    int mode;
    int octaves;
    Notes expected;
};

TEST(ArpPattern, EveryModeWithOctaves)
{
    const Notes ceg { 60, 64, 67 };
    // Up/down leaves out both end notes on the way back: 6 rising notes plus 4 falling give 10.
    // Octave copies past 127 are clamped, not dropped: 120 + 12, 110 + 24 and 120 + 24 all become
    // 127.
    const PatternCase cases[] = {
        { "up, 2 octaves", ceg, tx::kArpUp, 2, { 60, 64, 67, 72, 76, 79 } },
        { "up sorts the held notes", { 67, 60, 64 }, tx::kArpUp, 1, { 60, 64, 67 } },
        { "down, 2 octaves", ceg, tx::kArpDown, 2, { 79, 76, 72, 67, 64, 60 } },
        { "up/down, 2 octaves, ends once", ceg, tx::kArpUpDown, 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64 } },
        { "up/down of three", ceg, tx::kArpUpDown, 1, { 60, 64, 67, 64 } },
        { "up/down of two is plain up", { 64, 60 }, tx::kArpUpDown, 1, { 60, 64 } },
        { "random draws from the up pattern", { 67, 60, 64 }, tx::kArpRandom, 2, { 60, 64, 67, 72, 76, 79 } },
        { "as played keeps the order", { 67, 60, 64 }, tx::kArpOrder, 2, { 67, 60, 64, 79, 72, 76 } },
        { "chord is the sorted notes, octaves aside", { 67, 60, 64 }, tx::kArpChord, 3, { 60, 64, 67 } },
        { "octaves below 1 count as 1", ceg, tx::kArpUp, 0, ceg },
        { "octaves above 4 count as 4", { 60 }, tx::kArpUp, 9, { 60, 72, 84, 96 } },
        { "octave copies stop at 127", { 110, 120 }, tx::kArpUp, 3, { 110, 120, 122, 127, 127, 127 } },
        { "nothing held", {}, tx::kArpUpDown, 2, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pattern(c.held, c.mode, c.octaves), c.expected) << c.what;
}

TEST(ArpPattern, NeverExceedsItsRoom)
{
    Notes held;
    for (int i = 0; i < tx::kArpMaxHeld; ++i)
        held.push_back(30 + i);
    EXPECT_EQ(pattern(held, tx::kArpUp, 4).size(), size_t(tx::kArpMaxPattern));
    EXPECT_EQ(pattern(held, tx::kArpUpDown, 4).size(), size_t(tx::kArpMaxPattern));
    // 32 held notes over three octaves would need 96 steps up and 94 down, 190 in all, so the
    // result must be cut to the room.
    EXPECT_EQ(pattern(held, tx::kArpUpDown, 3).size(), size_t(tx::kArpMaxPattern));
    const Notes p = pattern(held, tx::kArpUpDown, 2);
    // Two octaves still fit: 64 rising, then 62 falling without the ends. The last is the
    // second-lowest note, 30 + 1.
    EXPECT_EQ(p.size(), size_t(64 + 62));
    EXPECT_EQ(p.back(), 31);
}

// An engine with the arpeggiator on at 120 bpm, 1/16 steps, free-running clock.
std::unique_ptr<tx::Engine> arpEngine(int mode, int octaves)
{
    auto e = makeEngine(44100.0);
    set(*e, "arp_on", 1.0f);
    set(*e, "arp_mode", float(mode));
    set(*e, "arp_octaves", float(octaves));
    e->renderEngine(nullptr, nullptr, 0);
    return e;
}

// The notes started at each step, grouped by the block they started in.
std::vector<Notes> steps(const Recorder& r)
{
    // The map's key order puts the steps in time order. Notes are sorted within a step because the
    // recorder lists them by voice index, not by pitch.
    std::map<long, Notes> bySample;
    for (const auto& ev : r.ons())
        bySample[ev.sample].push_back(ev.note);
    std::vector<Notes> out;
    for (auto& kv : bySample)
        out.push_back(sorted(kv.second));
    return out;
}

TEST(ArpPattern, TheEnginePlaysEachModeInTurn)
{
    struct Case
    {
        int mode;
        Notes pressed;
        Notes played;
    };
    const Case cases[] = {
        { tx::kArpUp, { 64, 60, 67 }, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        { tx::kArpDown, { 64, 60, 67 }, { 79, 76, 72, 67, 64, 60, 79, 76 } },
        { tx::kArpUpDown, { 64, 60, 67 }, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { tx::kArpOrder, { 64, 60, 67 }, { 64, 60, 67, 76, 72, 79, 64, 60 } },
    };
    for (const auto& c : cases)
    {
        auto e = arpEngine(c.mode, 2);
        for (int n : c.pressed)
            e->noteOn(n, 0.9f);
        Recorder r(*e);
        // Stops 100 samples before the next step would start. Eight notes run for 44000 samples:
        // the eighth step starts at 38587.5, the ninth would at 44100.
        r.run(long(5512.5 * double(c.played.size())) - 100);
        EXPECT_EQ(r.onNotes(), c.played) << "mode " << c.mode;
        for (const auto& v : e->voices)
        {
            if (v.gate)
            {
                EXPECT_FLOAT_EQ(v.velocity, 0.9f);
            }
        }
    }
}

TEST(ArpPattern, ChordModeClimbsAnOctavePerStep)
{
    auto e = arpEngine(tx::kArpChord, 2);
    for (int n : { 67, 60, 64 })
        e->noteOn(n, 1.0f);
    Recorder r(*e);
    // Steps start at 0, 5512.5, 11025 and 16537.5, so 100 samples past the third full step takes
    // in a fourth.
    r.run(long(5512.5 * 3) + 100);
    const std::vector<Notes> expected { { 60, 64, 67 }, { 72, 76, 79 }, { 60, 64, 67 }, { 72, 76, 79 } };
    EXPECT_EQ(steps(r), expected);
}

TEST(ArpPattern, RandomModeDrawsEveryHeldNoteDeterministically)
{
    auto a = arpEngine(tx::kArpRandom, 1);
    auto b = arpEngine(tx::kArpRandom, 1);
    for (auto* e : { a.get(), b.get() })
        for (int n : { 60, 62, 64, 65 })
            e->noteOn(n, 1.0f);
    Recorder ra(*a), rb(*b);
    ra.run(44100 * 4 - 100); // 32 steps of 1/16 at 120 bpm
    rb.run(44100 * 4 - 100);
    const Notes played = ra.onNotes();
    EXPECT_EQ(played, rb.onNotes());
    ASSERT_EQ(played.size(), 32u);
    std::map<int, int> counts;
    for (int n : played)
        ++counts[n];
    EXPECT_EQ(counts.size(), 4u);
    for (auto& kv : counts)
    {
        EXPECT_TRUE(kv.first == 60 || kv.first == 62 || kv.first == 64 || kv.first == 65);
        // The bound of 3 leaves slack for an uneven draw: an even share of 32 steps would be 8.
        EXPECT_GE(kv.second, 3) << kv.first;
    }
}

TEST(ArpPattern, HeldListRules)
{
    auto e = arpEngine(tx::kArpUp, 1);
    // A note struck twice through two keys of a chord is held once; the first release
    // removes it although the other key is still down.
    set(*e, "chord_on", 1.0f);
    set(*e, "chord_mode", 1.0f);
    set(*e, "chord_type", 12.0f); // octaves
    e->noteOn(48, 1.0f);          // 48 60 72
    e->noteOn(60, 1.0f);          // 60 72 84
    EXPECT_EQ(heldNotes(*e), (Notes { 48, 60, 72, 84 }));
    // Six, not four: both chords count all three of their notes, including 60 and 72, which are
    // held once.
    EXPECT_EQ(e->arpKeysDown, 6);
    e->noteOff(48);
    EXPECT_EQ(heldNotes(*e), (Notes { 84 }));
    EXPECT_EQ(e->arpKeysDown, 3);
    e->noteOff(60);
    EXPECT_EQ(e->arpHeldCount, 0);
    EXPECT_EQ(e->arpKeysDown, 0);

    // 33 different notes: the 33rd is not added.
    set(*e, "chord_on", 0.0f);
    for (int n = 40; n < 73; ++n)
        e->noteOn(n, 1.0f);
    EXPECT_EQ(e->arpHeldCount, tx::kArpMaxHeld);
    // Notes 40 to 71 fill the 32 places, so 72 is the one left out.
    EXPECT_EQ(e->arpHeld[tx::kArpMaxHeld - 1], 71);
    EXPECT_EQ(e->arpPatternLength, tx::kArpMaxHeld);
    for (int n = 40; n < 73; ++n)
        e->noteOff(n);
    EXPECT_EQ(e->arpHeldCount, 0);
    EXPECT_EQ(e->arpKeysDown, 0);
}

TEST(ArpPattern, LatchKeepsPlayingAndTheNextKeyReplacesIt)
{
    auto e = arpEngine(tx::kArpUp, 1);
    set(*e, "arp_latch", 1.0f);
    e->noteOn(60, 1.0f);
    e->noteOn(64, 1.0f);
    e->noteOff(60);
    e->noteOff(64);
    EXPECT_TRUE(e->arpLatchPending);
    Recorder r(*e);
    // 22048 samples end just before the fifth step at 22050, so the two notes go round twice.
    r.run(5512 * 4);
    EXPECT_EQ(r.onNotes(), (Notes { 60, 64, 60, 64 }));

    e->noteOn(67, 1.0f);
    EXPECT_EQ(heldNotes(*e), (Notes { 67 }));
    EXPECT_FALSE(e->arpLatchPending);
    // A new recorder starts from the current voice states, so notes of the first run are not
    // counted again.
    Recorder r2(*e);
    r2.run(5512 * 2);
    EXPECT_EQ(r2.onNotes(), (Notes { 67, 67 }));
}

// Turning the mode or the octaves while notes are held reshapes the running pattern.
TEST(ArpPattern, ModeChangeWhileHeldRebuildsThePattern)
{
    auto e = arpEngine(tx::kArpUp, 1);
    for (int n : { 60, 64, 67 })
        e->noteOn(n, 1.0f);
    set(*e, "arp_mode", float(tx::kArpDown));
    set(*e, "arp_octaves", 2.0f);
    // Both settings changed after the keys went down but before the first render, so the first
    // note is already the new top: 67 + 12 = 79.
    Recorder r(*e);
    r.run(5512 * 3);
    EXPECT_EQ(r.onNotes(), (Notes { 79, 76, 72 }));
}
} // namespace
