/*
 * Turns choice indices into division lengths, chord shapes and scales, and derives the diatonic
 * chords of a key and their names. Indices are clamped, while keys and degrees wrap, so
 * out-of-range input still reads a valid entry. A played note goes through chordNotesInKey, which
 * finds its degree and root, stacks thirds with scaleChordDegreesInto and drops what falls outside
 * 0..127. Naming works the other way round and reads the quality back from the intervals.
 */
#include "params/MusicalTables.h"

#include <algorithm>
#include <iterator>

namespace
{
// Entries pair by position with tempoDivisionChoices() in ParamTable.cpp: index 8 is "1/4" and
// 0.25 bars. Reorder both together, or labels and lengths part.
constexpr float kTempoDivisionBars[] = { 8.0f,        4.0f,      2.0f,         1.0f,         0.75f,
                                         0.5f,        1.0f / 3,  0.375f,       0.25f,        1.0f / 6,
                                         0.1875f,     0.125f,    1.0f / 12,    0.09375f,     0.0625f,
                                         1.0f / 24,   0.03125f,  1.0f / 48,    0.015625f };

// In choice-list order, so entry 3 (1/8 T) is shorter than entry 2 (1/16 D).
constexpr float kDelayDivisionBars[] = { 0.03125f, 0.0625f, 0.09375f, 1.0f / 12, 0.125f,
                                         0.1875f,  0.25f,   0.375f,   0.5f,      1.0f };

constexpr float kFractureGridBars[] = { 0.25f, 0.125f, 0.0625f };
constexpr float kFractureSliceBars[] = { 0.125f, 0.0625f, 0.03125f, 0.015625f };

// Pitch class of the played note to scale degree; a black key counts as the white key below.
constexpr int kWhiteKeyDegree[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };

const char* const kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const kUpperNumerals[7] = { "I", "II", "III", "IV", "V", "VI", "VII" };
const char* const kLowerNumerals[7] = { "i", "ii", "iii", "iv", "v", "vi", "vii" };

template <size_t N>
float clampedEntry(const float (&table)[N], int index)
{
    return table[std::clamp(index, 0, static_cast<int>(N) - 1)];
}

int wrap(int value, int modulus)
{
    // % keeps the sign of the dividend, so -1 % 12 is -1 and has to be lifted to 11. The modulus
    // must be positive.
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Floor division, so notes below an octave boundary land in the lower octave.
int floorDiv(int value, int divisor)
{
    // -1 / 12 truncates to 0, so the nonzero remainder moves it to -1; -12 divides exactly and
    // stays at -1.
    const int q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

bool has(const std::vector<int>& intervals, int semitones)
{
    return std::find(intervals.begin(), intervals.end(), semitones) != intervals.end();
}

int scaleChordSize(int size) { return size == 2 ? 5 : size == 1 ? 4 : 3; }

std::string chordQuality(const std::vector<int>& iv)
{
    const bool triad = iv.size() < 4;
    // Diminished comes before plain minor because {0, 3, 6} also holds a 3 and would otherwise be
    // named "m".
    if (has(iv, 3) && has(iv, 6))
        return triad ? "dim" : has(iv, 9) ? "dim7" : "m7b5";
    if (has(iv, 8) && !has(iv, 7))
        return triad ? "aug" : has(iv, 11) ? "augmaj7" : "aug7";
    if (has(iv, 3))
        return triad ? "m" : has(iv, 11) ? "m(maj7)" : "m7";
    return triad ? "" : has(iv, 11) ? "maj7" : "7";
}

std::string withNinth(std::string quality, const std::vector<int>& iv)
{
    if (iv.size() < 5)
        return quality;
    if (has(iv, 13))
        return quality + "(b9)";
    // Harmonic minor degree 5 as a ninth is {0, 4, 7, 11, 15}, which ends up as "maj7(#9)".
    if (has(iv, 15))
        return quality + "(#9)";
    if (quality == "maj7")
        return "maj9";
    if (quality == "m7")
        return "m9";
    if (quality == "7")
        return "9";
    return quality + "(9)";
}
} // namespace

float tempoDivisionBars(int index) { return clampedEntry(kTempoDivisionBars, index); }
float delayDivisionBars(int index) { return clampedEntry(kDelayDivisionBars, index); }
float fractureGridBars(int index) { return clampedEntry(kFractureGridBars, index); }
float fractureSliceBars(int index) { return clampedEntry(kFractureSliceBars, index); }

const std::vector<int>& chordIntervals(int type)
{
    static const std::vector<std::vector<int>> shapes = {
        { 0, 4, 7 },        { 0, 3, 7 },          { 0, 2, 7 },         { 0, 5, 7 },         { 0, 4, 7, 11 },
        { 0, 3, 7, 10 },    { 0, 4, 7, 10 },      { 0, 4, 7, 11, 14 }, { 0, 3, 7, 10, 14 }, { 0, 4, 7, 14 },
        { 0, 3, 7, 10, 14, 17 }, { 0, 7, 12 },    { 0, 12, 24 },       { 0, 7, 14, 21 },
    };
    return shapes[static_cast<size_t>(std::clamp(type, 0, static_cast<int>(shapes.size()) - 1))];
}

const std::vector<int>& scaleIntervals(int scale)
{
    // Same order as chordScaleChoices(). Rows start at 0, ascend and hold seven entries; the % 7
    // lookups and the degree search in chordNotesInKey depend on that.
    static const std::vector<std::vector<int>> scales = {
        { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 3, 5, 7, 9, 10 },
        { 0, 1, 3, 5, 7, 8, 10 }, { 0, 2, 4, 6, 7, 9, 11 }, { 0, 2, 4, 5, 7, 9, 10 },
    };
    return scales[static_cast<size_t>(std::clamp(scale, 0, static_cast<int>(scales.size()) - 1))];
}

void warmMusicalTables()
{
    (void) chordIntervals(0);
    (void) scaleIntervals(0);
}

int scaleChordDegreesInto(int scale, int degree, int size, int* out)
{
    const auto& iv = scaleIntervals(scale);
    const int d = wrap(degree, 7);
    const int n = scaleChordSize(size);
    for (int i = 0; i < n; ++i)
    {
        // Skipping one scale step stacks a third. Major degree 6 gives k = 6, 8, 10, so notes 11,
        // 14, 17, and less the root's 11 the chord is {0, 3, 6}.
        const int k = d + 2 * i;
        out[i] = iv[static_cast<size_t>(k % 7)] + 12 * (k / 7) - iv[static_cast<size_t>(d)];
    }
    return n;
}

std::vector<int> scaleChordDegrees(int scale, int degree, int size)
{
    int notes[kMaxScaleChordNotes];
    const int n = scaleChordDegreesInto(scale, degree, size, notes);
    return std::vector<int>(notes, notes + n);
}

int scaleDegreeNote(int key, int scale, int degree)
{
    const auto& iv = scaleIntervals(scale);
    return wrap(key + iv[static_cast<size_t>(wrap(degree, 7))], 12);
}

int chordNotesInKey(int note, int key, int scale, int size, bool whiteKeys, int spread, int* out, int capacity)
{
    const auto& iv = scaleIntervals(scale);
    const int k = wrap(key, 12);
    int degree = 0;
    int root = 0;
    if (whiteKeys)
    {
        degree = kWhiteKeyDegree[wrap(note, 12)];
        // Keys F# to B sound an octave lower, so the chord stays near the played key.
        root = 12 * floorDiv(note, 12) + iv[static_cast<size_t>(degree)] + k - (k >= 6 ? 12 : 0);
    }
    else
    {
        // rel is the distance up from the nearest key note at or below. In A minor, note 61 has
        // rel 4; the highest degree not above it is 2 (3 semitones), so the root snaps down to 60.
        // Degree 0 needs no test, as its interval is 0.
        const int rel = wrap(note - k, 12);
        for (int d = 6; d >= 1; --d)
            if (iv[static_cast<size_t>(d)] <= rel)
            {
                degree = d;
                break;
            }
        root = note - rel + iv[static_cast<size_t>(degree)];
    }

    int chord[kMaxScaleChordNotes];
    const int chordSize = scaleChordDegreesInto(scale, degree, size, chord);
    int count = 0;
    for (int j = 0; j < chordSize && count < capacity; ++j)
    {
        // Spread lifts the second and fourth chord notes by whole octaves, so the output need not
        // ascend. Notes out of range are skipped without using up capacity.
        const int value = root + chord[j] + ((j % 2 == 1) ? 12 * spread : 0);
        if (value >= 0 && value <= 127)
            out[count++] = value;
    }
    return count;
}

std::string chordName(int root, const std::vector<int>& intervals)
{
    return std::string(kNoteNames[wrap(root, 12)]) + withNinth(chordQuality(intervals), intervals);
}

std::string degreeNumeral(int degree, const std::vector<int>& intervals)
{
    // Uses the same diminished and augmented tests as chordQuality, but adds nothing for sevenths
    // or ninths.
    const int d = wrap(degree, 7);
    if (has(intervals, 3) && has(intervals, 6))
        return std::string(kLowerNumerals[d]) + "\u00b0";
    if (has(intervals, 8) && !has(intervals, 7))
        return std::string(kUpperNumerals[d]) + "+";
    return has(intervals, 3) ? kLowerNumerals[d] : kUpperNumerals[d];
}
