/*
 * Checks the parameter set that the sound generator writes into, along with the free functions
 * that round an amount, derive a cutoff and name a tempo division. Each test calls the writers and
 * then reads back, through number and isOn for numbers, or straight from the values map for text
 * and for ids that must be absent. Scenarios start from a fresh P because route slots and macro
 * names accumulate in it.
 */
#include "generator/detail/ParamSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tx::gen;

namespace
{
const tx::ParamValue* find(const P& p, const std::string& id)
{
    const auto it = p.values.find(id);
    return it == p.values.end() ? nullptr : &it->second;
}

// Gives "<absent>" for a missing id and also for one that holds a number, so a text expectation
// checks the stored type too.
std::string text(const P& p, const std::string& id)
{
    const auto* v = find(p, id);
    return v != nullptr && v->isText ? v->text : "<absent>";
}

Profile withDarkness(double darkness)
{
    Profile profile;
    profile.darkness = darkness;
    return profile;
}
} // namespace

TEST(GeneratorParamSet, ModAmountsRoundToFourDecimalsHalvesAwayFromZero)
{
    struct Case
    {
        double amount, stored;
    };
    // 0.43425 sits on half a step of the fourth decimal and goes up to 0.4343, while 0.00004999 is
    // just under half a step and becomes 0. The comparison is exact, so a product such as 0.8 *
    // 0.35 must end as the same double as the literal 0.28.
    const Case cases[] = {
        { 0.43425, 0.4343 },  { -0.12345, -0.1235 }, { 0.00005, 0.0001 }, { -0.00005, -0.0001 },
        { 0.00004999, 0.0 },  { 0.8 * 0.35, 0.28 },  { 1.0, 1.0 },        { -0.3, -0.3 },
        { 0.123449999, 0.1234 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundModAmount(c.amount), c.stored) << c.amount;
    EXPECT_EQ(roundModAmount(std::nan("")), 0.0);
    EXPECT_EQ(roundModAmount(INFINITY), 0.0);

    P p;
    p.addModRoute("env2", "flt_cutoff", 0.43425);
    EXPECT_EQ(text(p, "mod1_src"), "env2");
    EXPECT_EQ(text(p, "mod1_dst"), "flt_cutoff");
    EXPECT_EQ(p.number("mod1_amt", 9), 0.4343);
}

TEST(GeneratorParamSet, TheThirtyThirdRouteIsDroppedSilently)
{
    P p;
    // The first amount is 0.01 * 0 = 0 and that route takes a slot as well, so the loop fills
    // exactly 32.
    for (int i = 0; i < 32; ++i)
        p.addModRoute("lfo1", "osc_a_pos", 0.01 * i);
    const auto before = p.values;
    p.addModRoute("lfo2", "flt_cutoff", 0.5);
    // Macros are numbered from 1 but macroNames is indexed from 0, so macro 1 is named in element
    // 0.
    p.setMacro(1, "Bright", 0, { { "flt_cutoff", 0.3 } });
    EXPECT_EQ(p.modCount, 32);
    EXPECT_EQ(text(p, "mod32_src"), "lfo1");
    EXPECT_EQ(find(p, "mod33_src"), nullptr);
    // The macro itself is still named and written; only its route is lost.
    EXPECT_EQ(p.macroNames[0], "Bright");
    EXPECT_EQ(p.values.size(), before.size() + 1);
}

TEST(GeneratorParamSet, NumberAndIsOnReadOnlyStoredNumbers)
{
    P p;
    // The text "1" is not the number 1: isOn reads it as off and number returns the fallback. On
    // means strictly above 0.5, so 0.5 is off and 0.51 is on.
    p.set("a", "1").set("b", 0.5).set("c", 0.51).set("d", 1);
    EXPECT_FALSE(p.isOn("a"));
    EXPECT_FALSE(p.isOn("b"));
    EXPECT_TRUE(p.isOn("c"));
    EXPECT_TRUE(p.isOn("d"));
    EXPECT_FALSE(p.isOn("absent"));
    EXPECT_EQ(p.number("rev_mix", 0.25), 0.25);
    EXPECT_EQ(p.number("a", 0.25), 0.25);
    EXPECT_EQ(p.number("c", 0.25), 0.51);
    p.set("c", 0.2);
    EXPECT_EQ(p.number("c", 0.25), 0.2);   // replaced, not added
}

TEST(GeneratorParamSet, WritersBuildNumberedIds)
{
    P p;
    // Oscillators count from 0 and become letters, so index 2 writes osc_c_ ids, whereas LFO 3
    // keeps its number in lfo3_.
    p.setOscillator(2, "sync", 0.5, -1, 7, 0, 0.6, 0, 3, 0.2, 1, 1);
    EXPECT_EQ(p.number("osc_c_on", 0), 1);
    EXPECT_EQ(text(p, "osc_c_table"), "sync");
    EXPECT_EQ(p.number("osc_c_semi", 0), 7);
    EXPECT_EQ(p.number("osc_c_rand_phase", 0), 1);
    EXPECT_EQ(p.values.size(), 12u);

    P lfo;
    // A null division means a free-running LFO: sync is stored as 0 and no div id is written.
    lfo.setLfo(3, "sine", 2, 1, nullptr);
    EXPECT_EQ(lfo.number("lfo3_sync", 9), 0);
    EXPECT_EQ(find(lfo, "lfo3_div"), nullptr);
    lfo.setLfo(3, "square", 2, 1, "1_8");
    EXPECT_EQ(lfo.number("lfo3_sync", 9), 1);
    EXPECT_EQ(text(lfo, "lfo3_div"), "1_8");
    EXPECT_EQ(text(lfo, "lfo3_shape"), "square");

    P fx;
    fx.setCompressor(0.3, 0.7).setFracture("1_8", "1_32", 0.2, 0.3, 0.4);
    EXPECT_EQ(text(fx, "cmp_mode"), "ott");
    EXPECT_EQ(fx.number("cmp_time", 0), 0.4);
    EXPECT_EQ(fx.number("frc_mix", 0), 1);
    EXPECT_EQ(find(fx, "cmp_gain"), nullptr);
}

TEST(GeneratorParamSet, AutoMacroNamesTheEffectsThatAreOn)
{
    {
        P p;
        p.set("dly_on", 1).set("dist_on", 1);
        p.addAutoMacros();
        // With delay and distortion both on, the macro gets a single route, to the delay mix.
        EXPECT_EQ(p.macroNames[3], "Space");
        EXPECT_EQ(text(p, "mod1_src"), "macro4");
        EXPECT_EQ(text(p, "mod1_dst"), "dly_mix");
        EXPECT_EQ(p.number("mod1_amt", 0), 0.3);
        EXPECT_EQ(p.modCount, 1);
    }
    {
        P p;
        p.set("rev_on", 1).set("dly_on", 1);
        p.addAutoMacros();
        EXPECT_EQ(text(p, "mod1_dst"), "rev_mix");
        EXPECT_EQ(text(p, "mod2_dst"), "dly_mix");
    }
    {
        P p;
        p.set("dist_on", 1);
        p.addAutoMacros();
        EXPECT_EQ(p.macroNames[3], "Dirt");
        EXPECT_EQ(text(p, "mod1_dst"), "dist_drive");
    }
    {
        P p;
        p.set("rev_on", 1);
        // A fourth macro that already has a name is left alone, so the reverb gets no route.
        p.setMacro(4, "Air", 0, {});
        p.addAutoMacros();
        EXPECT_EQ(p.macroNames[3], "Air");
        EXPECT_EQ(p.modCount, 0);
    }
    {
        P p;
        p.addAutoMacros();
        EXPECT_TRUE(p.macroNames[3].empty());
        EXPECT_EQ(find(p, "macro4"), nullptr);
    }
}

TEST(GeneratorParamSet, DarkCutoffScalesByDarknessWithAFloor)
{
    // The four results fit a factor of 2^(0.5 - 1.5 * darkness). Darkness 1 halves the cutoff: 200
    // gives 100, but 150 would give 75 and is raised to the floor of 80.
    EXPECT_EQ(darkCutoff(withDarkness(1), 150), 80);
    EXPECT_EQ(darkCutoff(withDarkness(1), 200), 100);
    EXPECT_NEAR(darkCutoff(withDarkness(1.0 / 3.0), 1000), 1000, 1e-9);
    EXPECT_NEAR(darkCutoff(withDarkness(0), 1000), 1000 * std::sqrt(2.0), 1e-9);
}

TEST(GeneratorParamSet, NearestDivisionOnALogScale)
{
    struct Case
    {
        double rate, bpm;
        const char* division;
    };
    // At 128 bpm 4bar is 0.133 Hz and 2bar 0.267 Hz. 0.2 Hz is midway between them in Hz, but the
    // ratios are 1.5 and 1.33, so the log scale decides for 2bar. Zero and negative rates give
    // 4bar.
    const Case cases[] = {
        { 2.0, 140, "1_4" },  { 0.0, 140, "4bar" }, { 1.2, 140, "1_2" },  { 2.3, 140, "1_4" },
        { 4.7, 140, "1_8" },  { 9.3, 140, "1_16" }, { 3.1, 140, "1_8d" }, { 2.4, 140, "1_4" },
        { 4.6, 140, "1_8" },  { 9.4, 140, "1_16" }, { 18.6, 140, "1_32" }, { 6.2, 140, "1_8t" },
        { 0.2, 128, "2bar" }, { -5, 120, "4bar" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(nearestDivision(c.rate, c.bpm), c.division) << c.rate << " Hz at " << c.bpm;
}
