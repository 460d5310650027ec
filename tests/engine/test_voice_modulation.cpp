/*
 * Plays notes on a real engine and reads the voice's state between renders to check envelopes,
 * LFOs, glide, pitch bend and the modulation matrix; the curve and waveform tests call the
 * functions directly. Parameters are mostly set before noteOn, then render moves time forward in
 * steps of whole 16-sample blocks. The matrix applies the source value that held when a block
 * began, so a test that predicts an offset reads the source first and renders one block
 * afterwards. Expected voices are addressed by index, which relies on notes filling voices from 0
 * upwards.
 */
#include "EngineFixture.h"
#include "SignalMeasure.h"

#include "engine/Envelope.h"
#include "engine/Lfo.h"

#include <cmath>

using namespace enginetest;

namespace
{
// Renders one sample at a time until the predicate holds; returns the sample count or -1.
template <typename Pred>
int samplesUntil(tx::Engine& e, int limit, Pred pred)
{
    float l, r;
    // Counting starts at 1 and the predicate is tested only after a render, so a condition that
    // already holds still returns 1.
    for (int i = 1; i <= limit; ++i)
    {
        e.renderEngine(&l, &r, 1);
        if (pred())
            return i;
    }
    // With an expected attack of 1 sample and a tolerance of 1, -1 is still 2 away, so a timeout
    // fails the attack check in every case.
    return -1;
}
} // namespace

TEST(Envelope, CurveShapes)
{
    tx::Envelope e;
    e.curve = 0.0f;
    EXPECT_FLOAT_EQ(tx::envelopeCurve(e, 0.3f), 0.3f);
    e.curve = 0.6f;
    // The steepness that curve 0.6 must produce. At 0.3 of the segment the formula gives (1 -
    // e^-1.08) / (1 - e^-3.6), about 0.679, where the linear curve gives 0.3; the divisor makes
    // the end land on 1.
    const float a = 3.6f;
    EXPECT_NEAR(tx::envelopeCurve(e, 0.3f), (1 - std::exp(-a * 0.3f)) / (1 - std::exp(-a)), 1e-6f);
    EXPECT_NEAR(tx::envelopeCurve(e, 1.0f), 1.0f, 1e-6f);
    // A zero or negative time must give an increment of 1, which completes the segment in a single
    // sample at any rate.
    EXPECT_EQ(tx::envelopeIncrement(0.0f, 48000.0f), 1.0f);
    EXPECT_EQ(tx::envelopeIncrement(-1.0f, 48000.0f), 1.0f);
}

TEST(Envelope, AttackAndReleaseTimesOnTheRenderedVoice)
{
    struct TimeCase
    {
        float attack, release;
        double rate;
    };
    for (const TimeCase c : {TimeCase{0.01f, 0.02f, 48000.0}, TimeCase{0.1f, 0.3f, 44100.0}, TimeCase{0.0f, 0.001f, 96000.0}})
    {
        SCOPED_TRACE(c.attack);
        auto e = makeEngine(c.rate);
        plainPatch(*e);
        set(*e, "env1_attack", c.attack);
        set(*e, "env1_release", c.release);
        set(*e, "env1_curve", 0.0f);
        e->noteOn(60, 1.0f);
        // A reference, not a copy: the lambda below has to see the level change as the engine
        // renders.
        const tx::Envelope& env = e->voices[0].env[0];
        const int attackSamples = samplesUntil(*e, 200000, [&] { return env.level >= 1.0f; });
        // 0.01 s at 48 kHz gives 480 samples. A zero attack gives ceil(-1e-6) = 0, raised to 1
        // because samplesUntil can't report fewer than one sample.
        const int expectedAttack = std::max(1, int(std::ceil(c.attack * c.rate - 1e-6)));
        EXPECT_NEAR(attackSamples, expectedAttack, 1);

        render(*e, 512);
        e->noteOff(60);
        // The voice ends, and the output falls silent, within one control block of the
        // release time.
        const int releaseSamples = samplesUntil(*e, 200000, [&] { return e->activeVoiceCount() == 0; });
        const double expectedRelease = std::max(1.0, c.release * c.rate);
        EXPECT_NEAR(releaseSamples, expectedRelease, tx::kControlBlock);
        const auto tail = render(*e, 256);
        // Exact zero, not merely quiet: once no voice is active, nothing may be left in the
        // output.
        EXPECT_EQ(measure::peak(tail.left), 0.0f);
    }
}

TEST(Envelope, ReleaseStartsFromTheCurrentLevelAndSustainFollowsTheKnob)
{
    auto e = makeEngine();
    set(*e, "env1_attack", 0.0f);
    set(*e, "env1_decay", 0.001f);
    set(*e, "env1_sustain", 0.5f);
    e->noteOn(60, 1.0f);
    render(*e, 480);
    EXPECT_FLOAT_EQ(e->voices[0].env[0].level, 0.5f);
    set(*e, "env1_sustain", 0.25f);
    // No new note is played: a voice already sustaining has to move to the new sustain level
    // within these 16 samples.
    render(*e, 16);
    EXPECT_FLOAT_EQ(e->voices[0].env[0].level, 0.25f);

    e->noteOff(60);
    // Nothing is rendered after noteOff, so noteOff itself must record the level from which the
    // release falls.
    EXPECT_FLOAT_EQ(e->voices[0].env[0].startLevel, 0.25f);
    e->noteOn(60, 1.0f); // restart during the release attacks from the current level
    // Still without a render, the level is 0.25. Looking at voice 0 again also requires the
    // repeated note 60 to take back the voice that is releasing rather than a free one.
    EXPECT_EQ(e->voices[0].env[0].stage, tx::kEnvAttack);
    EXPECT_FLOAT_EQ(e->voices[0].env[0].startLevel, 0.25f);
}

TEST(Envelope, ModulationEnvelopesMatchPerSampleStepping)
{
    // Envelopes 2..4 are stepped per block; they must land where per-sample stepping does.
    auto e = makeEngine();
    set(*e, "env2_attack", 0.003f);
    set(*e, "env2_decay", 0.004f);
    set(*e, "env2_sustain", 0.3f);
    set(*e, "env2_release", 0.005f);
    e->noteOn(60, 1.0f);
    // A copy taken right after noteOn, so both envelopes start from the same state and then
    // advance separately. Index 1 is envelope 2, as the parameter names count from 1.
    tx::Envelope ref = e->voices[0].env[1];
    tx::Envelope shape;
    shape.attack = 0.003f;
    shape.decay = 0.004f;
    shape.sustain = 0.3f;
    shape.release = 0.005f;
    // The engine's env2_curve is left alone, so this value has to equal its default for the levels
    // to match exactly.
    shape.curve = 0.6f;
    const tx::EnvelopeRates rates = tx::envelopeRates(shape);
    ref.sustain = 0.3f;
    // At 48 kHz the attack takes 144 samples and the decay 192, so the envelope is sustaining by
    // sample 336. The release begins at block 30, sample 480, and its 240 samples end at 720 of
    // the 960 rendered, which takes the comparison through every stage.
    for (int block = 0; block < 60; ++block)
    {
        if (block == 30)
        {
            e->noteOff(60);
            tx::releaseEnvelope(ref);
        }
        render(*e, 16);
        for (int j = 0; j < 16; ++j)
            tx::advanceEnvelope(ref, rates);
        ASSERT_EQ(e->voices[0].env[1].stage, ref.stage) << block;
        // Exact equality, since block stepping must reproduce the per-sample result and not just
        // approximate it. ASSERT stops at the first differing block, because later ones would
        // inherit the difference.
        ASSERT_EQ(e->voices[0].env[1].level, ref.level) << block;
    }
}

TEST(Lfo, WaveformsAtTheirPhases)
{
    struct Point
    {
        int shape;
        float phase, expected;
    };
    // Shapes 0 to 4 are sine, triangle, rising saw, falling saw and square. For example, the
    // triangle at 0.9 is 4 * (0.9 - 1) = -0.4, and the square has already switched to -1 at
    // exactly 0.5. Shape 5 returns the held value passed in, 0.42. Shape 6 without a table and
    // numbers outside the list give 0.
    const Point points[] = {
        {0, 0.0f, 0.0f},  {0, 0.25f, 1.0f},  {0, 0.75f, -1.0f}, {1, 0.0f, 0.0f},   {1, 0.25f, 1.0f},
        {1, 0.5f, 0.0f},  {1, 0.75f, -1.0f}, {1, 0.9f, -0.4f},  {2, 0.0f, -1.0f},  {2, 0.75f, 0.5f},
        {3, 0.0f, 1.0f},  {3, 0.75f, -0.5f}, {4, 0.49f, 1.0f},  {4, 0.5f, -1.0f},  {5, 0.3f, 0.42f},
        {6, 0.5f, 0.0f},  {9, 0.5f, 0.0f},   {-1, 0.5f, 0.0f},
    };
    for (const Point& p : points)
        EXPECT_NEAR(tx::lfoWaveform(p.shape, p.phase, 0.42f, nullptr), p.expected, 1e-5f)
            << "shape " << p.shape << " phase " << p.phase;

    tx::LfoTable t;
    for (int i = 0; i < tx::kLfoTableSize; ++i)
        t.table[0][i] = float(i) / 256.0f;
    // Entry i holds i / 256, so an interpolated read returns the phase itself: 10.5 / 256 lies
    // halfway between entries 10 and 11. Only the segment after entry 255 differs.
    const auto* live = t.table[0];
    EXPECT_NEAR(tx::lfoWaveform(6, 0.5f, 0.0f, live), 0.5f, 1e-6f);
    EXPECT_NEAR(tx::lfoWaveform(6, 10.5f / 256.0f, 0.0f, live), 10.5f / 256.0f, 1e-6f);
    // The last segment wraps back to the first value.
    EXPECT_NEAR(tx::lfoWaveform(6, 255.5f / 256.0f, 0.0f, live), 0.5f * 255.0f / 256.0f, 1e-6f);
}

TEST(Lfo, VoiceLfoRatesOneShotAndCustomTable)
{
    auto e = makeEngine(48000.0);
    set(*e, "lfo1_rate", 10.0f);
    set(*e, "lfo2_rate", 10.0f);
    set(*e, "lfo2_oneshot", 1.0f);
    set(*e, "lfo3_shape", 6.0f);
    // Route LFO 3 so its value is kept current.
    e->setParam(modSrc(0), 7.0f);
    e->setParam(modDst(0), float(destinationOf("osc_a_pan")));
    e->setParam(modAmt(0), 1.0f);
    float table[tx::kLfoTableSize];
    for (float& x : table)
        x = 0.75f;
    // Index 2 is LFO 3. A constant table gives 0.75 at any phase, so the check doesn't depend on
    // that LFO's rate.
    e->setLfoTable(2, table);
    e->noteOn(60, 1.0f);
    EXPECT_EQ(e->voices[0].lfo[2].value, 0.0f); // a custom shape starts at 0
    render(*e, 1200);                           // 25 ms: a quarter cycle at 10 Hz
    EXPECT_NEAR(e->voices[0].lfoPhase[0], 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(e->voices[0].lfo[2].value, 0.75f);
    // This makes 7200 samples, or 1.5 cycles at 10 Hz, so the one-shot LFO has passed the end of
    // its single cycle.
    render(*e, 6000);
    EXPECT_TRUE(e->voices[0].lfo[1].finished);
    // The finished phase is parked just below 1, so the waveform is read at its end and doesn't
    // wrap to its start.
    EXPECT_FLOAT_EQ(e->voices[0].lfoPhase[1], 0.9999f);
    const float held = e->voices[0].lfo[1].value;
    render(*e, 4800);
    EXPECT_EQ(e->voices[0].lfo[1].value, held);
}

TEST(Lfo, UnroutedValuesAreComputedWhenARouteAppears)
{
    auto e = makeEngine(48000.0);
    set(*e, "lfo4_shape", 2.0f); // saw up
    set(*e, "lfo4_rate", 1.0f);
    e->noteOn(60, 1.0f);
    render(*e, 4800);
    // Source 8 is LFO 4, as sources 5 to 12 are LFOs 1 to 8. It ran unrouted for 0.1 s, so at 1 Hz
    // its phase is near 0.1 and the expected offset is about 0.5 * (0.2 - 1) = -0.4.
    e->setParam(modSrc(0), 8.0f);
    e->setParam(modDst(0), float(destinationOf("osc_a_pan")));
    e->setParam(modAmt(0), 0.5f);
    const float phase = e->voices[0].lfoPhase[3];
    render(*e, 16);
    // The first routed block reads the value of the phase reached before it.
    EXPECT_NEAR(e->voices[0].modOffset[idx("osc_a_pan")], 0.5f * (2.0f * phase - 1.0f), 1e-6f);
}

TEST(Glide, ReachesNinetyFivePercentInTheGlideTime)
{
    for (double rate : {44100.0, 48000.0})
    {
        auto e = makeEngine(rate);
        set(*e, "voice_mode", 1.0f);
        set(*e, "glide", 1.0f);
        e->noteOn(48, 1.0f);
        render(*e, 64);
        e->noteOn(60, 1.0f);
        // Progress is measured from the pitch at the moment of the second note. Starting at 48,
        // 95% of the way to 60 would be 59.4.
        const float from = e->voices[0].pitch;
        render(*e, int(rate));
        const float covered = (e->voices[0].pitch - from) / (60.0f - from);
        EXPECT_NEAR(covered, 0.95f, 0.003f) << rate;
    }
}

TEST(Glide, PitchBendAddsTheBendRange)
{
    auto e = makeEngine(48000.0);
    plainPatch(*e);
    set(*e, "osc_a_table", 0.0f);
    set(*e, "bend_range", 12.0f);
    // A full bend of 12 semitones lifts note 57 to 69, which is 440 Hz.
    e->pitchBend = 1.0f;
    e->noteOn(57, 1.0f);
    // The first 4800 samples are discarded to keep the note's onset out of the frequency
    // measurement.
    render(*e, 4800);
    const auto out = render(*e, 48000);
    EXPECT_NEAR(measure::centsBetween(measure::zeroCrossingFrequency(out.left, 48000.0), 440.0), 0.0, 1.0);
}

TEST(Matrix, EverySourceTypeAddsSourceTimesAmount)
{
    // Pairs a source number with a function that reads the same quantity from the engine or voice,
    // so the expected offset needs no fixed number.
    struct RouteCase
    {
        int source;
        const char* name;
        std::function<float(const tx::Engine&, const tx::Voice&)> value;
    };
    const std::vector<RouteCase> cases = {
        {1, "env1", [](const tx::Engine&, const tx::Voice& v) { return v.env[0].level; }},
        {3, "env3", [](const tx::Engine&, const tx::Voice& v) { return v.env[2].level; }},
        {5, "lfo1", [](const tx::Engine&, const tx::Voice& v) { return v.lfo[0].value; }},
        {12, "lfo8", [](const tx::Engine&, const tx::Voice& v) { return v.lfo[7].value; }},
        {13, "velocity", [](const tx::Engine&, const tx::Voice& v) { return v.velocity; }},
        {14, "note", [](const tx::Engine&, const tx::Voice& v) { return (float(v.note) - 60.0f) / 60.0f; }},
        {15, "modwheel", [](const tx::Engine& e, const tx::Voice&) { return e.modWheel; }},
        {16, "aftertouch", [](const tx::Engine& e, const tx::Voice&) { return e.aftertouch; }},
        {18, "macro2", [](const tx::Engine& e, const tx::Voice&) { return e.param[6]; }},
        {21, "note_random", [](const tx::Engine&, const tx::Voice& v) { return v.noteRandom; }},
    };
    const int pan = idx("osc_b_pan");
    for (const RouteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto e = makeEngine();
        set(*e, "env3_sustain", 0.7f);
        set(*e, "lfo1_shape", 4.0f);
        set(*e, "lfo8_shape", 5.0f);
        set(*e, "macro2", 0.4f);
        e->modWheel = 0.3f;
        e->aftertouch = 0.6f;
        // Slot 4 is used with the slots before it left unset, so a route must work without its
        // predecessors being filled.
        e->setParam(modSrc(4), float(c.source));
        e->setParam(modDst(4), float(destinationOf("osc_b_pan")));
        e->setParam(modAmt(4), -0.5f);
        e->noteOn(30, 0.8f);
        // 800 samples are exactly 50 blocks, so the next 16 form one whole block.
        render(*e, 800);
        const tx::Voice& v = e->voices[0];
        const float sourceValue = c.value(*e, v); // the block's source: taken before advancing
        render(*e, 16);
        EXPECT_NEAR(v.modOffset[pan], -0.5f * sourceValue, 1e-6f);
        EXPECT_EQ(v.touchedCount, 1);
    }
}

TEST(Matrix, OffsetsAddClampAndIgnoreOutOfListSlots)
{
    auto e = makeEngine();
    const float dst = float(destinationOf("osc_a_pos"));
    e->setParam(modSrc(0), 13.0f);
    e->setParam(modDst(0), dst);
    e->setParam(modAmt(0), 0.3f);
    e->setParam(modSrc(1), 13.0f);
    e->setParam(modDst(1), dst);
    e->setParam(modAmt(1), 0.4f);
    // Sources and destinations outside their lists read as "none".
    const float bad[][2] = {{22.0f, dst}, {1.0e9f, dst}, {-3.0f, dst}, {13.0f, 99.0f}, {13.0f, 5.0e9f}, {13.0f, -1.0f}, {0.0f, dst}, {13.0f, 0.0f}};
    // These slots have amount 1, so a single one wrongly accepted with velocity as its source
    // would move the offset by a full 1.
    for (int i = 0; i < 8; ++i)
    {
        e->setParam(modSrc(2 + i), bad[i][0]);
        e->setParam(modDst(2 + i), bad[i][1]);
        e->setParam(modAmt(2 + i), 1.0f);
    }
    e->noteOn(60, 1.0f);
    render(*e, 16);
    const tx::Voice& v = e->voices[0];
    const int pos = idx("osc_a_pos");
    EXPECT_NEAR(v.modOffset[pos], 0.7f, 1e-6f);
    // Both valid slots aim at the same parameter, yet the count is 2: it counts applied routes,
    // not distinct destinations.
    EXPECT_EQ(v.touchedCount, 2);
    EXPECT_NEAR(e->modulatedValue(v, pos), 0.7f, 1e-6f);

    // Past the top the value is the maximum, below 0 the minimum, never outside.
    e->setParam(modAmt(1), 1.0f);
    // The offsets now add to 1.3, and later to -2. A changed amount reaches modOffset only when a
    // block is rendered.
    render(*e, 16);
    EXPECT_EQ(e->modulatedValue(v, pos), 1.0f);
    e->setParam(modAmt(0), -1.0f);
    e->setParam(modAmt(1), -1.0f);
    render(*e, 16);
    EXPECT_EQ(e->modulatedValue(v, pos), 0.0f);

    // A stored value outside the range still reads within it.
    const int detune = idx("osc_a_detune");
    e->setParam(detune, 7.0f);
    // No route targets the detune, so this clamps the stored value alone and needs no render.
    EXPECT_EQ(e->modulatedValue(v, detune), 1.0f);
    e->setParam(detune, -7.0f);
    EXPECT_EQ(e->modulatedValue(v, detune), 0.0f);
}

TEST(Matrix, NoteSourceEndpoints)
{
    auto e = makeEngine();
    e->setParam(modSrc(0), 14.0f);
    e->setParam(modDst(0), float(destinationOf("osc_a_pan")));
    e->setParam(modAmt(0), 1.0f);
    e->noteOn(0, 1.0f);
    e->noteOn(60, 1.0f);
    render(*e, 16);
    // With amount 1 the offset is the source itself: (0 - 60) / 60 = -1 for note 0, and 0 for note
    // 60 on the second voice.
    EXPECT_FLOAT_EQ(e->voices[0].modOffset[idx("osc_a_pan")], -1.0f);
    EXPECT_FLOAT_EQ(e->voices[1].modOffset[idx("osc_a_pan")], 0.0f);
}
