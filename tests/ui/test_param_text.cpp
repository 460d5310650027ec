/*
 * Checks the text shown for a parameter value, given in the parameter's own unit, against a table
 * of expected strings. Each row finds its spec by id and passes it to formatParamValue; two specs
 * built by hand then show what an integer's plus sign depends on.
 */
#include "params/ParamTable.h"
#include "ui/ParamText.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    const char* id;
    float value;
    const char* expected;
};

class ParamTextTable : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ParamTextTable, FormatsValueInTheParametersUnit)
{
    const TextCase& c = GetParam();
    const int index = paramIndex(c.id);
    // An unknown id must stop the test here, as a negative index turned into size_t would read far
    // outside the specs.
    ASSERT_GE(index, 0) << c.id;
    EXPECT_EQ(ui::formatParamValue(paramSpecs()[size_t(index)], c.value), juce::String(c.expected))
        << c.id << " = " << c.value;
}

// The sign follows the rounded value, so 0.04 dB and -0.04 dB both read "0.0 dB". Choices drop the
// fraction and clamp: 2.9 picks entry 2, -1 the first and 99 the last. A switch at exactly 0.5 is
// still off.
INSTANTIATE_TEST_SUITE_P(
    Units, ParamTextTable,
    ::testing::Values(
        // Hz: two decimals below 10, plain form below 1000, kHz from 1000.
        TextCase { "flt_cutoff", 999.5f, "999.5 Hz" }, TextCase { "flt_cutoff", 1000.0f, "1.00 kHz" },
        TextCase { "flt_cutoff", 20000.0f, "20.00 kHz" }, TextCase { "lfo1_rate", 2.0f, "2.00 Hz" },
        TextCase { "lfo1_rate", 33.33333f, "33.3333 Hz" },
        // s: milliseconds below one second.
        TextCase { "env1_attack", 0.25f, "250 ms" }, TextCase { "env1_attack", 1.5f, "1.50 s" },
        TextCase { "env1_attack", 0.0f, "0 ms" },
        // dB, ms, st, ct.
        TextCase { "master", -6.0f, "-6.0 dB" }, TextCase { "master", 0.04f, "0.0 dB" },
        TextCase { "master", -0.04f, "0.0 dB" }, TextCase { "dly_time", 375.0f, "375 ms" },
        TextCase { "osc_a_semi", -3.0f, "-3.00 st" }, TextCase { "osc_a_semi", 7.0f, "+7.00 st" },
        TextCase { "osc_a_semi", -0.001f, "0.00 st" }, TextCase { "osc_a_fine", 12.5f, "+12.5 ct" },
        TextCase { "osc_a_fine", 0.0f, "0 ct" },
        // Percent, signed only for bipolar parameters; negative zero has no sign.
        TextCase { "flt_reso", 0.35f, "35%" }, TextCase { "sub_pan", 0.5f, "+50%" },
        TextCase { "sub_pan", -0.25f, "-25%" }, TextCase { "sub_pan", -0.0f, "0%" },
        TextCase { "mod1_amt", -0.0f, "0%" },
        // Int, Bool, Choice.
        TextCase { "sub_oct", -1.0f, "-1" }, TextCase { "sub_oct", 0.0f, "0" },
        TextCase { "sub_on", 1.0f, "On" }, TextCase { "sub_on", 0.5f, "Off" },
        TextCase { "mod1_src", 2.9f, "Env 2" }, TextCase { "mod1_src", -1.0f, "None" },
        TextCase { "mod1_src", 99.0f, "Note Random" }));

TEST(ParamText, IntegersWithNegativeMinimumShowPlusAboveZero)
{
    // The range decides on the plus, not the value alone: 2 reads "+2" in -4 to 4 but "2" in 0 to
    // 8.
    ParamSpec spec = intSpec("test_int", "Test", -4, 4, 0, false);
    EXPECT_EQ(ui::formatParamValue(spec, 2.0f), "+2");
    EXPECT_EQ(ui::formatParamValue(spec, 0.0f), "0");
    ParamSpec unsignedSpec = intSpec("test_uint", "Test", 0, 8, 0, false);
    EXPECT_EQ(ui::formatParamValue(unsignedSpec, 2.0f), "2");
}
} // namespace
