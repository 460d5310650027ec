#pragma once

#include "params/Limits.h"

// Chord memory: one played key becomes up to kMaxChordNotes notes, either a fixed chord
// shape on the key or the chord of the key's scale degree in the chosen key and scale.
namespace tx
{
enum ChordMode : int
{
    kChordInKey = 0,
    kChordFixed = 1
};

struct ChordSettings
{
    int mode = kChordInKey;
    int type = 1;       // fixed shape (chord_type)
    int spread = 0;     // octaves added to every second chord tone
    int key = 9;
    int scale = 1;
    int size = 0;       // triad, seventh, ninth
    bool whiteKeys = false;
};

// The chord settings as the parameter values (by index) hold them.
ChordSettings chordSettingsFromParams(const float* param);

// The notes a key produces, in chord order, all within 0..127; writes at most
// kMaxChordNotes into out and returns the count. Allocates nothing.
int chordMemoryNotes(int note, const ChordSettings& settings, int* out);

// Whether the first count entries of notes hold note.
inline bool chordHolds(const int* notes, int count, int note)
{
    for (int i = 0; i < count; ++i)
        if (notes[i] == note)
            return true;
    return false;
}
} // namespace tx
