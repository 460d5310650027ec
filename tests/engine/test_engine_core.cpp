/*
 * Exercises the engine's state outside the sound sources: parameters, preparation, master gain,
 * user tables, display snapshots, song position and global LFOs. Most tests set a state, render a
 * known number of samples and compare a public field with a value worked out by hand. Others feed
 * in bad indices, sample rates or velocities and require the engine to ignore, replace or clamp
 * them.
 */
#include "EngineFixture.h"
#include "SignalMeasure.h"

#include "engine/wavetables/Wavetable.h"
#include "engine/wavetables/WavetableBank.h"

#include <cmath>
#include <limits>

using namespace enginetest;

TEST(EngineCore, ConstructionTakesDefaultsAndTheDefaultTriangle)
{
    tx::Engine e;
    const auto& specs = paramSpecs();
    for (int i = 0; i < tx::kNumParams; ++i)
    {
        EXPECT_EQ(e.param[i], specs[size_t(i)].defaultValue) << i;
        EXPECT_EQ(e.norm[i], specs[size_t(i)].toNormalised(specs[size_t(i)].defaultValue)) << i;
    }
    EXPECT_EQ(e.rngState, 0x9E3779B9u);
    EXPECT_EQ(e.lastNote, -1);
    EXPECT_EQ(e.activeVoiceCount(), 0);
    for (const auto& t : e.lfoTables)
    {
        // Each LFO table has two buffers, and active says which one is in use. The triangle sits
        // in buffer 1, rising from -1 at point 0 through 0 at 64 to 1 at 128, while buffer 0 is
        // still zero.
        EXPECT_EQ(t.active.load(), 1);
        EXPECT_FLOAT_EQ(t.table[1][0].load(), -1.0f);
        EXPECT_FLOAT_EQ(t.table[1][128].load(), 1.0f);
        EXPECT_FLOAT_EQ(t.table[1][64].load(), 0.0f);
        EXPECT_FLOAT_EQ(t.table[0][128].load(), 0.0f);
    }
}

TEST(EngineCore, SetParamStoresRealAndNormalisedValuesAndIgnoresBadInput)
{
    tx::Engine e;
    const int cutoff = idx("flt_cutoff");
    e.setParam(cutoff, 1000.0f);
    EXPECT_EQ(e.param[cutoff], 1000.0f);
    EXPECT_NEAR(e.norm[cutoff], 0.5f, 1e-5f);

    // Equal value: norm untouched even when it was changed behind setParam's back.
    e.norm[cutoff] = 0.25f;
    // Setting an equal value must return early, so the altered norm survives.
    e.setParam(cutoff, 1000.0f);
    EXPECT_EQ(e.norm[cutoff], 0.25f);

    // The first and last parameters are the ones a badly clamped index would overwrite.
    const float before[] = {e.param[0], e.param[tx::kNumParams - 1]};
    e.setParam(-1, 3.0f);
    e.setParam(tx::kNumParams, 3.0f);
    EXPECT_EQ(e.param[0], before[0]);
    EXPECT_EQ(e.param[tx::kNumParams - 1], before[1]);

    // NaN compares unequal to everything, itself included, so the equal-value test alone would let
    // it through.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        e.setParam(0, bad);
        EXPECT_EQ(e.param[0], before[0]);
        EXPECT_TRUE(std::isfinite(e.norm[0]));
    }
}

TEST(EngineCore, RenderBeforePrepareIsSilentAndSafe)
{
    tx::Engine e;
    e.noteOn(60, 1.0f);
    // Filled with ones so that silence has to be written. An early return that left the buffers
    // alone would fail.
    std::vector<float> l(300, 1.0f), r(300, 1.0f);
    e.renderEngine(l.data(), r.data(), 300);
    EXPECT_EQ(measure::peak(l), 0.0f);
    EXPECT_EQ(measure::peak(r), 0.0f);
}

TEST(EngineCore, MasterGainFollowsWithFiveMillisecondTimeConstant)
{
    auto e = makeEngine(48000.0);
    // A DC-free way to watch the gain: route nothing, just read masterGain after renders.
    const float from = e->masterGain;
    EXPECT_NEAR(from, std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    set(*e, "master", 0.0f);
    render(*e, 240); // 5 ms
    // Measures progress from the old gain to the new one. After one time constant that is 1 - 1/e,
    // about 0.632.
    EXPECT_NEAR((e->masterGain - from) / (1.0f - from), 1.0f - std::exp(-1.0f), 0.01f);
    render(*e, 1152 - 240); // 24 ms in all
    // 1152 samples are 24 ms, or 4.8 time constants, which leaves about 0.8 % of the way to go.
    EXPECT_GT((e->masterGain - from) / (1.0f - from), 0.99f);

    set(*e, "master", -48.0f);
    // Preparing jumps straight to the target gain, about 0.004 here, without the glide.
    e->prepareEngine(48000.0);
    EXPECT_NEAR(e->masterGain, std::pow(10.0f, -48.0f / 20.0f), 1e-7f);
}

TEST(EngineCore, SnapshotHoldsNewestVoiceOffsetsAndEffectOffsets)
{
    auto e = makeEngine();
    // Starts at ones so that an entry the snapshot fails to write is caught.
    std::vector<float> snap(tx::kNumParams, 1.0f);
    e->fxModOffset[3] = 0.25f;
    e->snapshotForUi(snap.data());
    for (int i = 0; i < tx::kNumParams; ++i)
        EXPECT_EQ(snap[size_t(i)], i == tx::kFxParamBase + 3 ? 0.25f : 0.0f) << i;

    // Velocity routed to oscillator A's level: the newest voice's offset shows.
    e->setParam(modSrc(0), 13.0f);
    e->setParam(modDst(0), float(destinationOf("osc_a_level")));
    e->setParam(modAmt(0), 0.5f);
    e->noteOn(60, 0.2f);
    e->noteOn(64, 0.8f);
    render(*e, 16);
    e->snapshotForUi(snap.data());
    // The newest voice gives 0.8 x 0.5 = 0.4. The older voice would have given 0.1.
    EXPECT_FLOAT_EQ(snap[size_t(idx("osc_a_level"))], 0.4f);
}

TEST(EngineCore, GlobalSourcesAreLfosWheelAftertouchAndMacros)
{
    // The range runs past both ends of the global groups and covers 13 and 14 between them. Source
    // 13 is velocity, which belongs to a voice.
    for (int s = -1; s <= 22; ++s)
        EXPECT_EQ(tx::Engine::isGlobalModSource(s), (s >= 5 && s <= 12) || (s >= 15 && s <= 20)) << s;
}

TEST(EngineCore, UserTablesRetireAndReleaseInBatches)
{
    tx::Engine e;
    // Weak pointers let the test see when a table is freed without keeping it alive.
    std::vector<std::weak_ptr<tx::Wavetable>> made;
    auto makeTable = [&] {
        auto t = tx::Wavetable::fromFrames("t", {std::vector<float>(2048, 0.0f)});
        made.push_back(t);
        return t;
    };
    e.setEngineUserTable(0, makeTable());
    // The first table replaces nothing, so nothing is retired.
    EXPECT_TRUE(e.retiredTables.empty());
    for (int i = 0; i < 16; ++i)
        e.setEngineUserTable(0, makeTable());
    EXPECT_EQ(e.retiredTables.size(), 16u);
    e.setEngineUserTable(0, makeTable()); // the 17th retirement releases the 8 oldest
    // 17 retired less 8 released leaves 9. Of the 18 tables made so far, 0 to 7 are gone, 8 to 16
    // are retired and 17 is in use.
    EXPECT_EQ(e.retiredTables.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(made[size_t(i)].expired()) << i;
    for (size_t i = 8; i < made.size(); ++i)
        EXPECT_FALSE(made[i].expired()) << i;
    // The raw pointer must follow the owning one, as it does not keep its table alive by itself.
    EXPECT_EQ(e.activeUserTable[0].load(), e.userTable[0].get());

    e.setEngineUserTable(0, nullptr);
    EXPECT_EQ(e.activeUserTable[0].load(), nullptr);
    e.setEngineUserTable(3, makeTable()); // out of range: ignored
    e.setEngineUserTable(-1, makeTable());
}

TEST(EngineCore, TableForDisplayFallsBackToBasicShapes)
{
    tx::Engine e;
    EXPECT_EQ(e.tableForDisplay(0)->name, "Basic Shapes");
    set(e, "osc_b_table", 3.0f);
    EXPECT_EQ(e.tableForDisplay(1)->name, "Vowels");
    set(e, "osc_c_table", 5.0f);
    // Oscillator C has no user table yet, so this choice falls back. Once one is installed below,
    // the same setting shows it.
    EXPECT_EQ(e.tableForDisplay(2)->name, "Basic Shapes");
    auto user = tx::Wavetable::fromFrames("Mine", {std::vector<float>(2048, 0.0f)});
    e.setEngineUserTable(2, user);
    EXPECT_EQ(e.tableForDisplay(2), user.get());
    // An oscillator index out of range gives null, so callers must check for it.
    EXPECT_EQ(e.tableForDisplay(7), nullptr);
}

TEST(EngineCore, RenderingZeroSamplesChangesNothing)
{
    auto e = makeEngine();
    e->noteOn(60, 1.0f);
    const float level = e->voices[0].env[0].level;
    const double ppq = e->ppq;
    float dummy = 5.0f;
    // One float serves as both channels: with a count of zero nothing may be written, so its old
    // value must survive.
    e->renderEngine(&dummy, &dummy, 0);
    EXPECT_EQ(dummy, 5.0f);
    EXPECT_EQ(e->voices[0].env[0].level, level);
    EXPECT_EQ(e->ppq, ppq);
}

TEST(EngineCore, PositionAdvancesWithTheRender)
{
    auto e = makeEngine(48000.0);
    e->bpm = 120.0f;
    render(*e, 24000);
    EXPECT_NEAR(e->ppq, 1.0, 1e-9); // half a second at 2 beats per second
}

TEST(EngineCore, PrepareDuringAHeldNoteSilencesIt)
{
    auto e = makeEngine();
    e->noteOn(60, 1.0f);
    render(*e, 512);
    e->prepareEngine(48000.0);
    EXPECT_EQ(e->activeVoiceCount(), 0);
    // The release arrives after preparing has already dropped the voice, and must neither fail nor
    // make a sound.
    e->noteOff(60);
    const auto out = render(*e, 512);
    EXPECT_EQ(measure::peak(out.left), 0.0f);
}

TEST(EngineCore, GlobalLfoFollowsTheHostWhenSynced)
{
    auto e = makeEngine(48000.0);
    set(*e, "lfo1_sync", 1.0f);
    set(*e, "lfo1_div", 8.0f); // 1/4: one cycle per bar... a quarter of a bar = 1 beat
    e->hostPlaying = true;
    e->ppq = 10.25;
    render(*e, 16);
    // 16 samples at 120 bpm add about 0.00067 beats. Divided by the one-beat cycle, 10.25067
    // leaves a phase of about 0.25067.
    const double expected = (10.25 + 16.0 * 120.0 / 60.0 / 48000.0) / 1.0;
    EXPECT_NEAR(e->lfoPhase[0], expected - std::floor(expected), 1e-5);

    // Free-running: rate x time.
    auto f = makeEngine(48000.0);
    set(*f, "lfo2_rate", 3.0f);
    render(*f, 4800);
    // 4800 samples are 0.1 s, and at 3 Hz that is 0.3 of a cycle.
    EXPECT_NEAR(f->lfoPhase[1], 0.3f, 1e-4f);
}

TEST(EngineCore, PrepareWithAnUnusableRateFallsBackTo48k)
{
    // NaN and infinity both pass a plain "not above zero" test, so they are tried alongside zero
    // and a negative rate.
    for (double bad : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        tx::Engine e;
        e.prepareEngine(bad);
        EXPECT_EQ(e.sampleRate, 48000.0);
        e.noteOn(60, 1.0f);
        const auto out = render(e, 1024);
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out.left));
        EXPECT_GT(measure::peak(out.left), 0.0f);
    }
}

TEST(EngineCore, NonFiniteVelocityCannotPoisonAVoice)
{
    auto e = makeEngine();
    e->noteOn(60, std::numeric_limits<float>::quiet_NaN());
    e->noteOn(62, 5.0f);
    // NaN becomes 0 and 5.0 is limited to 1. The two notes take voices 0 and 1 in order.
    EXPECT_EQ(e->voices[0].velocity, 0.0f);
    EXPECT_EQ(e->voices[1].velocity, 1.0f);
    const auto out = render(*e, 1024);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out.left));
}
