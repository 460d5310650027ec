/*
 * Checks how parameter values map to 0..1 and back. A parameter's range and centre decide its skew
 * exponent, and both directions of the mapping have to agree on it. The tests compare the
 * exponents with a reference list, pin single points, then sweep whole ranges for round trips and
 * rising order. The last tests build descriptors by hand, to reach defaults and ranges that the
 * real table does not hold.
 */
#include "ExpectedParamTable.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
// The id must exist: paramIndex gives -1 for an unknown one, which the cast would turn into a huge
// index.
const ParamSpec& spec(const char* id) { return paramSpecs()[static_cast<size_t>(paramIndex(id))]; }

TEST(ParamSkew, ExponentsMatchTheReferenceAndAllOthersAreLinear)
{
    std::set<std::string> skewed;
    for (const auto& e : expected::skews)
    {
        SCOPED_TRACE(e.id);
        // Has to stop the test here, since spec() on the next line indexes with this result.
        ASSERT_GE(paramIndex(e.id), 0);
        EXPECT_NEAR(spec(e.id).skewExponent(), e.exponent, 2e-6f);
        skewed.insert(e.id);
    }
    // Rows missing from the reference must have an exponent of exactly 1, so a skew added by
    // accident to another row fails here.
    for (const auto& s : paramSpecs())
    {
        if (skewed.count(s.id) == 0)
        {
            EXPECT_EQ(s.skewExponent(), 1.0f) << s.id;
        }
    }
}

TEST(ParamSkew, CentreLandsAtHalfForEverySkewedRow)
{
    for (const auto& e : expected::skews)
    {
        const auto& s = spec(e.id);
        EXPECT_NEAR(s.toNormalised(s.centre), 0.5f, 1e-5f) << e.id;
        // The tolerance scales with the range: for the cutoff's 20..20000 it allows about 2 units.
        EXPECT_NEAR(s.fromNormalised(0.5f), s.centre, 1e-4f * (s.max - s.min)) << e.id;
    }
}

TEST(ParamNormalise, NamedPoints)
{
    struct Case
    {
        const char* id;
        float value;
        float normalised;
        float tolerance;
    };
    // Values outside the range clamp, so a cutoff of 30000 gives 1 and -5 gives 0. Linear rows can
    // be worked by hand: arp_octaves spans 1..4, so 2 gives (2 - 1) / 3. Zero tolerance marks
    // points that must come out exact.
    const Case cases[] = {
        { "flt_cutoff", 1000.0f, 0.5f, 1e-6f },   { "flt_cutoff", 20.0f, 0.0f, 0.0f },
        { "flt_cutoff", 20000.0f, 1.0f, 0.0f },   { "flt_cutoff", 30000.0f, 1.0f, 0.0f },
        { "flt_cutoff", -5.0f, 0.0f, 0.0f },      { "master", 0.0f, 0.5f, 1e-6f },
        { "master", -6.0f, 0.2279f, 1e-4f },      { "osc_a_pan", 0.0f, 0.5f, 0.0f },
        { "osc_a_pan", -1.0f, 0.0f, 0.0f },       { "osc_a_on", 1.0f, 1.0f, 0.0f },
        { "voice_mode", 2.0f, 1.0f, 0.0f },       { "sub_shape", 2.0f, 2.0f / 3.0f, 1e-7f },
        { "cmp_gain", 0.0f, 0.5f, 1e-6f },        { "eq_low", 0.0f, 0.5f, 0.0f },
        { "fla_feedback", 0.0f, 0.5f, 0.0f },     { "mod1_amt", 0.5f, 0.75f, 0.0f },
        { "mod1_dst", 98.0f, 1.0f, 0.0f },        { "arp_octaves", 2.0f, 1.0f / 3.0f, 1e-7f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(spec(c.id).toNormalised(c.value), c.normalised, c.tolerance) << c.id << " at " << c.value;
    EXPECT_NEAR(spec("master").fromNormalised(0.5f), 0.0f, 1e-4f);
}

TEST(ParamNormalise, FromNormalisedClampsAndDoesNotSnap)
{
    const auto& cutoff = spec("flt_cutoff");
    EXPECT_EQ(cutoff.fromNormalised(-0.5f), 20.0f);
    EXPECT_EQ(cutoff.fromNormalised(2.0f), 20000.0f);
    const auto& octaves = spec("arp_octaves");
    // Halfway through 1..4 is 2.5 even for a count of octaves; rounding to a whole step is left to
    // the caller.
    EXPECT_NEAR(octaves.fromNormalised(0.5f), 2.5f, 1e-6f);
}

// Every row, at a sweep of points across its range, survives value -> normalised -> value.
TEST(ParamNormalise, RoundTripsAcrossEveryRange)
{
    for (const auto& s : paramSpecs())
    {
        const float span = s.max - s.min;
        for (int k = 0; k <= 20; ++k)
        {
            const float v = s.min + span * static_cast<float>(k) / 20.0f;
            const float n = s.toNormalised(v);
            ASSERT_GE(n, 0.0f);
            ASSERT_LE(n, 1.0f);
            EXPECT_NEAR(s.fromNormalised(n), v, 2e-5f * span + 1e-6f) << s.id << " at " << v;
        }
        // The sweep also runs from the normalised side, because even steps in value bunch up at
        // one end of a skewed range and leave the rest thinly tested.
        for (int k = 0; k <= 20; ++k)
        {
            const float n = static_cast<float>(k) / 20.0f;
            EXPECT_NEAR(s.toNormalised(s.fromNormalised(n)), n, 2e-5f) << s.id << " at normalised " << n;
        }
    }
}

TEST(ParamNormalise, MonotonicForSkewedRows)
{
    for (const auto& e : expected::skews)
    {
        const auto& s = spec(e.id);
        // Starts below the lowest normalised value, so the first point passes whatever it is.
        float previous = -1.0f;
        for (int k = 0; k <= 100; ++k)
        {
            const float n = s.toNormalised(s.min + (s.max - s.min) * static_cast<float>(k) / 100.0f);
            EXPECT_GE(n, previous) << e.id;
            previous = n;
        }
    }
}

TEST(ParamSpecMakers, FillTheDescriptorByKind)
{
    const ParamSpec blank;
    EXPECT_EQ(blank.kind, ParamKind::Float);
    EXPECT_EQ(blank.min, 0.0f);
    EXPECT_EQ(blank.max, 1.0f);
    EXPECT_FALSE(blank.modulatable);

    // The numbers are minimum, maximum, default and centre, in that order.
    const auto f = floatSpec("x", "X", -2.0f, 3.0f, 1.0f, 0.5f, "Hz", true);
    EXPECT_EQ(f.kind, ParamKind::Float);
    EXPECT_EQ(f.centre, 0.5f);
    EXPECT_EQ(f.unit, "Hz");
    EXPECT_TRUE(f.modulatable);

    const auto i = intSpec("n", "N", -3, 7, 2, false);
    EXPECT_EQ(i.kind, ParamKind::Int);
    EXPECT_EQ(i.min, -3.0f);
    EXPECT_EQ(i.max, 7.0f);
    EXPECT_EQ(i.defaultValue, 2.0f);
    EXPECT_EQ(i.centre, 0.0f);

    EXPECT_EQ(boolSpec("b", "B", true).defaultValue, 1.0f);
    EXPECT_EQ(boolSpec("b", "B", false).defaultValue, 0.0f);

    // The default is an index into the list, and the maximum is the last index, so three choices
    // give 2.
    const auto c = choiceSpec("c", "C", { { "a", "A" }, { "b", "B" }, { "c", "C" } }, 2);
    EXPECT_EQ(c.kind, ParamKind::Choice);
    EXPECT_EQ(c.max, 2.0f);
    EXPECT_EQ(c.defaultValue, 2.0f);
    EXPECT_EQ(c.choices.size(), 3u);
}

TEST(ParamSpecMakers, DegenerateRangeNormalisesToZero)
{
    // With max equal to min there is no span to divide by, so the result is 0 even for a value of
    // 5, above the range.
    auto s = floatSpec("d", "D", 1.0f, 1.0f, 1.0f, 0.0f, "", false);
    EXPECT_EQ(s.toNormalised(1.0f), 0.0f);
    EXPECT_EQ(s.toNormalised(5.0f), 0.0f);
    EXPECT_EQ(s.skewExponent(), 1.0f);
    // A centre of 0 skews when it lies strictly inside the range.
    EXPECT_NE(floatSpec("e", "E", -1.0f, 3.0f, 0.0f, 0.0f, "", false).skewExponent(), 1.0f);
    // A centre at an end of the range keeps the mapping linear.
    EXPECT_EQ(floatSpec("g", "G", 0.0f, 1.0f, 0.0f, 1.0f, "", false).skewExponent(), 1.0f);
}
} // namespace
