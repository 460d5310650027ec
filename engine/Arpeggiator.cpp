#include "engine/Arpeggiator.h"

#include "engine/ChordMemory.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "params/MusicalTables.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
constexpr int kArpOnParam = kArpBase;
constexpr int kArpModeParam = kArpBase + 1;
constexpr int kArpDivParam = kArpBase + 2;
constexpr int kArpOctavesParam = kArpBase + 3;
constexpr int kArpLatchParam = kArpBase + 6;

int clampOctaves(int octaves) { return std::clamp(octaves, 1, kArpMaxOctaves); }
} // namespace

int buildArpPattern(const int* held, int heldCount, int mode, int octaves, int* pattern)
{
    const int count = std::clamp(heldCount, 0, kArpMaxHeld);
    int notes[kArpMaxHeld];
    std::copy(held, held + count, notes);
    if (mode != kArpOrder)
        std::sort(notes, notes + count);
    // A chord stays in one octave here; playArpStep raises it by an octave per step instead.
    if (mode == kArpChord)
    {
        std::copy(notes, notes + count, pattern);
        return count;
    }

    int length = 0;
    // Octaves follow one another: 60, 64 over two octaves gives 60, 64, 72, 76. Notes past the top
    // are pinned to the highest note.
    for (int o = 0; o < clampOctaves(octaves); ++o)
        for (int i = 0; i < count && length < kArpMaxPattern; ++i)
            pattern[length++] = std::min(notes[i] + 12 * o, kNumNotes - 1);

    // Up-down turns 60, 64, 67 into 60, 64, 67, 64; two entries already alternate and need no way
    // back.
    if (mode == kArpDown)
        std::reverse(pattern, pattern + length);
    else if (mode == kArpUpDown && length > 2)
    {
        // The way back leaves out both ends so they are not played twice in a row.
        for (int i = length - 2; i >= 1 && length < kArpMaxPattern; --i)
            pattern[length++] = pattern[i];
    }
    return length;
}

ArpGrid arpGridFor(int division, float gate, float swing)
{
    // A bar counts as four beats, and gate and swing are fractions of a step: a sixteenth of a bar
    // gives step 0.25, and gate 0.6 then lasts 0.15 beats.
    ArpGrid g;
    g.step = double(tempoDivisionBars(division)) * 4.0;
    g.swing = double(swing) * g.step;
    g.gate = double(gate) * g.step;
    return g;
}

double arpStepBeat(std::int64_t index, const ArpGrid& grid)
{
    return double(index) * grid.step + ((index & 1) != 0 ? grid.swing : 0.0);
}

// ---- keys ----

void Engine::rememberKey(int note, float velocity)
{
    keyVelocity[note] = velocity;
    keyDownOrder[note] = ++keyPressCount;
}

int Engine::heldKeysInOrder(int* keys) const
{
    int count = 0;
    for (int k = 0; k < kNumNotes; ++k)
        if (chordCount[k] > 0)
            keys[count++] = k;
    // Insertion sort by press order: at most 128 keys, only on a switch, and no allocation.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && keyDownOrder[keys[j - 1]] > keyDownOrder[keys[j]]; --j)
            std::swap(keys[j - 1], keys[j]);
    return count;
}

bool Engine::holdArpNote(int note, float velocity)
{
    // Chords of different keys can share a note; the first arrival keeps its place and velocity.
    // False means only "already held": a full list drops the note yet returns true.
    for (int i = 0; i < arpHeldCount; ++i)
        if (arpHeld[i] == note)
            return false;
    if (arpHeldCount < kArpMaxHeld)
    {
        arpHeld[arpHeldCount] = note;
        arpVelocity[arpHeldCount] = velocity;
        ++arpHeldCount;
    }
    return true;
}

void Engine::restartArpFromTop()
{
    arpStep = -1;
    arpFreeBeat = 0.0;
    arpLastStepIndex = kNoArpStep;
}

void Engine::arpKeyPress(int note, float velocity)
{
    // Under latch, the first press after all keys went up replaces the latched notes instead of
    // adding to them.
    if (switchOn(kArpLatchParam) && arpKeysDown == 0 && arpLatchPending)
    {
        arpHeldCount = 0;
        arpLatchPending = false;
    }
    // Counted before the duplicate test, because arpKeyRelease counts down for duplicates too.
    ++arpKeysDown;
    const bool wasEmpty = arpHeldCount == 0;
    if (!holdArpNote(note, velocity))
        return;
    rebuildArpPattern();
    if (wasEmpty)
        restartArpFromTop();
}

void Engine::arpKeyRelease(int note)
{
    arpKeysDown = std::max(0, arpKeysDown - 1);
    if (switchOn(kArpLatchParam))
    {
        if (arpKeysDown == 0)
            arpLatchPending = true;
        return;
    }
    dropArpNote(note);
}

// The key never went up, so no latch lets go of its pattern: the key's count starts over
// with the chord its press adds next, and without latch the notes it no longer holds leave.
void Engine::arpKeyStruckAgain(const int* previous, int previousCount, const int* notes, int count)
{
    arpKeysDown = std::max(0, arpKeysDown - previousCount);
    if (switchOn(kArpLatchParam))
        return;
    for (int i = 0; i < previousCount; ++i)
        if (!chordHolds(notes, count, previous[i]))
            dropArpNote(previous[i]);
}

void Engine::dropArpNote(int note)
{
    for (int i = 0; i < arpHeldCount; ++i)
        if (arpHeld[i] == note)
        {
            std::copy(arpHeld + i + 1, arpHeld + arpHeldCount, arpHeld + i);
            std::copy(arpVelocity + i + 1, arpVelocity + arpHeldCount, arpVelocity + i);
            --arpHeldCount;
            break;
        }
    rebuildArpPattern();
    if (arpHeldCount == 0)
        releaseArpNotes();
}

void Engine::rebuildArpPattern()
{
    // The clock compares these with the parameters to spot a change. Storing the clamped octave
    // count keeps an out-of-range value from looking like a change in each block.
    arpPatternMode = intParam(kArpModeParam);
    arpPatternOctaves = clampOctaves(intParam(kArpOctavesParam));
    arpPatternLength = buildArpPattern(arpHeld, arpHeldCount, arpPatternMode, arpPatternOctaves, arpPattern);
}

void Engine::releaseArpNotes()
{
    for (int i = 0; i < arpStepNoteCount; ++i)
        releaseNote(arpStepNotes[i]);
    arpStepNoteCount = 0;
    arpNoteOffBeat = kNoArpNoteOff;
}

void Engine::clearArpHeld()
{
    arpHeldCount = 0;
    arpKeysDown = 0;
    arpPatternLength = 0;
    arpLatchPending = false;
}

void Engine::clearArp()
{
    releaseArpNotes();
    clearArpHeld();
}

// ---- switch and latch ----

// The held list becomes exactly the notes of the keys that are down, in the order they
// were pressed: what a switch or latch change leaves playing is what the hands hold.
void Engine::holdKeysThatAreDown()
{
    // Read before the list is cleared: a run that already had notes keeps its position, and only
    // one starting from nothing begins at the top.
    const bool wasEmpty = arpHeldCount == 0;
    clearArpHeld();
    int keys[kNumNotes];
    const int keyCount = heldKeysInOrder(keys);
    for (int k = 0; k < keyCount; ++k)
        for (int i = 0; i < chordCount[keys[k]]; ++i)
        {
            ++arpKeysDown;
            holdArpNote(chordNotes[keys[k]][i], keyVelocity[keys[k]]);
        }
    rebuildArpPattern();
    if (arpHeldCount == 0)
        releaseArpNotes();
    else if (wasEmpty)
        restartArpFromTop();
}

void Engine::restartKeysThatAreDown()
{
    int keys[kNumNotes];
    const int keyCount = heldKeysInOrder(keys);
    for (int k = 0; k < keyCount; ++k)
        for (int i = 0; i < chordCount[keys[k]]; ++i)
            startVoice(chordNotes[keys[k]][i], keyVelocity[keys[k]]);
}

void Engine::updateArpSwitch()
{
    const bool on = switchOn(kArpOnParam);
    const bool latch = switchOn(kArpLatchParam);
    if (on != arpWasOn)
    {
        arpWasOn = on;
        if (on)
        {
            // The voices and the note stack let go together, so mono and legato never
            // fall back to a note the arpeggiator now owns.
            releaseAllVoices();
            clearArpHeld();
            holdKeysThatAreDown();
        }
        else
        {
            releaseArpNotes();
            clearArpHeld();
            restartKeysThatAreDown();
        }
    }
    else if (on && arpLatchWasOn && !latch)
    {
        // Latched notes whose keys are up stop; keys still down keep playing.
        holdKeysThatAreDown();
    }
    // Both branches that take over the held keys clear the pending flag themselves, so this
    // handles a flag set while arpLatchWasOn was still false.
    if (on && !latch && arpLatchPending)
    {
        arpLatchPending = false;
        arpHeldCount = 0;
        rebuildArpPattern();
        releaseArpNotes();
    }
    arpLatchWasOn = latch;
}

// ---- clock ----

void Engine::playArpStep(std::int64_t index, double beat, double gateBeats)
{
    arpLastStepIndex = index;
    // Must come before arpStepNotes is overwritten, or the old notes could no longer be released.
    // It also cuts a gate longer than the step.
    releaseArpNotes();
    const float velocity = arpHeldCount > 0 ? arpVelocity[0] : 1.0f;
    int count = 0;
    if (intParam(kArpModeParam) == kArpChord)
    {
        arpStep = (arpStep + 1) % clampOctaves(intParam(kArpOctavesParam));
        for (int i = 0; i < arpPatternLength && count < kMaxChordNotes; ++i)
            arpStepNotes[count++] = std::min(arpPattern[i] + 12 * arpStep, kNumNotes - 1);
    }
    else
    {
        // The length must be above zero, which runArpClock checks first. The modulo also brings
        // arpStep back in range after the pattern has shrunk.
        arpStep = (arpStep + 1) % arpPatternLength;
        int entry = arpStep;
        if (intParam(kArpModeParam) == kArpRandom)
            entry = int(xorshiftStep(rngState) % std::uint32_t(arpPatternLength));
        arpStepNotes[count++] = arpPattern[entry];
    }
    arpStepNoteCount = count;
    for (int i = 0; i < count; ++i)
        startVoice(arpStepNotes[i], velocity);
    arpNoteOffBeat = beat + gateBeats;
}

void Engine::runArpClock(int offset, int numSamples, double beatsPerSample, double ppq0)
{
    double start = 0.0;
    if (hostPlaying)
        start = ppq0 + double(offset) * beatsPerSample;
    else
    {
        start = arpFreeBeat;
        arpFreeBeat += double(numSamples) * beatsPerSample;
    }
    const double end = start + double(numSamples) * beatsPerSample;
    // Gate and swing as the global sources move them in this block.
    const ArpGrid grid = arpGridFor(intParam(kArpDivParam), arpGateNow, arpSwingNow);

    if (arpNoteOffBeat != kNoArpNoteOff && arpNoteOffBeat < end)
        releaseArpNotes();

    // A mode or octave change while notes are held reshapes the running pattern.
    if (arpHeldCount > 0
        && (intParam(kArpModeParam) != arpPatternMode || clampOctaves(intParam(kArpOctavesParam)) != arpPatternOctaves))
        rebuildArpPattern();
    if (arpPatternLength <= 0 || !(end > start))
        return;

    const auto first = static_cast<std::int64_t>(std::floor(start / grid.step));
    for (std::int64_t i = first; i <= first + 1; ++i)
    {
        const double beat = arpStepBeat(i, grid);
        if (beat >= start && beat < end && i != arpLastStepIndex)
            playArpStep(i, beat, grid.gate);
    }
}
} // namespace tx
