/*
 * Checks the parameter table from several sides: row by row against a reference list, by rules
 * that hold for each kind, and through the index constants and lookups that other code uses to
 * reach a row. The position of a row is its identity, so most cases pair a position with an id.
 * The derived tables (id map, modulation destinations) are compared with ones built anew. One case
 * runs in a child process, because warming can be observed only while nothing has been built yet.
 * The last test ties the effect rack's order to the parameter block.
 */
#include "ExpectedParamTable.h"
#include "params/Limits.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
// Turns a kind into text, so that a failed comparison prints "Int" against "Bool" instead of two
// bare enum values.
const char* kindName(ParamKind k)
{
    switch (k)
    {
        case ParamKind::Float: return "Float";
        case ParamKind::Int: return "Int";
        case ParamKind::Bool: return "Bool";
        case ParamKind::Choice: return "Choice";
    }
    return "?";
}

TEST(ParamTable, EveryRowMatchesTheReference)
{
    const auto& specs = paramSpecs();
    // Fatal because the loop indexes the reference rows with the same i.
    ASSERT_EQ(specs.size(), expected::rows.size());
    ASSERT_EQ(static_cast<int>(specs.size()), tx::kNumParams);
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        const auto& e = expected::rows[i];
        SCOPED_TRACE("index " + std::to_string(i) + " " + e.id);
        EXPECT_EQ(s.id, e.id);
        EXPECT_EQ(s.name, e.name);
        EXPECT_STREQ(kindName(s.kind), kindName(e.kind));
        EXPECT_FLOAT_EQ(s.min, e.min);
        EXPECT_FLOAT_EQ(s.max, e.max);
        EXPECT_FLOAT_EQ(s.defaultValue, e.defaultValue);
        EXPECT_FLOAT_EQ(s.centre, e.centre);
        EXPECT_EQ(s.unit, e.unit);
        EXPECT_EQ(s.modulatable, e.modulatable);
        // A null list in the reference marks a row without choices. Such a row must have an empty
        // list, and the comparison of entries below has to be skipped, as it dereferences the
        // pointer.
        if (e.choices == nullptr)
        {
            EXPECT_TRUE(s.choices.empty());
            continue;
        }
        ASSERT_EQ(s.choices.size(), e.choices->size());
        // The order counts as well as the content: a choice parameter's value is the index into
        // this list. In the reference, first is the id and second the label.
        for (size_t c = 0; c < s.choices.size(); ++c)
        {
            EXPECT_EQ(s.choices[c].id, (*e.choices)[c].first) << "choice " << c;
            EXPECT_EQ(s.choices[c].label, (*e.choices)[c].second) << "choice " << c;
        }
    }
}

TEST(ParamTable, KindInvariantsHold)
{
    // Indexed by the numeric value of the kind, so the enum has to keep four values from 0 to 3.
    int counts[4] = {};
    int modulatable = 0;
    for (const auto& s : paramSpecs())
    {
        SCOPED_TRACE(s.id);
        ++counts[static_cast<int>(s.kind)];
        modulatable += s.modulatable ? 1 : 0;
        EXPECT_LT(s.min, s.max);
        EXPECT_GE(s.defaultValue, s.min);
        EXPECT_LE(s.defaultValue, s.max);
        // What follows holds for the stepped kinds. Float rows may have a centre, a unit and a
        // modulation flag.
        if (s.kind == ParamKind::Float)
            continue;
        EXPECT_EQ(s.centre, 0.0f);
        EXPECT_TRUE(s.unit.empty());
        EXPECT_FALSE(s.modulatable);
        // The cast drops any fraction, so a default of 2.5 would be compared with 2 and fail:
        // stepped parameters must start on a whole step.
        EXPECT_EQ(s.defaultValue, static_cast<float>(static_cast<int>(s.defaultValue)));
        if (s.kind == ParamKind::Choice)
        {
            EXPECT_EQ(s.min, 0.0f);
            // The range is the span of valid list indices, 0 to 3 for four choices. Together with
            // min < max above, this demands at least two choices.
            EXPECT_EQ(s.max, static_cast<float>(s.choices.size()) - 1.0f);
        }
        else
        {
            EXPECT_TRUE(s.choices.empty());
        }
    }
    // The four counts add up to 331, the size of the table (its last row has index 330). A new
    // parameter has to be entered in one of them.
    EXPECT_EQ(counts[0], 159);
    EXPECT_EQ(counts[1], 10);
    EXPECT_EQ(counts[2], 49);
    EXPECT_EQ(counts[3], 113);
    EXPECT_EQ(modulatable, 98);
}

TEST(ParamTable, IdsAndNamesAreUnique)
{
    std::set<std::string> ids, names;
    for (const auto& s : paramSpecs())
    {
        EXPECT_TRUE(ids.insert(s.id).second) << s.id;
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
    }
}

// Rows are addressed as base + stride * unit + offset. Modulation slot 7, for instance, starts at
// 235 + 3 * 6 = 253, so its amount, two rows on, is row 255. The entries with bare numbers catch a
// shift that constants and table make together.
TEST(ParamTable, IndexBasesMatchTheSharedLayout)
{
    const auto& s = paramSpecs();
    struct Case
    {
        int index;
        const char* id;
    };
    const Case cases[] = {
        { tx::kMacroBase, "macro1" },          { tx::kOscBase, "osc_a_on" },
        { tx::kOscBase + tx::kOscStride, "osc_b_on" }, { tx::kOscBase + 2 * tx::kOscStride + 1, "osc_c_table" },
        { tx::kSubBase, "sub_on" },            { tx::kNoiseBase, "noise_on" },
        { tx::kFilterBase, "flt_on" },         { tx::kFilterBase + tx::kFilterStride, "flt2_on" },
        { tx::kEnvBase + 3 * tx::kEnvStride + 3, "env4_release" }, { tx::kLfoBase + 7 * tx::kLfoStride + 4, "lfo8_div" },
        { tx::kArpBase, "arp_on" },            { tx::kChordBase, "chord_on" },
        { tx::kFxParamBase, "dist_on" },       { tx::kFxParamBase + tx::kNumFxParams - 1, "fsh_mix" },
        { tx::kModSlotBase, "mod1_src" },      { tx::kNumParams - 1, "mod32_amt" },
        { 39, "osc_b_warp1_amt" },             { 98, "env3_release" },
        { 151, "lfo8_div" },                   { 255, "mod7_amt" },
        { 184, "pha_on" },                     { 221, "fla_on" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(s[static_cast<size_t>(c.index)].id, c.id) << c.index;
}

TEST(ParamTable, LookupsByIdAndUnknownIds)
{
    struct Case
    {
        const char* id;
        int index;
    };
    // Ids must match exactly: another case, a trailing blank, an empty text or a unit number
    // beyond the last gives -1.
    const Case cases[] = {
        { "master", 0 }, { "osc_b_table", 27 }, { "flt2_on", 78 }, { "mod32_amt", 330 }, { "fsh_mix", 234 },
        { "Master", -1 }, { "", -1 }, { "master ", -1 }, { "mod33_src", -1 }, { "osc_d_on", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(paramIndex(c.id), c.index) << '"' << c.id << '"';
    for (size_t i = 0; i < paramSpecs().size(); ++i)
        EXPECT_EQ(paramIndex(paramSpecs()[i].id), static_cast<int>(i));
    const auto map = buildParamIndexMap(paramSpecs());
    EXPECT_EQ(map.size(), paramSpecs().size());
}

// The destination list maps a choice index to a parameter row. Choice 0 stands for no parameter
// and holds -1; the others run through the modulatable rows in table order, from row 11 to row
// 234.
TEST(ParamTable, ModulationDestinationsMapChoicesToModulatableRows)
{
    const auto& dst = modDestinations();
    ASSERT_EQ(static_cast<int>(dst.size()), tx::kNumModDestinations);
    EXPECT_EQ(dst[0], -1);
    EXPECT_EQ(dst[1], 11);
    EXPECT_EQ(dst[98], 234);
    const auto& specs = paramSpecs();
    for (size_t k = 1; k < dst.size(); ++k)
    {
        // Comes before the cast to size_t, which would turn a negative row into a huge index.
        ASSERT_GE(dst[k], 0);
        EXPECT_TRUE(specs[static_cast<size_t>(dst[k])].modulatable);
        // Strictly rising rows rule out duplicates.
        EXPECT_GT(dst[k], dst[k - 1]);
    }
    // Every slot's destination row carries the same list; its ids are parameter ids.
    for (int n = 0; n < tx::kNumModSlots; ++n)
    {
        // A slot's rows are source, destination and amount, hence the + 1 here and no offset for
        // the source row below.
        const auto& row = specs[static_cast<size_t>(tx::kModSlotBase + tx::kModSlotStride * n + 1)];
        ASSERT_EQ(row.choices.size(), dst.size());
        for (size_t k = 1; k < row.choices.size(); ++k)
            EXPECT_EQ(paramIndex(row.choices[k].id), dst[k]);
        EXPECT_EQ(specs[static_cast<size_t>(tx::kModSlotBase + tx::kModSlotStride * n)].choices.size(),
                  static_cast<size_t>(tx::kNumModSources));
    }
    EXPECT_EQ(collectModDestinations(), dst);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PARAM_TABLE_HEAP_VISIBLE 1
// Bytes the C allocator holds for the program: a table built on first use stays among them.
size_t heapInUse()
{
    // Large blocks are mapped on their own and are missing from the first figure, so the two are
    // added.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#else
// Without these allocator figures, just the answers of the warmed tables are checked.
#define PARAM_TABLE_HEAP_VISIBLE 0
#endif

// Run first thing in a fresh process: what is wrong with the tables warming builds, one
// line each on the error stream; the count of problems.
int problemsOfWarmedTables()
{
    int problems = 0;
    const auto problem = [&](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        ++problems;
    };
#if PARAM_TABLE_HEAP_VISIBLE
    // Has to be read before any table is touched: a single lookup here would build a table early
    // and hide what warming does.
    const size_t fresh = heapInUse();
    warmParamTables();
    const size_t warmed = heapInUse();
    if (warmed <= fresh)
        problem("warming built no table");
    // The audio thread's first lookups: nothing may be left to build.
    long answers = paramIndex("osc_b_table") + modDestinations()[98] + static_cast<long>(paramSpecs().size());
    // Any difference counts, since a table built by a lookup would stay allocated.
    if (heapInUse() != warmed)
        problem("a lookup after warming built a table");
#else
    warmParamTables();
    long answers = paramIndex("osc_b_table") + modDestinations()[98] + static_cast<long>(paramSpecs().size());
#endif
    // The three answers are checked as one sum, 27 + 234 + 331 = 592.
    if (answers != 27 + 234 + tx::kNumParams)
        problem("a lookup after warming gave a wrong answer");
    // The warmed tables are the ones a later build makes.
    const auto specs = buildParamSpecs();
    bool sameSpecs = specs.size() == paramSpecs().size();
    for (size_t i = 0; sameSpecs && i < specs.size(); ++i)
        sameSpecs = specs[i].id == paramSpecs()[i].id && specs[i].name == paramSpecs()[i].name
                 && specs[i].choices.size() == paramSpecs()[i].choices.size();
    if (!sameSpecs)
        problem("the warmed descriptors differ from a later build");
    for (size_t i = 0; i < specs.size(); ++i)
        if (paramIndex(specs[i].id) != static_cast<int>(i))
        {
            problem("the warmed id map misses an id");
            break;
        }
    if (modDestinations() != collectModDestinations())
        problem("the warmed destination map differs from a later build");
    return problems;
}

TEST(ParamTable, WarmingBuildsTheSameTables)
{
    // Only a new process has tables still to build: the child runs this test alone, started
    // afresh from the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The number of problems becomes the child's exit status, so 0 means that none was found.
    EXPECT_EXIT(std::exit(problemsOfWarmedTables()), ::testing::ExitedWithCode(0), "");
}

// Changing a returned list must leave the next call's list untouched. The positions are pinned
// because they are the values that a choice parameter takes.
TEST(ParamTable, SharedChoiceListsAreFreshCopies)
{
    auto routes = routeChoices();
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[3].id, "direct");
    routes[0].id = "changed";
    EXPECT_EQ(routeChoices()[0].id, "f1");
    const auto divisions = tempoDivisionChoices();
    ASSERT_EQ(divisions.size(), 19u);
    EXPECT_EQ(divisions[8].id, "1_4");
    EXPECT_EQ(divisions[14].label, "1/16");
}

TEST(EffectIdentity, RackIndicesIdsNamesAndOffsets)
{
    struct Case
    {
        const char* id;
        const char* name;
        int offset;
        const char* onId;
    };
    // Listed in rack order, which differs from the order of the parameters: flanger is fourth in
    // the rack, yet its rows start at offset 53, behind those of the compressor. With the block
    // starting at row 168, that is row 221, "fla_on".
    const Case rack[tx::kNumFx] = {
        { "distortion", "Distortion", 0, "dist_on" }, { "fracture", "Fracture", 5, "frc_on" },
        { "chorus", "Chorus", 12, "cho_on" },         { "flanger", "Flanger", 53, "fla_on" },
        { "phaser", "Phaser", 16, "pha_on" },         { "hyper", "Hyper", 58, "hyp_on" },
        { "freqshift", "Freq Shifter", 63, "fsh_on" }, { "resonator", "Resonator", 21, "res_on" },
        { "delay", "Delay", 27, "dly_on" },           { "reverb", "Reverb", 35, "rev_on" },
        { "eq", "EQ", 42, "eq_on" },                  { "compressor", "Compressor", 47, "cmp_on" },
    };
    for (int e = 0; e < tx::kNumFx; ++e)
    {
        EXPECT_STREQ(fxId(e), rack[e].id);
        EXPECT_STREQ(fxDisplayName(e), rack[e].name);
        EXPECT_EQ(fxParamOffset(e), rack[e].offset);
        EXPECT_EQ(fxIndex(rack[e].id), e);
        EXPECT_EQ(paramSpecs()[static_cast<size_t>(tx::kFxParamBase + fxParamOffset(e))].id, rack[e].onId);
    }
    // The lookup takes ids, not display names, and respects case.
    EXPECT_EQ(fxIndex("Freq Shifter"), -1);
    EXPECT_EQ(fxIndex("Distortion"), -1);
    EXPECT_EQ(fxIndex(""), -1);
}
} // namespace
