#pragma once

#include <string>
#include <vector>

// Musical lookups behind the choice parameters: division lengths, chord shapes, scales,
// the diatonic chords of a key and their names. Pure functions apart from the two
// shape tables, which are built once by their first caller.

// Division lengths in bars by choice index; an index below the list gives the first
// entry, one past the end the last.
float tempoDivisionBars(int index);
float delayDivisionBars(int index);
float fractureGridBars(int index);
float fractureSliceBars(int index);

// Fixed chord shape by chord type (clamped to 0..13), semitones above the played note.
const std::vector<int>& chordIntervals(int type);
// The seven degrees of a scale (clamped to 0..6), semitones above the key note.
const std::vector<int>& scaleIntervals(int scale);

// Builds the chord-shape and scale tables. The engine calls it before the first audio
// block so a chord note-on never builds them on the audio thread.
void warmMusicalTables();

// Most notes a scale chord has (a ninth).
constexpr int kMaxScaleChordNotes = 5;

// Stacked-thirds chord on a scale degree (taken modulo 7), in semitones above the
// degree's note: size 1 a seventh, 2 a ninth, anything else a triad.
std::vector<int> scaleChordDegrees(int scale, int degree, int size);
// The same into a caller's array of kMaxScaleChordNotes; returns the note count.
int scaleChordDegreesInto(int scale, int degree, int size, int* out);

// Pitch class 0..11 of a degree's note in a key; any key, negative or above 11, is
// read as its pitch class.
int scaleDegreeNote(int key, int scale, int degree);

// The notes chord memory plays in key mode for a played note; writes at most capacity
// notes (all within 0..127) into out and returns how many. Allocates nothing.
int chordNotesInKey(int note, int key, int scale, int size, bool whiteKeys, int spread, int* out, int capacity);

// Chord symbol ("Am", "G7", "Bm7b5", "Cmaj9") of a root and its intervals.
std::string chordName(int root, const std::vector<int>& intervals);
// Roman numeral ("i", "III+", "ii\u00b0") of a degree (modulo 7) and its chord.
std::string degreeNumeral(int degree, const std::vector<int>& intervals);
