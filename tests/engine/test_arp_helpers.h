#pragma once

#include "EngineFixture.h"

#include <algorithm>
#include <set>
#include <vector>

// Watching the chord memory and the arpeggiator through the engine's voices: which
// notes are gated, and when voices start and let go, to the 16-sample control block.
namespace arptest
{
using Notes = std::vector<int>;

// The notes of the voices whose gate is set, ascending.
inline Notes gatedNotes(const tx::Engine& e)
{
    Notes n;
    for (const auto& v : e.voices)
        if (v.gate)
            n.push_back(v.note);
    std::sort(n.begin(), n.end());
    return n;
}

inline Notes noteStack(const tx::Engine& e) { return Notes(e.noteStack, e.noteStack + e.noteStackCount); }

inline Notes heldNotes(const tx::Engine& e) { return Notes(e.arpHeld, e.arpHeld + e.arpHeldCount); }

inline Notes sorted(Notes n)
{
    std::sort(n.begin(), n.end());
    return n;
}

struct NoteEvent
{
    long sample;   // start of the control block in which it happened
    int note;
    bool on;
};

// Renders in 16-sample calls, so every control block starts a call, and records each
// voice start (a new age) and each release (gate falling) at the block's first sample.
class Recorder
{
public:
    explicit Recorder(tx::Engine& engine) : e(engine) { snapshot(); }

    void run(long samples)
    {
        float l[tx::kControlBlock], r[tx::kControlBlock];
        for (long done = 0; done < samples; done += tx::kControlBlock)
        {
            const int b = int(std::min<long>(tx::kControlBlock, samples - done));
            e.renderEngine(l, r, b);
            for (int i = 0; i < tx::kNumVoices; ++i)
            {
                const auto& v = e.voices[i];
                if (gate[i] && (!v.gate || v.age != age[i]))
                    events.push_back({ position, note[i], false });
                if (v.age != age[i])
                    events.push_back({ position, v.note, true });
            }
            snapshot();
            position += b;
        }
    }

    std::vector<NoteEvent> ons() const { return filter(true); }
    std::vector<NoteEvent> offs() const { return filter(false); }
    Notes onNotes() const
    {
        Notes n;
        for (const auto& ev : ons())
            n.push_back(ev.note);
        return n;
    }

    std::vector<NoteEvent> events;
    long position = 0;

private:
    std::vector<NoteEvent> filter(bool on) const
    {
        std::vector<NoteEvent> out;
        for (const auto& ev : events)
            if (ev.on == on)
                out.push_back(ev);
        return out;
    }

    void snapshot()
    {
        for (int i = 0; i < tx::kNumVoices; ++i)
        {
            age[i] = e.voices[i].age;
            gate[i] = e.voices[i].gate;
            note[i] = e.voices[i].note;
        }
    }

    tx::Engine& e;
    std::uint64_t age[tx::kNumVoices] = {};
    bool gate[tx::kNumVoices] = {};
    int note[tx::kNumVoices] = {};
};

// Renders long enough for every release stage to end.
inline void renderOut(tx::Engine& e, double seconds = 1.0)
{
    enginetest::render(e, int(seconds * e.sampleRate));
}
} // namespace arptest
