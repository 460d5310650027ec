#pragma once

#include "params/Limits.h"

#include <cstdint>
#include <limits>

// The arpeggiator's pure parts: the pattern built from the held notes and the grid its
// steps fall on. The engine holds the arpeggiator's state and runs its clock.
namespace tx
{
enum ArpMode : int
{
    kArpUp = 0,
    kArpDown = 1,
    kArpUpDown = 2,
    kArpRandom = 3,
    kArpOrder = 4,
    kArpChord = 5
};

constexpr int kArpMaxOctaves = 4;

// The last started step's grid index while no step has started: a value no grid index
// takes, the negative ones of a host's pre-roll included.
constexpr std::int64_t kNoArpStep = std::numeric_limits<std::int64_t>::min();
// The beat of the sounding step's note-off while none is due; a pre-roll's gates end at
// negative beats, so no beat value can stand for "none".
constexpr double kNoArpNoteOff = -std::numeric_limits<double>::infinity();

// Builds the pattern for a mode from the held notes (in order of arrival) into pattern,
// which has room for kArpMaxPattern entries; returns its length.
int buildArpPattern(const int* held, int heldCount, int mode, int octaves, int* pattern);

// The step grid in beats for the arpeggiator's division, gate and swing.
struct ArpGrid
{
    double step = 0.25;    // beats between steps
    double swing = 0.0;    // delay of every odd step, in beats
    double gate = 0.15;    // length of each step's notes, in beats
};

ArpGrid arpGridFor(int division, float gate, float swing);

// Beat at which grid step i starts: odd steps are delayed by the swing.
double arpStepBeat(std::int64_t index, const ArpGrid& grid);
} // namespace tx
