/*
 * Checks chord memory at two levels. The table and parameter tests call the pure functions
 * directly, turning one key and a settings struct into a list of notes. The remaining tests play
 * keys through an engine and compare the gated notes, including after settings change while keys
 * are down. Direct results are compared in the order the chord is built, while the engine tests
 * list gated notes in ascending order.
 */
#include "engine/ChordMemory.h"
#include "test_arp_helpers.h"

#include <string>

using namespace enginetest;
using namespace arptest;

namespace
{
Notes notesFor(int note, const tx::ChordSettings& s)
{
    // Sized for the largest chord. The function returns how many entries it filled, and only those
    // are copied out.
    int out[tx::kMaxChordNotes] = {};
    const int n = tx::chordMemoryNotes(note, s, out);
    return Notes(out, out + n);
}

// Sets only the fields a fixed shape needs. The in-key fields keep their defaults.
tx::ChordSettings fixed(int type, int spread)
{
    tx::ChordSettings s;
    s.mode = tx::kChordFixed;
    s.type = type;
    s.spread = spread;
    return s;
}

// The key is a pitch class counted from C, so 9 is A, and -3 wraps round to the same 9.
tx::ChordSettings inKey(int key, int scale, int size, bool white, int spread)
{
    tx::ChordSettings s;
    s.mode = tx::kChordInKey;
    s.key = key;
    s.scale = scale;
    s.size = size;
    s.whiteKeys = white;
    s.spread = spread;
    return s;
}

struct ChordCase
{
    const char* what;
    int note;
    tx::ChordSettings settings;
    Notes notes;
};

TEST(ChordMemory, CaseTable)
{
    // Spread lifts every second tone by that many octaves without re-sorting. Minor on 60 is 60 63
    // 67, and spread 1 turns 63 into 75, giving 60 75 67. With white keys on, C stands for the
    // first degree, so in A minor key 60 starts its chord on 57.
    const ChordCase cases[] = {
        { "major on C4", 60, fixed(0, 0), { 60, 64, 67 } },
        { "minor spread 1 lifts the third", 60, fixed(1, 1), { 60, 75, 67 } },
        { "min11 spread 1 lifts every second tone", 60, fixed(10, 1), { 60, 75, 67, 82, 74, 89 } },
        { "note 0, spread 2: odd tones two octaves up", 0, fixed(1, 2), { 0, 27, 7 } },
        { "note 0 stacked fifths", 0, fixed(13, 0), { 0, 7, 14, 21 } },
        { "note 120 drops the tones above 127", 120, fixed(0, 0), { 120, 124, 127 } },
        { "note 127 keeps itself alone", 127, fixed(4, 0), { 127 } },
        { "octaves near the top", 110, fixed(12, 0), { 110, 122 } },
        { "a type past the list is the last shape", 48, fixed(40, 0), { 48, 55, 62, 69 } },
        { "in key, A minor, white keys", 60, inKey(9, 1, 0, true, 0), { 57, 60, 64 } },
        { "in key, C major sevenths, spread", 60, inKey(0, 0, 1, true, 1), { 60, 76, 67, 83 } },
        { "in key, snapped black key", 61, inKey(0, 0, 0, false, 0), { 60, 64, 67 } },
        { "in key, note 0 in A minor", 0, inKey(9, 1, 2, false, 0), { 0, 4, 7, 11, 14 } },
        { "in key, note 127", 127, inKey(0, 0, 2, false, 0), { 127 } },
        { "in key, key below the list reads as its pitch class", 60, inKey(-3, 1, 0, true, 0), { 57, 60, 64 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(notesFor(c.note, c.settings), c.notes) << c.what;
}

TEST(ChordMemory, SettingsComeFromTheParameters)
{
    // Every parameter starts at zero, so a setting read from the wrong offset would mostly show up
    // as 0.
    float param[tx::kNumParams] = {};
    param[tx::kChordBase + 1] = 4.7f; // truncated toward zero
    param[tx::kChordBase + 2] = 2.0f;
    param[tx::kChordBase + 3] = 1.0f;
    param[tx::kChordBase + 4] = 7.0f;
    param[tx::kChordBase + 5] = 3.0f;
    param[tx::kChordBase + 6] = 2.0f;
    param[tx::kChordBase + 7] = 1.0f;
    const auto s = tx::chordSettingsFromParams(param);
    EXPECT_EQ(s.type, 4);
    EXPECT_EQ(s.spread, 2);
    EXPECT_EQ(s.mode, tx::kChordFixed);
    EXPECT_EQ(s.key, 7);
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.size, 2);
    EXPECT_TRUE(s.whiteKeys);
}

// A key's note-off releases exactly what its note-on produced, even when the chord
// settings changed in between.
TEST(ChordMemory, KeysPlayAndReleaseTheirOwnChords)
{
    auto e = makeEngine();
    set(*e, "chord_on", 1.0f);
    set(*e, "chord_mode", 1.0f);
    set(*e, "chord_type", 0.0f);
    e->noteOn(60, 0.8f);
    // Shape 0 is a major triad: 0, 4 and 7 semitones above the key.
    EXPECT_EQ(gatedNotes(*e), (Notes { 60, 64, 67 }));
    EXPECT_EQ(e->chordCount[60], 3);

    set(*e, "chord_type", 5.0f);
    e->noteOn(48, 0.8f);
    // Shape 5 adds 0, 3, 7 and 10 to 48. The first chord keeps sounding as it was struck.
    EXPECT_EQ(gatedNotes(*e), (Notes { 48, 51, 55, 58, 60, 64, 67 }));

    set(*e, "chord_on", 0.0f);
    // Chord memory is now off and the type has changed, so the notes to release can only come from
    // what was stored at note-on.
    e->noteOff(60);
    EXPECT_EQ(gatedNotes(*e), (Notes { 48, 51, 55, 58 }));
    // A zero count marks the key as holding nothing.
    EXPECT_EQ(e->chordCount[60], 0);
    e->noteOff(48);
    EXPECT_TRUE(gatedNotes(*e).empty());
    EXPECT_EQ(e->noteStackCount, 0);
    renderOut(*e);
    EXPECT_EQ(e->activeVoiceCount(), 0);
}

TEST(ChordMemory, InKeyChordThroughTheEngine)
{
    auto e = makeEngine();
    set(*e, "chord_on", 1.0f); // defaults: in key, A minor, triads
    e->noteOn(62, 1.0f);
    EXPECT_EQ(gatedNotes(*e), (Notes { 62, 65, 69 })); // D minor, degree 4 of A minor
    set(*e, "chord_white", 1.0f);
    e->noteOn(64, 1.0f);
    EXPECT_EQ(gatedNotes(*e), (Notes { 60, 62, 64, 65, 67, 69 })); // white E is degree 3: C E G
    // This key was struck before chord_white changed, so working its chord out again would release
    // the wrong notes.
    e->noteOff(62);
    e->noteOff(64);
    EXPECT_TRUE(gatedNotes(*e).empty());
}

TEST(ChordMemory, NotesAtTheEdgesOfTheKeyboard)
{
    auto e = makeEngine();
    set(*e, "chord_on", 1.0f);
    set(*e, "chord_mode", 1.0f);
    set(*e, "chord_type", 4.0f); // maj7
    set(*e, "chord_spread", 2.0f);
    e->noteOn(127, 1.0f);
    e->noteOn(0, 1.0f);
    // Key 127 keeps only itself, as its other tones would pass 127. Key 0 gives 0 4 7 11, and
    // spread 2 lifts 4 and 11 by 24 to 28 and 35.
    EXPECT_EQ(gatedNotes(*e), (Notes { 0, 7, 28, 35, 127 }));
    e->noteOff(127);
    e->noteOff(0);
    EXPECT_TRUE(gatedNotes(*e).empty());
}
} // namespace
