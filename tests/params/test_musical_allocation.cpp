/*
 * Counts heap allocations over a sweep of music table lookups and expects none, then checks that
 * the same counter does register a call that builds a list.
 */
#include "CountingNew.h"
#include "params/MusicalTables.h"

#include <gtest/gtest.h>

namespace
{
// Once warmed, the lookups chord memory makes at a note-on allocate nothing.
TEST(MusicalTablesAllocation, InKeyChordsAndLookupsAllocateNothingOnceWarmed)
{
    // Warming has to come before the watch starts, or tables built on first use would count.
    warmMusicalTables();
    allocationcount::Watch watch;
    int out[8];
    long total = 0;
    for (int note = 0; note < 128; note += 5)
        for (int key = -2; key < 14; ++key)
            for (int size = 0; size < 3; ++size)
            {
                // Keys -2 and -1 give negative scale numbers too, since % keeps the sign.
                total += chordNotesInKey(note, key, key % 7, size, (note & 1) != 0, size, out, 8);
                total += static_cast<long>(chordIntervals(key).size());
                total += scaleDegreeNote(key, size, note);
            }
    total += static_cast<long>(tempoDivisionBars(3) + delayDivisionBars(2) + fractureGridBars(1) + fractureSliceBars(0));
    EXPECT_EQ(watch.count(), 0);
    EXPECT_GT(total, 0);
}

TEST(MusicalTablesAllocation, TheCounterSeesAnAllocation)
{
    allocationcount::Watch watch;
    const auto chord = scaleChordDegrees(0, 0, 0); // returns a fresh list
    EXPECT_EQ(chord.size(), 3u);
    EXPECT_GE(watch.count(), 1);
}
} // namespace
