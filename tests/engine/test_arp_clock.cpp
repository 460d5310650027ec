#include "engine/Arpeggiator.h"
#include "test_arp_helpers.h"

#include <cmath>

using namespace enginetest;
using namespace arptest;

namespace
{
constexpr double kRate = 44100.0;
constexpr double kBpm = 120.0;
constexpr double kSamplesPerBeat = kRate * 60.0 / kBpm; // 22050

// A step or release acts at the first sample of the control block in which its beat
// (counted from the clock's origin, in samples) falls. A beat exactly on a block edge
// may land on either side of it, as the clock's running sum rounds.
void expectInBlockOf(long actual, double samples, const char* what, int k)
{
    const double blocks = samples / tx::kControlBlock;
    const long block = long(std::floor(blocks + 1e-9)) * tx::kControlBlock;
    if (std::abs(blocks - std::round(blocks)) < 1e-6)
        EXPECT_TRUE(actual == block || actual == block - tx::kControlBlock) << what << ' ' << k << ": " << actual;
    else
        EXPECT_EQ(actual, block) << what << ' ' << k;
}

std::unique_ptr<tx::Engine> clockEngine(int division, float gate, float swing)
{
    auto e = makeEngine(kRate);
    e->bpm = float(kBpm);
    set(*e, "arp_on", 1.0f);
    set(*e, "arp_div", float(division));
    set(*e, "arp_gate", gate);
    set(*e, "arp_swing", swing);
    e->renderEngine(nullptr, nullptr, 0);
    return e;
}

struct ClockCase
{
    const char* what;
    int division;
    float gate;
    float swing;
    double stepBeats;
};

// Stopped host: the free clock starts at beat 0 with the first held note. Each step
// starts in the block its beat falls in, odd steps later by the swing, and each step's
// note lets go after the gate.
TEST(ArpClock, FreeClockStepTimesSwingAndGate)
{
    const ClockCase cases[] = {
        { "1/16 straight", 14, 0.6f, 0.0f, 0.25 },
        { "1/16 swing 0.5 short gate", 14, 0.05f, 0.5f, 0.25 },
        { "1/8 triplet swing 0.25", 12, 0.5f, 0.25f, 1.0 / 3.0 },
        { "1/8 dotted", 10, 0.8f, 0.0f, 0.75 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto e = clockEngine(c.division, c.gate, c.swing);
        e->noteOn(60, 1.0f);
        e->noteOn(67, 1.0f);
        Recorder r(*e);
        const int steps = 9;
        r.run(long(c.stepBeats * kSamplesPerBeat * steps));
        const auto ons = r.ons();
        const auto offs = r.offs();
        ASSERT_EQ(ons.size(), size_t(steps));
        ASSERT_GE(offs.size(), size_t(steps - 1));
        for (int k = 0; k < steps; ++k)
        {
            const double beat = c.stepBeats * (k + ((k & 1) ? c.swing : 0.0f));
            expectInBlockOf(ons[size_t(k)].sample, beat * kSamplesPerBeat, "step", k);
            EXPECT_EQ(ons[size_t(k)].note, (k & 1) ? 67 : 60);
            if (k + 1 < steps)
                expectInBlockOf(offs[size_t(k)].sample, (beat + c.gate * c.stepBeats) * kSamplesPerBeat, "gate", k);
        }
    }
}

// Gate 1 without swing lets each step go in the block where the next one starts.
TEST(ArpClock, FullGateReleasesAtTheNextStep)
{
    auto e = clockEngine(14, 1.0f, 0.0f);
    e->noteOn(60, 1.0f);
    e->noteOn(64, 1.0f);
    Recorder r(*e);
    r.run(long(0.25 * kSamplesPerBeat * 6));
    const auto ons = r.ons();
    const auto offs = r.offs();
    ASSERT_GE(ons.size(), 6u);
    for (size_t k = 0; k + 1 < ons.size(); ++k)
        EXPECT_EQ(offs[k].sample, ons[k + 1].sample);
    // Never two step notes at once.
    EXPECT_LE(gatedNotes(*e).size(), 1u);
}

// Host playing: the steps follow the song position, so they land on the host's grid
// wherever playback started, in a pre-roll before the song's start too, swing delays
// the odd grid steps, and each step lets go after its gate.
TEST(ArpClock, HostPlayingStepsOnTheHostGrid)
{
    struct HostCase
    {
        double startPpq;
        float swing;
    };
    const HostCase cases[] = { { 10.3, 0.0f }, { 10.3, 0.5f }, { 3.01, 0.2f }, { 0.0, 0.0f },
                               { -0.5, 0.0f }, { -0.25, 0.0f }, { -0.3, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.startPpq);
        auto e = clockEngine(14, 0.5f, c.swing);
        e->hostPlaying = true;
        e->ppq = c.startPpq;
        e->noteOn(60, 1.0f);
        e->noteOn(64, 1.0f);
        e->noteOn(67, 1.0f);
        Recorder r(*e);
        r.run(long(kSamplesPerBeat * 2));
        const auto ons = r.ons();
        ASSERT_GE(ons.size(), 7u);
        // The grid steps at or after the start position, odd ones swung.
        std::vector<double> beats;
        for (auto index = long(std::floor(c.startPpq / 0.25)); beats.size() < ons.size(); ++index)
        {
            const double beat = index * 0.25 + ((index & 1) ? 0.25 * c.swing : 0.0);
            if (beat >= c.startPpq)
                beats.push_back(beat);
        }
        const auto offs = r.offs();
        ASSERT_GE(offs.size(), ons.size() - 1);
        for (size_t k = 0; k < ons.size(); ++k)
        {
            expectInBlockOf(ons[k].sample, (beats[k] - c.startPpq) * kSamplesPerBeat, "grid step", int(k));
            if (k + 1 < ons.size())
                expectInBlockOf(offs[k].sample, (beats[k] + 0.5 * 0.25 - c.startPpq) * kSamplesPerBeat, "gate", int(k));
        }
        // The pattern starts from its first note whatever the position.
        EXPECT_EQ(ons[0].note, 60);
        EXPECT_EQ(ons[1].note, 64);
        EXPECT_NEAR(e->ppq, c.startPpq + 2.0, 1e-3);
    }
}

// The steps act at control blocks, so how the host cuts its buffers changes nothing.
TEST(ArpClock, BufferSizeDoesNotMoveTheSteps)
{
    auto a = clockEngine(15, 0.7f, 0.3f);
    auto b = clockEngine(15, 0.7f, 0.3f);
    for (auto* e : { a.get(), b.get() })
    {
        e->noteOn(60, 1.0f);
        e->noteOn(63, 1.0f);
        e->noteOn(70, 1.0f);
    }
    render(*a, 44100, 16);
    render(*b, 44100, 512);
    EXPECT_EQ(a->arpStep, b->arpStep);
    EXPECT_EQ(a->arpLastStepIndex, b->arpLastStepIndex);
    EXPECT_EQ(a->voiceAge, b->voiceAge);
    EXPECT_EQ(gatedNotes(*a), gatedNotes(*b));
    EXPECT_DOUBLE_EQ(a->arpNoteOffBeat, b->arpNoteOffBeat);
}

TEST(ArpClock, GridHelpers)
{
    const auto g = tx::arpGridFor(14, 0.5f, 0.5f);
    EXPECT_DOUBLE_EQ(g.step, 0.25);
    EXPECT_DOUBLE_EQ(g.gate, 0.125);
    EXPECT_DOUBLE_EQ(tx::arpStepBeat(2, g), 0.5);
    EXPECT_DOUBLE_EQ(tx::arpStepBeat(3, g), 0.875); // midway to the next step
    EXPECT_DOUBLE_EQ(tx::arpStepBeat(-1, g), -0.125);
    EXPECT_DOUBLE_EQ(tx::arpGridFor(0, 1.0f, 0.0f).step, 32.0);
}

// Nothing held: the clock plays nothing, and the first held note starts the pattern
// from the top with the free clock at beat 0.
TEST(ArpClock, FirstHeldNoteRestartsTheClock)
{
    auto e = clockEngine(14, 0.5f, 0.0f);
    render(*e, 10000, 16);
    EXPECT_EQ(e->voiceAge, 0u);
    e->noteOn(62, 1.0f);
    EXPECT_EQ(e->arpFreeBeat, 0.0);
    EXPECT_EQ(e->arpStep, -1);
    Recorder r(*e);
    r.run(16);
    ASSERT_EQ(r.ons().size(), 1u);
    EXPECT_EQ(r.ons()[0].note, 62);
}
} // namespace
