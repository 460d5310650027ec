/*
 * Runs the sound type builders over many seeds and checks the rules that must hold whatever the
 * random draws give. build looks up a type by name, hands its builder a freshly seeded Rand and a
 * genre profile, and returns the parameter set with its role; the helpers then read ids from that
 * set. Drawn values are checked against bounds, fixed ones exactly, and two rules about chance as
 * shares over all seeds. A failure can be reproduced from its seed.
 */
#include "generator/detail/Recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace tx::gen;

namespace
{
constexpr std::uint32_t kSeeds = 200;

const Profile& profile(const char* genre)
{
    return profileFor(genre).second;
}

// The type must be a key of soundTypes(), since the iterator is dereferenced directly. A new Rand
// for each call keeps builds independent of one another and of their order.
BuildResult build(const char* type, std::uint32_t seed, const Profile& p)
{
    Rand rand(seed);
    return soundTypes().find(type)->second.builder(rand, p);
}

std::string text(const P& p, const std::string& id)
{
    const auto it = p.values.find(id);
    return it != p.values.end() && it->second.isText ? it->second.text : "<absent>";
}

int countPrefix(const P& p, const std::string& prefix)
{
    int count = 0;
    for (const auto& entry : p.values)
        count += entry.first.compare(0, prefix.size(), prefix) == 0;
    return count;
}

bool hasPrefix(const P& p, const std::string& prefix)
{
    return countPrefix(p, prefix) > 0;
}
} // namespace

TEST(GeneratorRecipes, EveryBuilderReturnsItsRoleAndNamesItsMacrosInOrder)
{
    for (const auto& [name, type] : soundTypes())
    {
        for (std::uint32_t seed = 0; seed < 20; ++seed)
        {
            Rand rand(seed);
            const auto [p, category] = type.builder(rand, profile("Trance"));
            ASSERT_EQ(category, type.role) << name;
            ASSERT_TRUE(p.isOn("osc_a_on")) << name;
            ASSERT_TRUE(p.isOn("flt_on")) << name;
            ASSERT_FALSE(p.macroNames[0].empty()) << name;
            // Slots are filled from 1 without gaps.
            for (int k = 1; k <= p.modCount; ++k)
                ASSERT_EQ(p.values.count("mod" + std::to_string(k) + "_amt"), 1u) << name << " slot " << k;
            // The slot after the last counted one must be empty, so modCount cannot be lower than
            // the number of routes stored.
            ASSERT_EQ(p.values.count("mod" + std::to_string(p.modCount + 1) + "_amt"), 0u) << name;
        }
    }
}

TEST(GeneratorRecipes, BassRules)
{
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed)
    {
        const auto sub = build("sub", seed, profile("Dubstep")).first;
        // The voice mode may be absent, and then there is nothing to check. When it is present,
        // the fallback of 1 lies above the glide bound, so a missing glide fails.
        if (sub.values.count("voice_mode"))
        {
            EXPECT_EQ(text(sub, "voice_mode"), "legato");
            EXPECT_LE(sub.number("glide", 1), 0.05);
        }

        const auto bass808 = build("808", seed, profile("Trap")).first;
        EXPECT_TRUE(bass808.macroNames[1].empty());
        EXPECT_EQ(bass808.values.count("macro2"), 0u);

        const double organOct = build("organ", seed, profile("House")).first.number("osc_b_oct", 9);
        // The fallback of 9 is outside the accepted values, so a missing id fails here instead of
        // passing unnoticed.
        EXPECT_TRUE(organOct == 0 || organOct == 1) << organOct;

        const auto pluckbass = build("pluckbass", seed, profile("House")).first;
        EXPECT_EQ(pluckbass.number("osc_a_oct", 9), -1);
        EXPECT_FALSE(hasPrefix(pluckbass, "osc_b_"));

        // Dirt is also the name addAutoMacros gives to the fourth macro when distortion is the
        // only effect on.
        for (const char* type : { "acid", "growl", "wobble" })
            EXPECT_EQ(build(type, seed, profile("Dubstep")).first.macroNames[3], "Dirt") << type;
    }
}

TEST(GeneratorRecipes, SyncedBassLfosFollowTheRateAtOneHundredFortyBpm)
{
    // Each rate maps to the divisions of the first and second LFO. The second is the nearest
    // division to twice the rate: 2.3 Hz gives 1_4, and 4.6 Hz gives 1_8. In the last entry 3.1 Hz
    // is a dotted eighth and 6.2 Hz is closest to the eighth triplet.
    const std::map<double, std::pair<std::string, std::string>> divisions = {
        { 1.2, { "1_2", "1_4" } },  { 2.3, { "1_4", "1_8" } },   { 4.7, { "1_8", "1_16" } },
        { 9.3, { "1_16", "1_32" } }, { 3.1, { "1_8d", "1_8t" } },
    };
    for (std::uint32_t seed = 0; seed < 60; ++seed)
    {
        const auto growl = build("growl", seed, profile("Dubstep")).first;
        // The key is matched as an exact double, so the builder has to store one of these five
        // rates unchanged. The fallback 0 is not a key and fails the assertion.
        const auto found = divisions.find(growl.number("lfo1_rate", 0));
        ASSERT_NE(found, divisions.end());
        const auto& expected = found->second;
        EXPECT_EQ(text(growl, "lfo1_div"), expected.first);
        EXPECT_EQ(text(growl, "lfo2_div"), expected.second);
        EXPECT_EQ(growl.number("lfo1_sync", 0), 1);

        const auto wobble = build("wobble", seed, profile("Dubstep")).first;
        const auto wobbleRate = divisions.find(wobble.number("lfo1_rate", 0));
        ASSERT_NE(wobbleRate, divisions.end());
        EXPECT_EQ(text(wobble, "lfo1_div"), wobbleRate->second.first);
    }
}

TEST(GeneratorRecipes, LeadRules)
{
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed)
    {
        const auto saw = build("supersaw", seed, profile("Trance")).first;   // lushness 0.9
        const int unison = static_cast<int>(saw.number("osc_a_unison", 0));
        EXPECT_GE(unison, 5);
        EXPECT_LE(unison, 15);
        // Integer division rounds down: 15 voices on oscillator A give 7 on B, and 5 give 2.
        EXPECT_EQ(saw.number("osc_b_unison", 0), std::max(1, unison / 2));
        EXPECT_LE(saw.number("osc_a_detune", 1), 0.525);

        const auto hoover = build("hoover", seed, profile("Hardstyle")).first;
        // If both ids were missing this would compare 9 with 8, so it fails then too.
        EXPECT_EQ(hoover.number("osc_b_oct", 9), hoover.number("osc_a_oct", 9) - 1);
        // The bounds are -0.05 and -0.25 widened by 0.0001, because amounts are rounded to four
        // decimals and a draw near a limit may be stored as the limit itself.
        EXPECT_LT(hoover.number("mod1_amt", 0), -0.0499);
        EXPECT_GT(hoover.number("mod1_amt", 0), -0.2501);

        // "screech" ignores darkness.
        for (const char* genre : { "Trance", "Industrial Techno" })
        {
            const double cutoff = build("screech", seed, profile(genre)).first.number("flt_cutoff", 0);
            EXPECT_GE(cutoff, 3000);
            EXPECT_LT(cutoff, 8000);
        }

        const auto vocal = build("vocal", seed, profile("House")).first;
        EXPECT_EQ(vocal.number("lfo1_retrig", 0), 1);
        EXPECT_TRUE(vocal.macroNames[2].empty());
        EXPECT_TRUE(vocal.macroNames[3].empty());

        for (const auto& [name, type] : soundTypes())
        {
            // Leads are found by their role in the table, so a newly added Lead type falls under
            // this rule without a change here.
            if (type.role == "Lead")
            {
                EXPECT_TRUE(build(name.c_str(), seed, profile("House")).first.isOn("rev_on")) << name;
            }
        }
    }
}

TEST(GeneratorRecipes, OtherRoleRules)
{
    int withoutB = 0;
    int arpOn = 0;
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed)
    {
        const auto pluck = build("pluck", seed, profile("House")).first;
        const int idsOfB = countPrefix(pluck, "osc_b_");
        // setOscillator writes twelve ids at once, so oscillator B is either complete or
        // untouched; another count means a partial write.
        EXPECT_TRUE(idsOfB == 0 || idsOfB == 12) << idsOfB;
        withoutB += idsOfB == 0;

        const auto arp = build("arp", seed, profile("Techno")).first;
        EXPECT_EQ(text(arp, "dly_div"), "1_16d");
        EXPECT_EQ(arp.number("dly_mix", 0), 0.28);
        if (arp.isOn("arp_on"))
        {
            ++arpOn;
            EXPECT_GE(arp.number("arp_gate", 0), 0.35);
        }
        else
        {
            // arp_on has this prefix itself, so an arpeggiator that is off must leave the id unset
            // and not store 0.
            EXPECT_FALSE(hasPrefix(arp, "arp_"));
        }

        const auto chord = build("chord", seed, profile("Trance")).first;
        EXPECT_LE(chord.number("osc_a_unison", 0), 14);
        EXPECT_EQ(text(chord, "lfo1_div"), "1_4");

        const auto pad = build("pad", seed, profile("Trance")).first;
        EXPECT_LE(pad.number("env2_attack", 0), 3.75);
        // The filter bound of 3.75 above therefore limits the env1 attack to 2.5, as 1.5 * 2.5 =
        // 3.75.
        EXPECT_DOUBLE_EQ(pad.number("env2_attack", 0), 1.5 * pad.number("env1_attack", 0));

        const auto bell = build("bell", seed, profile("House")).first;
        EXPECT_EQ(bell.number("osc_a_semi", 9), 0);

        const auto fx = build("fx", seed, profile("Techno")).first;
        // The fx builder draws among several recipes, and the result does not say which. Each is
        // recognised by a value it stores, and its checks run just for the seeds that gave it.
        if (fx.number("flt_cutoff", 0) == 16000)   // the drop recipe
        {
            EXPECT_GE(fx.number("mod1_amt", 0), 0.3);
            EXPECT_LE(fx.number("mod1_amt", 0), 0.5);
        }
        if (text(fx, "flt_type") == "svf_bp")        // the sweep recipe
        {
            const double rate = fx.number("lfo1_rate", 0);
            // At 128 bpm four bars last 16 * 60 / 128 = 7.5 s, or 0.133 Hz, so a rate under 0.12
            // Hz is slower than that and stays at 4bar.
            if (rate < 0.12)
            {
                EXPECT_EQ(text(fx, "lfo1_div"), "4bar");
            }
            else
            {
                EXPECT_STREQ(text(fx, "lfo1_div").c_str(), nearestDivision(rate, 128));
            }
        }
    }
    // Over 200 seeds the tolerance of 0.1 accepts 47 to 86 plucks without oscillator B, and about
    // 100 to 140 arps with the arpeggiator on.
    EXPECT_NEAR(withoutB / double(kSeeds), 1.0 / 3.0, 0.1);
    EXPECT_NEAR(arpOn / double(kSeeds), 0.6, 0.1);
}
