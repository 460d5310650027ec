/*
 * Plays scripted note sequences into a fresh engine and then reads the engine's own state to see
 * which voice took each note, whether it restarted, and what the stack of held notes contains. The
 * table-driven test sets the voice mode, runs a case's steps in order and hands the engine to that
 * case's check. Most checks name voices by index and age, so they hold only because each case
 * starts with an unused engine. The remaining tests call the engine directly to cover age stamps,
 * releasing every voice and the order of random draws.
 */
#include "EngineFixture.h"

#include <functional>
#include <string>

using namespace enginetest;

namespace
{
// A key event (positive: note-on at velocity 1; negative: note-off of -note-1), a
// render of some samples, or a parameter change.
struct Step
{
    enum Kind
    {
        On,
        Off,
        Render,
        AllOff,
        Mode,
        Glide
    } kind;
    // Read according to kind: a note number for On and Off (Off takes it unnegated), a sample
    // count for Render, the voice_mode value for Mode and thousandths of the glide parameter for
    // Glide. AllOff ignores it.
    int value;
};

struct AllocationCase
{
    std::string name;
    int mode; // 0 poly, 1 mono, 2 legato
    std::vector<Step> steps;
    // Runs once, after the last step, so it sees only the final state.
    std::function<void(const tx::Engine&)> check;
};

void run(tx::Engine& e, const std::vector<Step>& steps)
{
    for (const Step& s : steps)
    {
        switch (s.kind)
        {
        case Step::On:
            e.noteOn(s.value, 1.0f);
            break;
        case Step::Off:
            e.noteOff(s.value);
            break;
        case Step::Render:
            // The audio is discarded; the call is here to move envelopes and glides forward
            // between events.
            render(e, s.value);
            break;
        case Step::AllOff:
            e.allNotesOff();
            break;
        case Step::Mode:
            set(e, "voice_mode", float(s.value));
            break;
        case Step::Glide:
            set(e, "glide", float(s.value) / 1000.0f);
            break;
        }
    }
}

// Puts notes 60 to 75 into voices 0 to 15 of a fresh poly engine, so voice i holds note 60 + i.
// The cases built on this rely on that mapping.
std::vector<Step> holdSixteen()
{
    std::vector<Step> s;
    for (int i = 0; i < 16; ++i)
    {
        s.push_back({Step::On, 60 + i});
        s.push_back({Step::Render, 16});
    }
    return s;
}

std::vector<Step> concat(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tests active() as well as the number, so a note left behind in an idle voice does not count as
// sounding. Returns -1 when no active voice has the note.
int voiceWithNote(const tx::Engine& e, int note)
{
    for (int i = 0; i < tx::kNumVoices; ++i)
        if (e.voices[i].active() && e.voices[i].note == note)
            return i;
    return -1;
}
} // namespace

TEST(NoteAllocation, Cases)
{
    const std::vector<AllocationCase> cases = {
        {"repeated note reuses its voice", 0, {{Step::On, 60}, {Step::Render, 64}, {Step::On, 60}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.activeVoiceCount(), 1);
             // The second note-on stamps a new age on the same voice: 1 becomes 2.
             EXPECT_EQ(e.voices[0].age, 2u);
             EXPECT_EQ(e.voices[0].env[0].stage, tx::kEnvAttack);
             EXPECT_GT(e.voices[0].env[0].startLevel, 0.0f); // attacks from where it was
         }},
        {"all sixteen held: the oldest is stolen", 0, concat(holdSixteen(), {{Step::On, 90}}),
         [](const tx::Engine& e) {
             EXPECT_EQ(e.activeVoiceCount(), 16);
             EXPECT_EQ(e.voices[0].note, 90);
             EXPECT_EQ(voiceWithNote(e, 60), -1);
         }},
        {"the oldest releasing voice is stolen first", 0,
         concat(holdSixteen(), {{Step::Off, 65}, {Step::Off, 62}, {Step::On, 90}}),
         [](const tx::Engine& e) {
             // Note 65 was released first, yet voice 2 with note 62 is taken: among releasing
             // voices the earliest started goes first, not the earliest released.
             EXPECT_EQ(e.voices[2].note, 90);
             EXPECT_TRUE(e.voices[2].gate);
             EXPECT_EQ(e.voices[5].note, 65);
             EXPECT_FALSE(e.voices[5].gate);
         }},
        {"an idle voice wins over a releasing one", 0, {{Step::On, 60}, {Step::Off, 60}, {Step::On, 62}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[1].note, 62);
             // Nothing is rendered after the note-off, so voice 0 is still releasing when 62
             // arrives and voice 1 is free.
             EXPECT_EQ(e.voices[0].env[0].stage, tx::kEnvRelease);
         }},
        {"a finished voice is reused", 0,
         {{Step::On, 60}, {Step::On, 62}, {Step::Off, 60}, {Step::Render, 4800}, {Step::On, 64}},
         [](const tx::Engine& e) {
             // The 4800 rendered samples let the release of 60 run out, which makes voice 0 idle
             // again while 62 is still held in voice 1.
             EXPECT_EQ(e.voices[0].note, 64);
             EXPECT_EQ(e.activeVoiceCount(), 2);
         }},
        {"mono falls back to the older held note without a new attack", 1,
         {{Step::On, 60}, {Step::Render, 64}, {Step::On, 64}, {Step::Render, 64}, {Step::Off, 64}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[0].note, 60);
             // Notes 60 and 64 stamped ages 1 and 2. Falling back to 60 changes the note but
             // stamps no third age, which shows that it is not a new start.
             EXPECT_EQ(e.voices[0].age, 2u);
             EXPECT_TRUE(e.voices[0].gate);
             EXPECT_EQ(e.lastNote, 60);
             EXPECT_EQ(e.activeVoiceCount(), 1);
         }},
        {"mono releases the voice with the last held note", 1,
         {{Step::On, 60}, {Step::On, 64}, {Step::Off, 64}, {Step::Off, 60}},
         [](const tx::Engine& e) {
             EXPECT_FALSE(e.voices[0].gate);
             EXPECT_EQ(e.voices[0].env[0].stage, tx::kEnvRelease);
         }},
        {"mono restarts the envelopes for a second note", 1, {{Step::On, 60}, {Step::Render, 800}, {Step::On, 64}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[0].age, 2u);
             // The legato case below reaches decay after the same 800 samples, so finding attack
             // here means the envelope was started again.
             EXPECT_EQ(e.voices[0].env[0].stage, tx::kEnvAttack);
             EXPECT_EQ(e.activeVoiceCount(), 1);
         }},
        {"legato keeps the envelope and retargets", 2, {{Step::On, 60}, {Step::Render, 800}, {Step::On, 64}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[0].note, 64);
             EXPECT_EQ(e.voices[0].age, 1u);
             EXPECT_EQ(e.voices[0].env[0].stage, tx::kEnvDecay);
             EXPECT_EQ(e.lastNote, 64);
         }},
        {"nine notes against the eight-deep stack", 0,
         {{Step::On, 60}, {Step::On, 61}, {Step::On, 62}, {Step::On, 63}, {Step::On, 64}, {Step::On, 65},
          {Step::On, 66}, {Step::On, 67}, {Step::On, 68}},
         [](const tx::Engine& e) {
             // The newest note sits at index 0. After 60 to 68 the stack reads 68 down to 61, and
             // 60, the oldest, has dropped off the end.
             EXPECT_EQ(e.noteStackCount, 8);
             for (int i = 0; i < 8; ++i)
                 EXPECT_EQ(e.noteStack[i], 68 - i);
         }},
        {"notes outside 0..127 are ignored", 0, {{Step::On, -1}, {Step::On, 128}, {Step::Off, -5}, {Step::Off, 200}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.activeVoiceCount(), 0);
             EXPECT_EQ(e.noteStackCount, 0);
             EXPECT_EQ(e.lastNote, -1);
         }},
        {"a note-off for an unplayed note changes nothing", 0, {{Step::On, 60}, {Step::Off, 61}},
         [](const tx::Engine& e) {
             EXPECT_TRUE(e.voices[0].gate);
             EXPECT_EQ(e.noteStackCount, 1);
         }},
        {"all-notes-off empties the stack so mono never falls back to it", 1,
         {{Step::On, 60}, {Step::On, 64}, {Step::AllOff, 0}, {Step::On, 67}, {Step::Off, 67}},
         [](const tx::Engine& e) {
             // Had 60 or 64 stayed on the stack, releasing 67 would have fallen back to one of
             // them and kept the gate open.
             EXPECT_FALSE(e.voices[0].gate);
             EXPECT_EQ(e.noteStackCount, 0);
         }},
        {"entering mono releases gated poly voices", 0,
         {{Step::On, 60}, {Step::On, 62}, {Step::Mode, 1}, {Step::On, 64}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[0].note, 64);
             EXPECT_FALSE(e.voices[1].gate);
             EXPECT_EQ(e.voices[1].env[0].stage, tx::kEnvRelease);
         }},
        {"poly glide starts a new voice at the last note", 0, {{Step::Glide, 100}, {Step::On, 60}, {Step::On, 67}},
         [](const tx::Engine& e) {
             EXPECT_EQ(e.voices[0].pitch, 60.0f);
             // With no render after the note-on the glide has not moved yet, so the pitch still
             // shows its starting point, 60, although the note is 67.
             EXPECT_EQ(e.voices[1].pitch, 60.0f);
             EXPECT_EQ(e.voices[1].note, 67);
         }},
        {"no glide starts at the note itself", 0, {{Step::On, 60}, {Step::On, 67}},
         [](const tx::Engine& e) { EXPECT_EQ(e.voices[1].pitch, 67.0f); }},
        {"mono glide starts from the sounding pitch", 1,
         {{Step::Glide, 100}, {Step::On, 60}, {Step::Render, 48}, {Step::On, 72}, {Step::Render, 480},
          {Step::On, 48}},
         [](const tx::Engine& e) {
             // The glide from 60 to 72 is cut off after 480 samples. A start at the previous note
             // would give 72 and a start at the new note 48; both fall outside these bounds.
             EXPECT_GT(e.voices[0].pitch, 60.0f);
             EXPECT_LT(e.voices[0].pitch, 72.0f);
             EXPECT_EQ(e.voices[0].note, 48);
         }},
    };

    for (const AllocationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        set(*e, "voice_mode", float(c.mode));
        run(*e, c.steps);
        c.check(*e);
    }
}

TEST(NoteAllocation, AgesAreUniqueAndIncreasing)
{
    auto e = makeEngine();
    // 7 and 50 share no factor, so the 40 notes are all different, between 40 and 89, and none
    // reuses a voice as a repeat. Being more than the voices available, they force stealing.
    for (int i = 0; i < 40; ++i)
        e->noteOn(40 + (i * 7) % 50, 1.0f);
    std::vector<std::uint64_t> ages;
    for (const auto& v : e->voices)
        ages.push_back(v.age);
    // std::unique drops only neighbouring duplicates, so equal ages must first be brought
    // together.
    std::sort(ages.begin(), ages.end());
    EXPECT_EQ(std::unique(ages.begin(), ages.end()), ages.end());
    EXPECT_EQ(ages.back(), 40u);
}

TEST(NoteAllocation, ReleaseAllVoicesKeepsTheStackInStep)
{
    auto e = makeEngine();
    set(*e, "voice_mode", 1.0f);
    e->noteOn(60, 1.0f);
    e->noteOn(64, 1.0f);
    e->releaseAllVoices();
    EXPECT_EQ(e->noteStackCount, 0);
    for (const auto& v : e->voices)
        EXPECT_FALSE(v.gate);
    // A later release of a key that was held finds nothing to fall back to.
    e->noteOff(64);
    // If 60 were still on the stack, this note-off would return to it and open the gate again.
    EXPECT_FALSE(e->voices[0].gate);
}

TEST(NoteAllocation, StartDrawsInTheFixedOrder)
{
    auto e = makeEngine();
    set(*e, "osc_b_rand_phase", 0.0f);
    set(*e, "osc_c_rand_phase", 0.5f);
    // A local copy of the seed goes through the same draws the engine is expected to make, so the
    // order of the loops below is itself what is tested.
    std::uint32_t x = tx::kRandomSeed;
    const float noteRandom = tx::uniformDraw(x);
    float held[tx::kNumLfos];
    for (float& h : held)
        h = tx::bipolarDraw(x);
    double phaseA[tx::kMaxUnison], phaseC[tx::kMaxUnison];
    for (double& p : phaseA)
        p = tx::uniformDraw(x);
    // Oscillator C's phases directly follow A's: B, with a random phase of 0, takes no draws. The
    // factor 0.5 is C's setting, so a draw of 0.8 becomes phase 0.4.
    for (double& p : phaseC)
        p = double(tx::uniformDraw(x)) * 0.5;

    e->noteOn(60, 0.5f);
    const tx::Voice& v = e->voices[0];
    EXPECT_EQ(v.noteRandom, noteRandom);
    for (int i = 0; i < tx::kNumLfos; ++i)
        EXPECT_EQ(v.lfo[i].held, held[i]);
    for (int i = 0; i < tx::kMaxUnison; ++i)
    {
        EXPECT_EQ(v.unisonPhase[0][i], phaseA[i]);
        EXPECT_EQ(v.unisonPhase[1][i], 0.0);
        EXPECT_EQ(v.unisonPhase[2][i], phaseC[i]);
    }
    // Equal generator states show that the note start made exactly these draws; an extra one at
    // the end would pass all the value checks above.
    EXPECT_EQ(e->rngState, x);
}
