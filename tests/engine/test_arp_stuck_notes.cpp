/*
 * Plays scripted key, switch and render sequences into the engine and checks that no note goes on
 * sounding after its key is up, in three voice modes. Each case is a list of acts that play()
 * carries out in order, sending it to the engine and mirroring the key presses in a Hands record.
 * A check act compares the engine's voices, note stack and arpeggiator list with that record at
 * that moment. Once the acts are done, the test renders the tails out and expects silence and
 * empty note bookkeeping.
 */
#include "test_arp_helpers.h"

#include <map>
#include <set>
#include <string>

using namespace enginetest;
using namespace arptest;

namespace
{
// One step of a key sequence: a key, a switch, a render, all-notes-off, or a check that
// what sounds is exactly what the keys hold.
struct Act
{
    // The kind decides how value is read: a note number for On and Off, a chord type for Shape, a
    // sample count for Render. The other kinds ignore it, so their constants below give only the
    // kind.
    enum Kind
    {
        On,
        Off,
        ArpOn,
        ArpOff,
        LatchOn,
        LatchOff,
        ChordOn,
        Shape,
        Render,
        AllOff,
        Check
    } kind;
    int value = 0;
};

Act on(int n) { return { Act::On, n }; }
Act off(int n) { return { Act::Off, n }; }
// At the test's 44100 Hz the default of 4000 samples is about 91 ms.
Act render(int samples = 4000) { return { Act::Render, samples }; }
Act shape(int type) { return { Act::Shape, type }; } // a fixed chord shape
const Act kArpOn { Act::ArpOn };
const Act kArpOff { Act::ArpOff };
const Act kLatchOn { Act::LatchOn };
const Act kLatchOff { Act::LatchOff };
const Act kChordOn { Act::ChordOn };
const Act kAllOff { Act::AllOff };
const Act kCheck { Act::Check };

struct StuckCase
{
    const char* what;
    std::vector<Act> acts;
};

const char* modeName(int mode) { return mode == 0 ? "poly" : mode == 1 ? "mono" : "legato"; }

// Keys the test holds, in press order, and what each produced. A key struck again while
// down is one key that now holds its new chord; its first note-off lets it go.
struct Hands
{
    // Oldest press first, so the back is the newest key, and no key appears twice.
    std::vector<int> keys;
    // Entries outlive the key's release, so look them up only through keys; at() throws for a key
    // that was never struck.
    std::map<int, Notes> produced;

    // The union over the held keys. If two keys produced {57, 60, 64} and {60, 64, 67}, this gives
    // four notes while producedCount() gives six. Letting go of one key therefore keeps the notes
    // the other still holds.
    std::set<int> notes() const
    {
        std::set<int> s;
        for (int k : keys)
            s.insert(produced.at(k).begin(), produced.at(k).end());
        return s;
    }
    int producedCount() const
    {
        int n = 0;
        for (int k : keys)
            n += int(produced.at(k).size());
        return n;
    }
};

// What sounds must be exactly what the hands hold: with the arpeggiator on its held
// list is those notes and only they play; otherwise poly gates exactly them, mono and
// legato play the newest of them, and the note stack holds nothing else.
void checkMatchesHands(const tx::Engine& e, const Hands& h, int mode)
{
    // Latching is not modelled here, so with latch on a check fits only where no released key's
    // notes are still being held.
    const std::set<int> held = h.notes();
    const Notes stack = noteStack(e);
    if (e.param[tx::kArpBase] > 0.5f)
    {
        const Notes list = heldNotes(e);
        EXPECT_EQ(std::set<int>(list.begin(), list.end()), held);
        // The set comparison above would accept a note listed twice: {60, 60} and {60} make the
        // same set. Comparing sizes rules that out.
        EXPECT_EQ(int(list.size()), int(held.size()));
        // This count includes a shared note once for each key that produced it, unlike the held
        // list, which has it once.
        EXPECT_EQ(e.arpKeysDown, h.producedCount());
        // Only membership can be checked, because which of the held notes is gated at this moment,
        // if there is one, depends on where the step clock stands.
        for (int n : gatedNotes(e))
            EXPECT_TRUE(held.count(n)) << "arpeggiated note " << n << " is not held";
        for (int n : stack)
            EXPECT_TRUE(held.count(n)) << "stack note " << n << " is not held";
        return;
    }
    for (int n : stack)
        EXPECT_TRUE(held.count(n)) << "stack note " << n << " is not held";
    // The stack is eight deep: beyond that it drops its oldest notes, never adds strangers.
    EXPECT_LE(stack.size(), std::min<size_t>(held.size(), tx::kNoteStackSize));
    // With ten notes held the stack may have one to eight entries, but it must not be empty while
    // a key is down.
    EXPECT_GE(stack.size(), std::min<size_t>(held.size(), 1));
    if (mode == 0)
    {
        // Going through a set lets two voices gate the same note, but a missing or extra note
        // still fails.
        const Notes gated = gatedNotes(e);
        EXPECT_EQ(std::set<int>(gated.begin(), gated.end()), held);
        return;
    }
    if (held.empty())
    {
        EXPECT_TRUE(gatedNotes(e).empty());
        return;
    }
    // One gated voice in total, and it has to be voice 0.
    EXPECT_EQ(gatedNotes(e), Notes { e.voices[0].note });
    EXPECT_TRUE(e.voices[0].gate);
    // Entry 0 is the top of the stack. The EXPECT above does not stop the function, so an empty
    // stack is handled here instead of being indexed.
    EXPECT_EQ(e.voices[0].note, stack.empty() ? -1 : stack[0]);
    // Notes are held, so keys has a back element. When a key produced a chord, the last note of
    // that chord is the one expected to play.
    const Notes& newest = h.produced.at(h.keys.back());
    EXPECT_EQ(e.voices[0].note, newest.back()) << "mono plays the newest held note";
}

void play(tx::Engine& e, const std::vector<Act>& acts, Hands& h, int mode)
{
    for (size_t i = 0; i < acts.size(); ++i)
    {
        // Names the failing act by its index in the case's list.
        SCOPED_TRACE("act " + std::to_string(i));
        const Act& a = acts[i];
        switch (a.kind)
        {
        case Act::On:
        {
            e.noteOn(a.value, 0.8f);
            const auto it = std::find(h.keys.begin(), h.keys.end(), a.value);
            // A key struck again moves to the back as the newest press instead of being entered
            // twice, so a single Off removes it.
            if (it != h.keys.end())
                h.keys.erase(it);
            h.keys.push_back(a.value);
            // Must follow noteOn, since the notes are read back from the engine's table for this
            // key. The copy replaces the key's earlier chord and stays fixed if the shape changes
            // later.
            h.produced[a.value] = Notes(e.chordNotes[a.value], e.chordNotes[a.value] + e.chordCount[a.value]);
            break;
        }
        case Act::Off:
        {
            // The engine gets the note-off even when the record no longer has the key, as with the
            // second off(60) after a double strike.
            e.noteOff(a.value);
            const auto it = std::find(h.keys.begin(), h.keys.end(), a.value);
            if (it != h.keys.end()) // all-notes-off already let go of it
                h.keys.erase(it);
            break;
        }
        // The switch acts set a parameter and render nothing, so a sequence can place notes
        // between the change and the next rendered block.
        case Act::ArpOn: set(e, "arp_on", 1.0f); break;
        case Act::ArpOff: set(e, "arp_on", 0.0f); break;
        case Act::LatchOn: set(e, "arp_latch", 1.0f); break;
        case Act::LatchOff: set(e, "arp_latch", 0.0f); break;
        case Act::ChordOn: set(e, "chord_on", 1.0f); break;
        // Picks the shape only; ChordOn is what switches the chord memory on.
        case Act::Shape:
            set(e, "chord_mode", 1.0f);
            set(e, "chord_type", float(a.value));
            break;
        case Act::Render: enginetest::render(e, a.value, 256); break;
        case Act::AllOff:
            e.allNotesOff();
            // The record lets go of everything at once, though the sequence may still send
            // note-offs for those keys afterwards.
            h.keys.clear();
            break;
        case Act::Check: checkMatchesHands(e, h, mode); break;
        }
    }
}

TEST(ArpStuckNotes, EverySequenceEndsSilentWithTheStackEmpty)
{
    // Each case must release or clear every key it pressed. A trailing note-off or switch needs no
    // render of its own, because the test renders one more second after the last act.
    const StuckCase cases[] = {
        { "arp switched on with keys held",
          { on(60), on(64), render(), kArpOn, render(12000), kCheck, off(60), render(), kCheck, off(64), render() } },
        { "arp switched off with keys held",
          { kArpOn, on(60), on(64), render(12000), kArpOff, render(), kCheck, off(64), render(), kCheck, off(60) } },
        { "arp switched off with more keys held than the stack",
          { kArpOn, on(50), on(52), on(53), on(55), on(57), on(59), on(60), on(62), on(64), on(65), render(8000),
            kArpOff, render(), kCheck, off(65), off(50), off(60), render(), kCheck, off(52), off(53), off(55),
            off(57), off(59), off(62), off(64) } },
        { "arp toggled twice with a key held",
          { on(60), render(), kArpOn, render(), kArpOff, render(), kCheck, kArpOn, render(), kCheck, off(60) } },
        { "switch flipped between a parameter block and a note",
          { kArpOn, on(60), render(), kCheck, kArpOff, on(64), render(), kCheck, off(60), render(), kCheck, off(64) } },
        { "latch off while a key is still down",
          { kArpOn, kLatchOn, on(60), on(64), render(), off(60), render(8000), kLatchOff, render(), kCheck, off(64),
            render(), kCheck } },
        { "latch off after a new key replaced the latched chord",
          { kArpOn, kLatchOn, on(60), on(64), off(60), off(64), render(8000), on(67), render(), kLatchOff, render(),
            kCheck, off(67) } },
        { "latch off with every key up",
          { kArpOn, kLatchOn, on(60), on(64), off(64), off(60), render(12000), kLatchOff, render(), kCheck } },
        { "arp off while latched notes play",
          { kArpOn, kLatchOn, on(60), on(64), off(60), off(64), render(8000), kArpOff, render(), kCheck, kLatchOff } },
        { "arp off while latched with one key down",
          { kArpOn, kLatchOn, on(60), on(64), off(60), render(8000), kArpOff, render(), kCheck, off(64), kLatchOff } },
        { "all-notes-off with keys held",
          { on(60), on(64), render(), kAllOff, render(), kCheck, off(60), off(64), render() } },
        { "all-notes-off with the arp latched",
          { kArpOn, kLatchOn, on(60), on(64), render(8000), kAllOff, render(8000), kCheck, off(60), off(64),
            render(8000), kCheck, kLatchOff } },
        { "all-notes-off then the arp switched off with keys struck again",
          { kArpOn, on(60), render(), kAllOff, on(62), render(), kArpOff, render(), kCheck, off(62), off(60) } },
        { "chord memory keys across the switch",
          { kChordOn, on(60), render(), kArpOn, render(8000), kCheck, kArpOff, render(), kCheck, on(65), off(60),
            render(), kCheck, off(65) } },
        { "chord memory keys sharing notes",
          { kChordOn, on(57), on(60), render(), kArpOn, render(8000), kCheck, off(57), render(4000), kArpOff,
            render(), kCheck, off(60) } },
        // Two keyboards, or a sequencer on two channels, strike the same key twice.
        { "a key struck again with another chord",
          { kChordOn, shape(0), on(60), render(), shape(1), on(60), render(), kCheck, off(60), render(), kCheck,
            off(60), render() } },
        { "a key struck again with another chord, arpeggiated",
          { kArpOn, kChordOn, shape(0), on(60), render(), shape(1), on(60), render(8000), kCheck, off(60),
            render(), kCheck, off(60), render() } },
        { "a key struck twice, arpeggiated",
          { kArpOn, on(60), render(), on(60), render(8000), kCheck, off(60), render(), kCheck, off(60) } },
        { "a latched key struck twice, then a new key",
          { kArpOn, kLatchOn, on(60), render(), on(60), render(), off(60), render(), off(60), render(8000), on(64),
            render(), kCheck, off(64), render(), kLatchOff, render(), kCheck } },
        { "a latched key struck again with another chord, then a new key",
          { kArpOn, kLatchOn, kChordOn, shape(0), on(60), render(), shape(1), on(60), render(), off(60), off(60),
            render(8000), on(72), render(), kCheck, off(72), render(), kLatchOff, render(), kCheck } },
    };
    for (int mode = 0; mode <= 2; ++mode)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(modeName(mode)) + ": " + c.what);
            // A fresh engine and a fresh record for each pair of mode and case, so nothing carries
            // over from the sequence before.
            auto e = makeEngine(44100.0);
            set(*e, "voice_mode", float(mode));
            Hands hands;
            play(*e, c.acts, hands, mode);
            // A key left down would make the silence checks below meaningless, so this stops the
            // whole test.
            ASSERT_TRUE(hands.keys.empty()) << "the case must release every key it pressed";
            // One second lets the last parameter change take effect and the release stages end
            // before voices are counted.
            arptest::renderOut(*e);
            EXPECT_EQ(e->activeVoiceCount(), 0);
            EXPECT_TRUE(gatedNotes(*e).empty());
            // Silence alone is not enough: an entry left in any of these counts could bring a note
            // back at a later switch or key.
            EXPECT_EQ(e->noteStackCount, 0);
            EXPECT_EQ(e->arpStepNoteCount, 0);
            EXPECT_EQ(e->arpHeldCount, 0);
            EXPECT_EQ(e->arpKeysDown, 0);
        }
}
} // namespace
