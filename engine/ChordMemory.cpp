/*
 * Expands a key into chord notes and stores them under that key in chordNotes and chordCount. The
 * arpeggiator switch later reads this stored result, so it gets the notes as they were expanded
 * even if the settings have changed since.
 */
#include "engine/ChordMemory.h"

#include "engine/Engine.h"
#include "params/MusicalTables.h"

#include <cmath>

namespace tx
{
namespace
{
// Choice and integer values are truncated toward zero; anything not finite reads as 0.
int wholeValue(float v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }
} // namespace

ChordSettings chordSettingsFromParams(const float* param)
{
    ChordSettings s;
    s.type = wholeValue(param[kChordBase + 1]);
    s.spread = wholeValue(param[kChordBase + 2]);
    s.mode = wholeValue(param[kChordBase + 3]);
    s.key = wholeValue(param[kChordBase + 4]);
    s.scale = wholeValue(param[kChordBase + 5]);
    s.size = wholeValue(param[kChordBase + 6]);
    s.whiteKeys = param[kChordBase + 7] > 0.5f;
    return s;
}

int chordMemoryNotes(int note, const ChordSettings& s, int* out)
{
    if (s.mode != kChordFixed)
        return chordNotesInKey(note, s.key, s.scale, s.size, s.whiteKeys, s.spread, out, kMaxChordNotes);

    const auto& shape = chordIntervals(s.type);
    int count = 0;
    for (size_t i = 0; i < shape.size() && count < kMaxChordNotes; ++i)
    {
        // Every second tone is raised by the spread: intervals 0, 4, 7 on note 60 with spread 1
        // give 60, 76, 67. Out-of-range notes are dropped, not folded back.
        const int n = note + shape[i] + ((i % 2 == 1) ? 12 * s.spread : 0);
        if (n >= 0 && n < kNumNotes)
            out[count++] = n;
    }
    return count;
}

int Engine::expandChord(int note)
{
    chordCount[note] = chordMemoryNotes(note, chordSettingsFromParams(param), chordNotes[note]);
    return chordCount[note];
}
} // namespace tx
