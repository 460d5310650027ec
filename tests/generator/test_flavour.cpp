#include "generator/detail/Flavour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tx::gen;

namespace
{
Profile makeProfile(double darkness, double grit, double space, double glitch)
{
    Profile profile;
    profile.darkness = darkness;
    profile.grit = grit;
    profile.space = space;
    profile.glitch = glitch;
    return profile;
}

P withReverb(double mix, double decay, double damp)
{
    P p;
    p.setReverb(mix, decay, 0.6, damp, 10);
    return p;
}

bool has(const P& p, const std::string& id)
{
    return p.values.count(id) != 0;
}

// The sound after one flavour pass with a fresh generator seeded with seed.
P flavoured(std::uint32_t seed, const Profile& profile, P p, const std::string& category)
{
    Rand rand(seed);
    applyGenreFlavour(rand, profile, p, category);
    return p;
}

// How many random outputs a flavour pass consumed.
int outputsConsumed(std::uint32_t seed, const Profile& profile, P p, const std::string& category)
{
    Rand rand(seed);
    applyGenreFlavour(rand, profile, p, category);
    const std::uint32_t after = rand.next();
    Rand reference(seed);
    for (int n = 0; n < 200; ++n)
        if (reference.next() == after)
            return n;
    return -1;
}
} // namespace

TEST(GeneratorFlavour, RecipeReverbIsScaledBySpaceAndDarkness)
{
    struct Case
    {
        double space, darkness, mix, damp;
        double expectedMix, expectedDamp;
    };
    const Case cases[] = {
        { 0.5, 0.4, 0.4, 8000, 0.4, 8000 * std::pow(2.0, 0.5 - 1.5 * 0.4) },
        { 0.75, 0.4, 0.5, 8000, 0.6, 8000 * std::pow(2.0, 0.5 - 1.5 * 0.4) },   // capped
        { 0.4, 0.85, 0.2, 8000, 0.18, 4675.1 },
        { 0.4, 0.0, 0.2, 8000, 0.18, 11313.7 },
        { 0.4, 1.0, 0.2, 1500, 0.18, 1000 },    // held within 1000..20000
        { 0.4, 0.0, 0.2, 19000, 0.18, 20000 },
    };
    for (const auto& c : cases)
    {
        P p = withReverb(c.mix, 2.0, c.damp);
        Rand rand(1);
        applyGenreFlavour(rand, makeProfile(c.darkness, 0, c.space, 0), p, "FX");
        EXPECT_DOUBLE_EQ(p.number("rev_mix", 0), c.expectedMix);
        EXPECT_NEAR(p.number("rev_damp", 0), c.expectedDamp, 0.1);
        EXPECT_DOUBLE_EQ(p.number("rev_decay", 0), std::min(2.0 * (0.8 * c.space + 0.7), 20.0));
    }
}

TEST(GeneratorFlavour, DelayMixIsScaledAndCapped)
{
    P p;
    p.setDelay(0.4, "1_8", 0.3, 5000, 1);
    Rand rand(3);
    applyGenreFlavour(rand, makeProfile(0.5, 0, 0.5, 0), p, "FX");
    EXPECT_DOUBLE_EQ(p.number("dly_mix", 0), 0.44);
    P capped;
    capped.setDelay(0.4, "1_8", 0.3, 5000, 1);
    applyGenreFlavour(rand, makeProfile(0.5, 0, 0.9, 0), capped, "FX");
    EXPECT_DOUBLE_EQ(capped.number("dly_mix", 0), 0.45);
}

TEST(GeneratorFlavour, FxNeverGainsReverbOrDistortion)
{
    const Profile loud = makeProfile(0.5, 1, 1, 1);
    for (std::uint32_t seed = 0; seed < 300; ++seed)
    {
        const P p = flavoured(seed, loud, P{}, "FX");
        ASSERT_FALSE(has(p, "rev_on")) << seed;
        ASSERT_FALSE(has(p, "dist_on")) << seed;
        ASSERT_FALSE(has(p, "pha_on")) << seed;
    }
}

TEST(GeneratorFlavour, AnExistingDistortionIsKeptAndDrawsNothing)
{
    const Profile gritty = makeProfile(0.5, 1, 0.5, 0);
    P on;
    on.setDistortion("tube", 0.3, 0.5, 12000);
    P off;
    // With grit 1 the distortion step fires for most seeds; with distortion on it is skipped
    // and draws nothing, so the pass consumes fewer numbers.
    int fewer = 0;
    for (std::uint32_t seed = 0; seed < 50; ++seed)
    {
        const P kept = flavoured(seed, gritty, on, "Bass");
        EXPECT_EQ(kept.values.at("dist_mode").text, "tube");
        EXPECT_EQ(kept.number("dist_drive", 0), 0.3);
        fewer += outputsConsumed(seed, gritty, on, "Bass") < outputsConsumed(seed, gritty, off, "Bass");
    }
    EXPECT_GT(fewer, 30);
}

TEST(GeneratorFlavour, SkippedStepsDrawNothingButFractureAlwaysDraws)
{
    // A Bass with no chance of distortion, fracture, sub or warp hits still draws: reverb
    // nothing (Bass), distortion d, fracture g, sub t, warp t = 4 uniforms = 8 outputs,
    // whenever none of the chances fires.
    const Profile plain = makeProfile(0.5, 0, 0.5, 0);
    int plainRuns = 0;
    for (std::uint32_t seed = 0; seed < 40; ++seed)
    {
        const P p = flavoured(seed, plain, P{}, "Bass");
        if (p.values.empty())
        {
            ++plainRuns;
            EXPECT_EQ(outputsConsumed(seed, plain, P{}, "Bass"), 8) << seed;
        }
    }
    EXPECT_GT(plainRuns, 10);

    // A Pad with glitch 1 consumes the fracture draw yet never receives the effect.
    const Profile glitchy = makeProfile(0.5, 0, 0.5, 1);
    for (std::uint32_t seed = 0; seed < 100; ++seed)
    {
        const P pad = flavoured(seed, glitchy, withReverb(0.3, 2, 8000), "Pad");
        ASSERT_FALSE(has(pad, "frc_on")) << seed;
    }
}

TEST(GeneratorFlavour, FmSubWarpRunsASilentSubUnlessTheSubIsOn)
{
    // Search seeds for both orders of events rather than pinning them.
    const Profile profile = makeProfile(0.5, 0, 0.5, 0);
    int silentSubs = 0;
    for (std::uint32_t seed = 0; seed < 3000; ++seed)
    {
        const P p = flavoured(seed, profile, P{}, "Bass");
        const auto warp = p.values.find("osc_a_warp1");
        if (warp == p.values.end() || warp->second.text != "fm_sub")
            continue;
        ASSERT_TRUE(p.isOn("sub_on"));
        if (p.values.count("sub_shape") == 0)
        {
            ++silentSubs;
            EXPECT_EQ(p.number("sub_level", -1), 0);
            EXPECT_EQ(p.number("sub_oct", -1), 0);
        }
        else
        {
            EXPECT_GE(p.number("sub_level", -1), 0.3);   // the sub step's level stays
        }
        EXPECT_LE(p.modCount, 1);
    }
    EXPECT_GT(silentSubs, 0);
}
