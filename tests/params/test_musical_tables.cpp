/*
 * Pins the note-length, chord, scale and chord-naming lookups to worked values, including what
 * out-of-range arguments give. The lookups build on one another: a scale gives intervals, a degree
 * of it gives a stacked-thirds chord and a root pitch class, and those two give a name and
 * numeral. chordNotesInKey goes from a played note straight to notes in a caller's array, so a
 * sweep rebuilds its answer from the other lookups and compares. In the cases here scale 0 is
 * major, 1 natural minor and 2 harmonic minor, while key 0 is C and 9 is A.
 */
#include "params/MusicalTables.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Notes = std::vector<int>;

TEST(DivisionTables, LengthsAndClampedEnds)
{
    struct Case
    {
        float (*table)(int);
        int index;
        float bars;
    };
    // Lengths are in bars. An index off either end takes the nearest entry: tempo index -1 gives 8
    // bars as index 0 does, and 30 gives 1/64 as 18 does.
    const Case cases[] = {
        { tempoDivisionBars, -1, 8.0f },        { tempoDivisionBars, 0, 8.0f },
        { tempoDivisionBars, 6, 1.0f / 3.0f },  { tempoDivisionBars, 8, 0.25f },
        { tempoDivisionBars, 12, 1.0f / 12.0f }, { tempoDivisionBars, 14, 0.0625f },
        { tempoDivisionBars, 17, 1.0f / 48.0f }, { tempoDivisionBars, 18, 0.015625f },
        { tempoDivisionBars, 30, 0.015625f },   { delayDivisionBars, 2, 0.09375f },
        { delayDivisionBars, 3, 1.0f / 12.0f }, { delayDivisionBars, 5, 0.1875f },
        { delayDivisionBars, 12, 1.0f },        { delayDivisionBars, -4, 0.03125f },
        { fractureGridBars, -2, 0.25f },        { fractureGridBars, 2, 0.0625f },
        { fractureSliceBars, 0, 0.125f },       { fractureSliceBars, 9, 0.015625f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.table(c.index), c.bars) << "index " << c.index;
}

// The division tables answer every choice of the parameters they serve, and the
// dotted and triplet lengths keep their ratios to the straight ones.
TEST(DivisionTables, CoverTheirChoiceListsAndKeepRatios)
{
    const auto divisions = tempoDivisionChoices();
    for (size_t i = 0; i < divisions.size(); ++i)
    {
        const std::string id = divisions[i].id;
        const float bars = tempoDivisionBars(static_cast<int>(i));
        if (id.size() > 2 && id.back() == 'd')
        {
            // The list order matters here: a dotted entry stands just before its straight length
            // and a triplet just after it. Around the straight 0.25 at index 8, a dotted neighbour
            // at 7 must be 0.375 and a triplet at 9 must be 1/6.
            EXPECT_FLOAT_EQ(bars, tempoDivisionBars(static_cast<int>(i) + 1) * 1.5f) << id;
        }
        if (id.size() > 2 && id.back() == 't')
        {
            EXPECT_FLOAT_EQ(bars, tempoDivisionBars(static_cast<int>(i) - 1) * 2.0f / 3.0f) << id;
        }
    }
    // Ten choices make 9 the last index, so its 1.0 is also what the clamped index 12 gives in the
    // case table above.
    EXPECT_EQ(paramSpecs()[static_cast<size_t>(paramIndex("dly_div"))].choices.size(), 10u);
    EXPECT_FLOAT_EQ(delayDivisionBars(9), 1.0f);
}

TEST(ChordShapes, ShapesAndClampedTypes)
{
    EXPECT_EQ(chordIntervals(1), (Notes { 0, 3, 7 }));
    EXPECT_EQ(chordIntervals(10), (Notes { 0, 3, 7, 10, 14, 17 }));
    EXPECT_EQ(chordIntervals(13), (Notes { 0, 7, 14, 21 }));
    // Type 13 is the last shape, so 20 clamps to it, and -3 clamps to the major triad at 0.
    EXPECT_EQ(chordIntervals(20), chordIntervals(13));
    EXPECT_EQ(chordIntervals(-3), (Notes { 0, 4, 7 }));
    for (int t = 0; t < 14; ++t)
    {
        EXPECT_EQ(chordIntervals(t).front(), 0);
        EXPECT_LE(chordIntervals(t).size(), 8u);
    }
    // Equal addresses show that both calls return the same stored list, not a new one built for
    // the call.
    EXPECT_EQ(&chordIntervals(4), &chordIntervals(4));
}

TEST(Scales, IntervalsAndClampedScales)
{
    EXPECT_EQ(scaleIntervals(0), (Notes { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ(scaleIntervals(2), (Notes { 0, 2, 3, 5, 7, 8, 11 }));
    EXPECT_EQ(scaleIntervals(4), (Notes { 0, 1, 3, 5, 7, 8, 10 }));
    EXPECT_EQ(scaleIntervals(6), (Notes { 0, 2, 4, 5, 7, 9, 10 }));
    // Scale 6 is the last one; numbers past either end clamp and do not wrap.
    EXPECT_EQ(scaleIntervals(9), scaleIntervals(6));
    EXPECT_EQ(scaleIntervals(-1), scaleIntervals(0));
}

TEST(Scales, ChordDegreesStackThirdsAcrossTheOctave)
{
    // Tones are counted from the chord's own root, not from the key. Degree 4 of major takes scale
    // steps 7, 11, 14 and 17, with the last two carried over the octave, and subtracting 7 leaves
    // 0, 4, 7, 10.
    EXPECT_EQ(scaleChordDegrees(0, 0, 0), (Notes { 0, 4, 7 }));
    EXPECT_EQ(scaleChordDegrees(0, 4, 1), (Notes { 0, 4, 7, 10 }));
    EXPECT_EQ(scaleChordDegrees(0, 6, 2), (Notes { 0, 3, 6, 10, 13 }));
    // Degrees wrap by seven, unlike scale numbers, which clamp. An unknown size such as 9 falls
    // back to a triad, not to the largest chord.
    EXPECT_EQ(scaleChordDegrees(0, 7, 0), scaleChordDegrees(0, 0, 0));
    EXPECT_EQ(scaleChordDegrees(0, -1, 0), scaleChordDegrees(0, 6, 0));
    EXPECT_EQ(scaleChordDegrees(1, 0, 9), (Notes { 0, 3, 7 }));
}

// A pitch class is always 0..11, whatever key comes in.
TEST(Scales, DegreeNoteIsAPitchClassForAnyKey)
{
    EXPECT_EQ(scaleDegreeNote(9, 1, 0), 9);
    EXPECT_EQ(scaleDegreeNote(9, 1, 2), 0);
    EXPECT_EQ(scaleDegreeNote(11, 0, 6), 10);
    EXPECT_EQ(scaleDegreeNote(-1, 0, 0), 11);
    // The sum goes negative here: -13 + 2 is -11, and % alone would leave it at -11, so it must be
    // lifted by 12 to reach 1.
    EXPECT_EQ(scaleDegreeNote(-13, 0, 1), 1);
    EXPECT_EQ(scaleDegreeNote(14, 0, 0), 2);
    for (int key = -40; key <= 40; ++key)
        for (int scale = 0; scale < 7; ++scale)
            for (int degree = -8; degree <= 8; ++degree)
            {
                const int pc = scaleDegreeNote(key, scale, degree);
                ASSERT_GE(pc, 0);
                ASSERT_LE(pc, 11);
            }
}

// One call and its expected notes. With white set, the white keys pick the scale degrees in order
// from C; without it, the note snaps down to the nearest scale note. Spread is the number of
// octaves added to every second chord tone.
struct InKeyCase
{
    int note, key, scale, size;
    bool white;
    int spread;
    Notes notes;
};

// Only the first n entries of the array are returned, so the zeros it starts with never pass for
// notes. The capacity must not exceed 8, the length of the array.
Notes inKey(const InKeyCase& c, int capacity = 8)
{
    int out[8] = {};
    const int n = chordNotesInKey(c.note, c.key, c.scale, c.size, c.white, c.spread, out, capacity);
    return Notes(out, out + n);
}

TEST(ChordNotesInKey, CaseTable)
{
    // Two rows traced: note 62 in A minor with white keys is D, the second white key, so it plays
    // the second degree, B, as 59, 62, 65. The C major seventh on 60 with spread 1 lifts its
    // second and fourth tones, turning 60, 64, 67, 71 into 60, 76, 67, 83.
    const InKeyCase cases[] = {
        { 60, 9, 1, 0, true, 0, { 57, 60, 64 } },
        { 62, 9, 1, 0, true, 0, { 59, 62, 65 } },
        { 61, 9, 1, 0, true, 0, { 57, 60, 64 } },      // a black key counts as the white key below
        { 60, 6, 0, 0, true, 0, { 54, 58, 61 } },      // keys F# to B sound an octave lower
        { 12, 6, 0, 0, true, 0, { 6, 10, 13 } },
        { 60, 0, 0, 1, true, 1, { 60, 76, 67, 83 } },
        { 61, 0, 0, 0, false, 0, { 60, 64, 67 } },     // snaps down to the scale note
        { 61, 9, 1, 2, false, 0, { 60, 64, 67, 71, 74 } },
        { 67, 0, 0, 1, false, 0, { 67, 71, 74, 77 } },
        { 1, 2, 0, 0, false, 0, { 1, 4, 7 } },         // C# in D major is degree 7
        { 127, 0, 0, 0, false, 0, { 127 } },           // tones above 127 are dropped
        { 127, 0, 0, 2, false, 2, { 127 } },
        { 120, 0, 0, 2, true, 1, { 120, 127 } },
        { 0, 0, 0, 0, false, 0, { 0, 4, 7 } },
        { 0, 0, 0, 1, false, 2, { 0, 28, 7, 35 } },
        { 0, 9, 1, 0, false, 0, { 0, 4, 7 } },
        { 0, 11, 0, 0, true, 0, { 3, 6 } },            // the root falls below 0 and is dropped
        { 60, -3, 1, 0, false, 0, { 60, 64, 67 } },    // a key outside 0..11 is read as its pitch class
        { 60, -3, 1, 0, true, 0, { 57, 60, 64 } },
        { 60, 21, 1, 0, true, 0, { 57, 60, 64 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(inKey(c), c.notes) << "note " << c.note << " key " << c.key << " scale " << c.scale << " size "
                                     << c.size << (c.white ? " white" : "") << " spread " << c.spread;
}

TEST(ChordNotesInKey, CapacityLimitsTheCount)
{
    // The first tones are the ones kept: the full ninth is 60, 64, 67, 71, 74, and room for two
    // leaves 60 and 64.
    EXPECT_EQ(inKey({ 60, 0, 0, 2, false, 0, {} }, 2), (Notes { 60, 64 }));
    EXPECT_EQ(inKey({ 60, 0, 0, 2, false, 0, {} }, 0), Notes {});
}

// The fixed-array path gives the notes the stacked-thirds chord of the snapped degree
// gives, for every note, key, scale, size and spread.
TEST(ChordNotesInKey, AgreesWithTheScaleChordEverywhere)
{
    for (int key = 0; key < 12; ++key)
        for (int scale = 0; scale < 7; ++scale)
            for (int size = 0; size < 3; ++size)
                for (int spread = 0; spread <= 2; ++spread)
                    for (int note = 0; note < 128; ++note)
                    {
                        const Notes got = inKey({ note, key, scale, size, false, spread, {} });
                        const auto& iv = scaleIntervals(scale);
                        // Semitones from the key up to the note, in 0..11. The second % is needed
                        // because note - key is negative for notes below the key.
                        const int rel = ((note - key) % 12 + 12) % 12;
                        int degree = 0;
                        // Intervals ascend and start at 0, so the last match is the highest scale
                        // note at or below the played one, and degree 0 matches at worst. For note
                        // 61 in A minor rel is 4, which picks degree 2 at interval 3 and makes the
                        // root 60.
                        for (int d = 0; d < 7; ++d)
                            if (iv[static_cast<size_t>(d)] <= rel)
                                degree = d;
                        const int root = note - rel + iv[static_cast<size_t>(degree)];
                        const auto chord = scaleChordDegrees(scale, degree, size);
                        Notes want;
                        for (size_t j = 0; j < chord.size(); ++j)
                        {
                            // The parity comes from the tone's place in the full chord, so a tone
                            // dropped for range does not change which later ones are spread.
                            const int v = root + chord[j] + (j % 2 == 1 ? 12 * spread : 0);
                            if (v >= 0 && v <= 127)
                                want.push_back(v);
                        }
                        ASSERT_EQ(got, want) << "note " << note << " key " << key << " scale " << scale;
                        ASSERT_EQ(scaleDegreeNote(key, scale, degree), ((root % 12) + 12) % 12);
                    }
}

// The expected name and numeral of the chord on one zero-based degree. A null numeral means that
// it is not checked.
struct NamedChord
{
    int degree;
    const char* name;
    const char* numeral;
};

void expectKeyChords(int key, int scale, int size, const std::vector<NamedChord>& chords)
{
    for (const auto& c : chords)
    {
        // The intervals carry the chord's quality and the root only its letter, so both lookups
        // are needed to form a name.
        const auto iv = scaleChordDegrees(scale, c.degree, size);
        const int root = scaleDegreeNote(key, scale, c.degree);
        EXPECT_EQ(chordName(root, iv), c.name) << "degree " << c.degree;
        if (c.numeral != nullptr)
        {
            EXPECT_EQ(degreeNumeral(c.degree, iv), c.numeral) << "degree " << c.degree;
        }
    }
}

TEST(ChordNames, AMinorTriads)
{
    // The numeral's case follows the third: upper for 4 semitones, lower for 3. The degree sign
    // marks a fifth of 6 semitones, as in B, D, F.
    expectKeyChords(9, 1, 0,
                    { { 0, "Am", "i" },
                      { 1, "Bdim", "ii\u00b0" },
                      { 2, "C", "III" },
                      { 3, "Dm", "iv" },
                      { 4, "Em", "v" },
                      { 5, "F", "VI" },
                      { 6, "G", "VII" } });
}

TEST(ChordNames, CMajorTriadsSeventhsAndNinths)
{
    expectKeyChords(0, 0, 0,
                    { { 0, "C", "I" },
                      { 1, "Dm", "ii" },
                      { 2, "Em", "iii" },
                      { 3, "F", "IV" },
                      { 4, "G", "V" },
                      { 5, "Am", "vi" },
                      { 6, "Bdim", "vii\u00b0" } });
    expectKeyChords(0, 0, 1,
                    { { 0, "Cmaj7", "I" },
                      { 1, "Dm7", "ii" },
                      { 2, "Em7", "iii" },
                      { 3, "Fmaj7", "IV" },
                      { 4, "G7", "V" },
                      { 5, "Am7", "vi" },
                      { 6, "Bm7b5", "vii\u00b0" } });
    // The scale decides which ninth is named. E to F in C major is 13 semitones, giving Em7(b9),
    // while D to E is 14, giving a plain Dm9.
    expectKeyChords(0, 0, 2,
                    { { 0, "Cmaj9", nullptr },
                      { 1, "Dm9", nullptr },
                      { 2, "Em7(b9)", nullptr },
                      { 3, "Fmaj9", nullptr },
                      { 4, "G9", nullptr },
                      { 5, "Am9", nullptr },
                      { 6, "Bm7b5(b9)", nullptr } });
}

TEST(ChordNames, HarmonicMinorQualities)
{
    // The raised seventh step, 11 instead of 10, changes these chords: C, E, G# has a fifth of 8
    // semitones and so is augmented, marked with a plus.
    expectKeyChords(9, 2, 0, { { 2, "Caug", "III+" }, { 4, "E", "V" }, { 6, "G#dim", "vii\u00b0" } });
    expectKeyChords(9, 2, 1,
                    { { 0, "Am(maj7)", "i" }, { 2, "Caugmaj7", "III+" }, { 4, "E7", "V" }, { 6, "G#dim7", "vii\u00b0" } });
    expectKeyChords(9, 2, 2, { { 0, "Am(maj7)(9)", nullptr }, { 4, "E7(b9)", nullptr } });
}

TEST(ChordNames, OtherQualitiesAndRoots)
{
    EXPECT_EQ(chordName(0, { 0, 4, 8, 10 }), "Caug7");
    EXPECT_EQ(chordName(0, { 0, 4, 7, 10, 15 }), "C7(#9)");
    EXPECT_EQ(chordName(2, { 0, 3, 6, 9, 14 }), "Ddim7(9)");
    // Roots are reduced to a pitch class, so -3 reads as 9 and 23 as 11. Numerals wrap degrees by
    // seven in the same way: -1 is the seventh and 8 the second.
    EXPECT_EQ(chordName(-3, { 0, 3, 7 }), "Am");
    EXPECT_EQ(chordName(23, { 0, 4, 7 }), "B");
    EXPECT_EQ(degreeNumeral(-1, { 0, 4, 7 }), "VII");
    EXPECT_EQ(degreeNumeral(8, { 0, 3, 7 }), "ii");
}
} // namespace
