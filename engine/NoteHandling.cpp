/*
 * Turns key presses and releases into voice starts and releases. A key press is stored as a list
 * of notes, either the key alone or its chord, and each note goes to the arpeggiator or straight
 * to a voice. The release walks that same stored list, so it lets go of what the press produced
 * even if the chord settings changed in between. Directly played notes also enter a stack, newest
 * first, which the single-voice modes use to fall back to a key still held.
 */
#include "engine/Engine.h"

#include "engine/ChordMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{
namespace
{
constexpr int kVoiceModeParam = 2;
constexpr int kGlideParam = 3;
constexpr float kMinGlide = 0.0005f;

bool validNote(int note) { return note >= 0 && note <= 127; }
} // namespace

void Engine::noteOn(int note, float velocity)
{
    if (!validNote(note))
        return;
    // NaN and infinities become 0, and finite values are limited to 0..1, so 1.7 plays as 1.
    velocity = std::isfinite(velocity) ? std::fmin(std::fmax(velocity, 0.0f), 1.0f) : 0.0f;
    rememberKey(note, velocity);
    // The old chord is copied out first because the lines below overwrite chordNotes[note] in
    // place.
    int previous[kMaxChordNotes];
    const int previousCount = std::min(chordCount[note], kMaxChordNotes);
    std::copy(chordNotes[note], chordNotes[note] + previousCount, previous);

    int count = 1;
    if (switchOn(kChordBase))
        count = expandChord(note);
    else
    {
        chordNotes[note][0] = note;
        chordCount[note] = 1;
    }
    if (previousCount > 0)
        letGoOfReplacedNotes(previous, previousCount, chordNotes[note], count);
    if (count <= 0)
        return;

    const bool arpOn = switchOn(kArpBase);
    for (int i = 0; i < count && i < kMaxChordNotes; ++i)
    {
        const int n = chordNotes[note][i];
        if (arpOn)
            arpKeyPress(n, velocity);
        else
            startVoice(n, velocity);
    }
}

void Engine::noteOff(int note)
{
    if (!validNote(note))
        return;
    const bool arpOn = switchOn(kArpBase);
    const int count = chordCount[note];
    for (int i = 0; i < count && i < kMaxChordNotes; ++i)
    {
        const int n = chordNotes[note][i];
        if (arpOn)
            arpKeyRelease(n);
        else
            releaseNote(n);
    }
    // With the count at 0, a second release of the same key does nothing.
    chordCount[note] = 0;
}

// A key struck again while it is down (two keyboards, or two channels of a sequencer):
// the notes of its previous chord that the new one does not hold are released first, so
// they can give their voices to the new chord and no note outlives the key. A strike that
// produces nothing at all is the key's release.
void Engine::letGoOfReplacedNotes(const int* previous, int previousCount, const int* notes, int count)
{
    const bool arpOn = switchOn(kArpBase);
    // An empty new chord skips this path, so the loop below releases the old notes one by one.
    if (arpOn && count > 0)
    {
        arpKeyStruckAgain(previous, previousCount, notes, count);
        return;
    }
    for (int i = 0; i < previousCount; ++i)
    {
        if (chordHolds(notes, count, previous[i]))
            continue;
        if (arpOn)
            arpKeyRelease(previous[i]);
        else
            releaseNote(previous[i]);
    }
}

void Engine::allNotesOff()
{
    releaseAllVoices();
    clearArp();
    // Key releases that arrive later then find no stored notes to release.
    std::memset(chordCount, 0, sizeof(chordCount));
}

void Engine::releaseAllVoices()
{
    for (Voice& v : voices)
        releaseVoice(v);
    noteStackCount = 0;
}

void Engine::startVoice(int note, float velocity)
{
    // Chord notes can differ from the key that was checked in noteOn, so each is checked again
    // here.
    if (!validNote(note))
        return;
    const float glide = param[kGlideParam];
    const int mode = intParam(kVoiceModeParam);
    const bool gliding = glide > kMinGlide;

    // Removing the note first keeps it in the stack at most once: with 64, 60 held, striking 60
    // again gives 60, 64. A full stack loses its last entry, the oldest, which leaves room for the
    // shift by one.
    removeFromNoteStack(note);
    if (noteStackCount >= kNoteStackSize)
        noteStackCount = kNoteStackSize - 1;
    std::memmove(noteStack + 1, noteStack, sizeof(int) * size_t(noteStackCount));
    noteStack[0] = note;
    ++noteStackCount;

    Voice* target = nullptr;
    float glideFrom = -1.0f;
    if (mode != 0)
    {
        Voice& v0 = voices[0];
        // Single-voice modes play on voice 0 alone, so notes still held on other voices are
        // released.
        for (int i = 1; i < kNumVoices; ++i)
            if (voices[i].gate)
                releaseVoice(voices[i]);
        // In mode 2 a held voice only changes its note: envelopes, LFOs, velocity and age carry on
        // without a restart.
        if (mode == 2 && v0.active() && v0.gate)
        {
            v0.note = note;
            lastNote = note;
            return;
        }
        // Starting from the current pitch lets a glide interrupted halfway continue without a
        // jump. A negative lastNote means no glide in startVoiceState.
        if (gliding)
            glideFrom = v0.active() ? v0.pitch : float(lastNote);
        target = &v0;
    }
    else
    {
        // Voices are chosen in this order: one already sounding this note, an idle one, the oldest
        // released one, then the oldest of all. A lower age means an earlier start.
        for (Voice& v : voices)
            if (v.active() && v.note == note)
            {
                target = &v;
                break;
            }
        if (target == nullptr)
            for (Voice& v : voices)
                if (!v.active())
                {
                    target = &v;
                    break;
                }
        if (target == nullptr)
            for (Voice& v : voices)
                if (!v.gate && (target == nullptr || v.age < target->age))
                    target = &v;
        if (target == nullptr)
            for (Voice& v : voices)
                if (target == nullptr || v.age < target->age)
                    target = &v;
        if (gliding && lastNote >= 0)
            glideFrom = float(lastNote);
    }

    ++voiceAge;
    startVoiceState(*target, note, velocity, voiceAge, glideFrom);
    lastNote = note;
}

void Engine::startVoiceState(Voice& v, int note, float velocity, std::uint64_t age, float glideFrom)
{
    // Read before the gate and envelopes change, because the end of this method needs to know
    // whether the voice was sounding before this note.
    const bool wasActive = v.active();
    v.note = note;
    v.pitch = glideFrom >= 0.0f ? glideFrom : float(note);
    v.velocity = velocity;
    v.gate = true;
    v.age = age;
    v.noteRandom = nextUniform();

    for (int k = 0; k < kNumEnvelopes; ++k)
    {
        const int b = kEnvBase + kEnvStride * k;
        Envelope& e = v.env[k];
        e.attack = param[b];
        e.decay = param[b + 1];
        e.sustain = param[b + 2];
        e.release = param[b + 3];
        e.curve = param[b + 4];
        e.sampleRate = float(sampleRate);
        // The level is kept, not zeroed, so a voice taken over while sounding has its present
        // level as the attack's start.
        e.startLevel = e.level;
        e.stage = kEnvAttack;
        e.progress = 0.0f;
    }

    for (int i = 0; i < kNumLfos; ++i)
    {
        LfoState& l = v.lfo[i];
        // Above 0.5 the LFO restarts at phase 0 for this note; otherwise it joins the engine's
        // running phase.
        v.lfoPhase[i] = param[kLfoBase + kLfoStride * i + 2] > 0.5f ? 0.0f : lfoPhase[i];
        l.held = nextBipolar();
        l.finished = false;
        // Without a table, a custom shape starts at 0.
        l.value = lfoWaveform(l.shape, v.lfoPhase[i], l.held, nullptr);
    }
    v.lfoValueStale = 0;
    v.lfoFinished = 0;

    for (int k = 0; k < kNumOscillators; ++k)
        randomUnisonPhases(v.unisonPhase[k], param[kOscBase + kOscStride * k + 11]);
    v.subPhase = 0.0;

    // What the previous note left in the voice must not reach the new one: its offsets
    // and the source blocks that cross-modulation reads.
    for (int i = 0; i < v.touchedCount; ++i)
        v.modOffset[v.touched[i]] = 0.0f;
    v.touchedCount = 0;
    std::memset(v.lastBlock, 0, sizeof(v.lastBlock));

    // A voice that was still sounding keeps its filter and noise memories, since clearing them
    // mid-sound would cause a jump.
    if (!wasActive)
    {
        for (FilterState& f : v.filter)
            resetFilterState(f);
        std::memset(v.noiseState, 0, sizeof(v.noiseState));
    }
}

// Amount scales the random spread: a draw of 0.8 gives phase 0.4 at amount 0.5. All kMaxUnison
// entries are set, whatever number of copies is in use.
void Engine::randomUnisonPhases(double* phases, float amount)
{
    for (int i = 0; i < kMaxUnison; ++i)
    {
        if (amount > 0.0f)
        {
            const double p = double(nextUniform()) * double(amount);
            phases[i] = p - std::floor(p);
        }
        else
            phases[i] = 0.0;
    }
}

void Engine::releaseVoice(Voice& v)
{
    v.gate = false;
    for (Envelope& e : v.env)
        releaseEnvelope(e);
}

void Engine::releaseNote(int note)
{
    // Removed before the stack is consulted, so its top is the newest key still held. With 60 then
    // 64 held, releasing 64 returns voice 0 to 60 without restarting its envelopes.
    removeFromNoteStack(note);
    const bool mono = intParam(kVoiceModeParam) != 0;
    Voice& v0 = voices[0];
    if (mono && v0.gate && v0.note == note)
    {
        if (noteStackCount == 0)
            releaseVoice(v0);
        else
        {
            v0.note = noteStack[0];
            lastNote = noteStack[0];
        }
    }
    for (int i = 0; i < kNumVoices; ++i)
    {
        // Voice 0 was settled above; this loop catches other voices still holding the note.
        if (mono && i == 0)
            continue;
        Voice& v = voices[i];
        if (v.gate && v.note == note)
            releaseVoice(v);
    }
}

void Engine::removeFromNoteStack(int note)
{
    for (int i = 0; i < noteStackCount; ++i)
        if (noteStack[i] == note)
        {
            std::memmove(noteStack + i, noteStack + i + 1, sizeof(int) * size_t(noteStackCount - i - 1));
            --noteStackCount;
            return;
        }
}
} // namespace tx
