/*
 * Generates presets from a genre, a role and a seed, and checks that they are repeatable, legal
 * and equal to known results. Three small lookups read values out of the finished record, and
 * expectValid compares the whole record with the parameter table. The broad tests cover every
 * genre and role with a few seeds, while the pinned tests compare single values and parameter
 * counts. Pinned values depend on the order of random draws, so moving, adding or removing a draw
 * in the generator can change many of them at once.
 */
#include "generator/Generator.h"

#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

namespace
{
// The pointer refers into the preset's own list, so the preset must outlive it and stay
// unmodified. An absent id gives nullptr, which number and text turn into values that fail a
// comparison.
const tx::ParamValue* find(const tx::GeneratedPreset& preset, const std::string& id)
{
    for (const auto& [key, value] : preset.params)
        if (key == id)
            return &value;
    return nullptr;
}

// An absent id and a text value both give -12345, which none of the pinned numbers uses. A
// comparison then fails with a visible number and no null pointer is read.
double number(const tx::GeneratedPreset& preset, const std::string& id)
{
    const auto* v = find(preset, id);
    return v != nullptr && !v->isText ? v->number : -12345.0;
}

// A numeric value also reads as "<absent>", so a parameter that changes its kind fails the text
// comparison.
std::string text(const tx::GeneratedPreset& preset, const std::string& id)
{
    const auto* v = find(preset, id);
    return v != nullptr && v->isText ? v->text : "<absent>";
}

// Every id a real parameter, every value legal for it; ids unique and sorted byte-wise.
void expectValid(const tx::GeneratedPreset& preset, const std::string& where)
{
    // The ASSERT macros below leave this helper but not the test that called it. A caller that
    // wants to stop at the first bad record must check HasFatalFailure itself.
    const auto& specs = paramSpecs();
    std::string previous;
    int routes = 0;
    for (const auto& [id, value] : preset.params)
    {
        // Strictly less covers sorting and uniqueness together, because a repeated id would equal
        // the previous one.
        ASSERT_TRUE(previous.empty() || previous < id) << where << ": " << previous << " then " << id;
        previous = id;
        // The index is negative for an id the table does not know, so it must be checked before it
        // is used to read specs.
        const int index = paramIndex(id);
        ASSERT_GE(index, 0) << where << ": unknown id " << id;
        const ParamSpec& spec = specs[static_cast<std::size_t>(index)];
        if (spec.kind == ParamKind::Choice)
        {
            ASSERT_TRUE(value.isText) << where << ": " << id << " needs a choice id";
            bool known = false;
            for (const auto& choice : spec.choices)
                known = known || choice.id == value.text;
            ASSERT_TRUE(known) << where << ": " << id << " = " << value.text;
        }
        else
        {
            ASSERT_FALSE(value.isText) << where << ": " << id << " = " << value.text;
            ASSERT_GE(value.number, spec.min) << where << ": " << id;
            ASSERT_LE(value.number, spec.max) << where << ": " << id;
            if (spec.kind != ParamKind::Float)
            {
                // The cast to long drops any fraction, so 3.0 passes while 3.5 becomes 3 and
                // fails.
                ASSERT_EQ(value.number, static_cast<double>(static_cast<long>(value.number))) << where << ": " << id;
            }
        }
        // Counts modulation routes by ids such as mod7_src. The length test comes first because
        // id.size() - 4 would wrap around for a shorter id and make compare throw.
        if (id.size() > 4 && id.compare(id.size() - 4, 4, "_src") == 0 && id.compare(0, 3, "mod") == 0)
            ++routes;
    }
    // Each route has one source id, so this holds a preset to 32 routes.
    EXPECT_LE(routes, 32) << where;
    EXPECT_EQ(preset.macroNames.size(), 4u);
    // The name must contain a space, as in "Mellow Rumble", so a record with an empty or one-word
    // name fails.
    EXPECT_EQ(preset.name.find(' ') != std::string::npos, true) << where;
}
} // namespace

TEST(Generator, RolesAndGenresAreListedInMenuOrder)
{
    const auto& roles = generatorRoles();
    ASSERT_EQ(roles.size(), 11u);
    EXPECT_EQ(roles.front(), "Any");
    EXPECT_EQ(roles.back(), "FX");
    const auto& genres = genreNames();
    ASSERT_EQ(genres.size(), 79u);
    EXPECT_EQ(genres[0], "House");
    EXPECT_EQ(genres[29], "Acid");
    EXPECT_EQ(genres[78], "Hyperpop Club");
    // A set drops duplicates, so it reaches 79 entries when all the genre names differ.
    EXPECT_EQ(std::set<std::string>(genres.begin(), genres.end()).size(), 79u);
}

TEST(Generator, SameArgumentsGiveTheSameRecord)
{
    for (const char* genre : { "House", "Dubstep", "Hyperpop Club" })
    {
        // Seeds 0 and 0xffffffff are the two ends of the 32-bit range.
        for (std::uint32_t seed : { 0u, 1u, 123456789u, 0xffffffffu })
        {
            const auto a = generatePresetRecord(genre, "Any", seed);
            const auto b = generatePresetRecord(genre, "Any", seed);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.genre, b.genre);
            EXPECT_EQ(a.category, b.category);
            EXPECT_EQ(a.macroNames, b.macroNames);
            // This compares ids and values in order and without tolerance, so two calls must agree
            // to the last bit.
            EXPECT_EQ(a.params, b.params);
        }
    }
}

TEST(Generator, DifferentSeedsGiveDifferentNames)
{
    std::set<std::string> names;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        names.insert(generatePresetRecord("Techno", "Bass", seed).name);
    // Names may repeat by chance, so 15 different ones out of 20 are enough. That alone would
    // still allow seeds 1 and 2 to share a name, which the next check rules out.
    EXPECT_GE(names.size(), 15u);
    EXPECT_NE(generatePresetRecord("Techno", "Bass", 1).name, generatePresetRecord("Techno", "Bass", 2).name);
}

TEST(Generator, EveryGenreAndRoleGivesAValidRecord)
{
    const auto& roles = generatorRoles();
    std::set<std::string> categories;
    for (const auto& genre : genreNames())
    {
        for (const auto& role : roles)
        {
            // With 79 genres, 11 roles and 4 seeds the loops build 3476 records.
            for (std::uint32_t seed : { 1u, 2u, 977u, 0xfffffffeu })
            {
                const auto preset = generatePresetRecord(genre, role, seed);
                const std::string where = genre + " / " + role + " / " + std::to_string(seed);
                expectValid(preset, where);
                // Ends the test at the first invalid record, so one fault does not repeat through
                // thousands of combinations.
                if (HasFatalFailure())
                    return;
                EXPECT_EQ(preset.genre, genre) << where;
                // "Any" lets the generator choose the category, so there is no fixed name to
                // compare with.
                if (role != "Any")
                {
                    EXPECT_EQ(preset.category, role) << where;
                }
                categories.insert(preset.category);
            }
        }
    }
    // The ten named roles each add their own name, so a total of exactly 10 also shows that "Any"
    // brought in no further category.
    EXPECT_EQ(categories.size(), 10u);
}

TEST(Generator, UnknownGenreOrRoleFallsBack)
{
    // The lower-case "house" is here because lookup is case-sensitive: it counts as unknown, just
    // like the empty name.
    for (const char* genre : { "", "house", "Nope" })
    {
        const auto preset = generatePresetRecord(genre, "Any", 3);
        const auto house = generatePresetRecord("House", "Any", 3);
        EXPECT_EQ(preset.genre, "House");
        // An unknown genre must use the same random draws as "House", otherwise the name and
        // parameters would drift apart for the same seed.
        EXPECT_EQ(preset.name, house.name);
        EXPECT_EQ(preset.params, house.params);
    }
    for (const char* role : { "bass", "Everything", "" })
    {
        const auto preset = generatePresetRecord("Trance", role, 8);
        // The role text itself must not influence the result. All three unknown roles end in the
        // same category for this genre and seed.
        EXPECT_EQ(preset.category, "Pluck") << role;
        EXPECT_EQ(preset.genre, "Trance");
        expectValid(preset, role);
    }
}

// Records derived from the formulas, so a change of draw order is caught.
TEST(Generator, PinnedRecords)
{
    {
        // Acid, Any: index(12) of 3499211612 is 9, which falls on "arp".
        const auto p = generatePresetRecord("Acid", "Any", 5489);
        EXPECT_EQ(p.name, "Sunrise Ladder");
        // The index fits scaling the output to the range: 3499211612 / 2^32 is about 0.8147, and
        // times 12 that is 9.78, cut to 9.
        EXPECT_EQ(p.category, "Arp");
        EXPECT_EQ(p.macroNames, (std::array<std::string, 4>{ "Snap", "Morph", "Body", "Space" }));
        EXPECT_EQ(text(p, "arp_mode"), "order");
        EXPECT_EQ(text(p, "arp_div"), "1_16t");
        EXPECT_EQ(number(p, "arp_octaves"), 3);
        EXPECT_DOUBLE_EQ(number(p, "flt_cutoff"), 650.4967833383533);
        // The factor has the form space + 0.5, here with space 0.35, so the mix 0.2 becomes 0.17.
        // The delay below uses space + 0.6, which turns 0.28 into 0.266.
        EXPECT_DOUBLE_EQ(number(p, "rev_mix"), 0.2 * (0.35 + 0.5));
        EXPECT_DOUBLE_EQ(number(p, "dly_mix"), 0.28 * (0.35 + 0.6));
        EXPECT_EQ(text(p, "mod7_dst"), "dly_mix");
        // The count catches a parameter that is added or lost even when none of the values above
        // changes.
        EXPECT_EQ(p.params.size(), 72u);
    }
    {
        const auto p = generatePresetRecord("House", "Bass", 1);
        EXPECT_EQ(p.name, "Mellow Rumble");
        EXPECT_EQ(p.category, "Bass");
        EXPECT_EQ(number(p, "osc_a_oct"), -1);
        EXPECT_EQ(number(p, "osc_a_pos"), 1);
        EXPECT_DOUBLE_EQ(number(p, "flt_cutoff"), 272.02797812094764);
        EXPECT_DOUBLE_EQ(number(p, "env1_decay"), 0.41609734685606214);
        // The amount equals its four-decimal literal, so plain equality works. The long decimals
        // above go through EXPECT_DOUBLE_EQ, which allows a difference of 4 units in the last
        // place.
        EXPECT_EQ(number(p, "mod1_amt"), 0.2794);
        EXPECT_EQ(p.params.size(), 67u);
    }
    {
        const auto p = generatePresetRecord("Trance", "Lead", 42);
        EXPECT_EQ(p.name, "Skyline Hook");
        EXPECT_EQ(number(p, "osc_a_unison"), 12);
        EXPECT_EQ(number(p, "osc_b_unison"), 6);
        EXPECT_DOUBLE_EQ(number(p, "osc_a_pos"), 0.9753571558739691);
        EXPECT_EQ(text(p, "dist_mode"), "crush");   // added by the genre's grit
        EXPECT_DOUBLE_EQ(number(p, "dist_mix"), 0.7879639388114598);
        EXPECT_DOUBLE_EQ(number(p, "fla_rate"), 0.05807184999603329);
        EXPECT_EQ(p.params.size(), 92u);
    }
    {
        const auto p = generatePresetRecord("Techno", "FX", 2024);
        EXPECT_EQ(p.name, "Iron Zap");
        // There are four macro slots in every record, and an unused one holds an empty name, so
        // "Space" stays in the last place.
        EXPECT_EQ(p.macroNames, (std::array<std::string, 4>{ "Tone", "", "", "Space" }));
        EXPECT_EQ(number(p, "flt_cutoff"), 16000);   // the drop recipe
        EXPECT_EQ(number(p, "mod1_amt"), 0.3376);
        EXPECT_EQ(text(p, "noise_type"), "pink");
        EXPECT_DOUBLE_EQ(number(p, "noise_level"), 0.16935816072139098);
        EXPECT_DOUBLE_EQ(number(p, "rev_mix"), 0.405);
        EXPECT_EQ(p.params.size(), 62u);
    }
    {
        const auto p = generatePresetRecord("Neurofunk", "Any", 19);
        EXPECT_EQ(p.name, "Rivet Bassline");
        EXPECT_EQ(text(p, "flt_type"), "svf_bp");
        EXPECT_EQ(text(p, "lfo1_div"), "1_2");
        EXPECT_EQ(text(p, "lfo2_div"), "1_4");
        EXPECT_EQ(text(p, "frc_grid"), "1_16");
        EXPECT_DOUBLE_EQ(number(p, "frc_chance"), 0.3008110263172805);
        EXPECT_EQ(text(p, "osc_a_warp1"), "bend_plus");
        // The mod8 source, destination and amount form one route, in which lfo1 moves the amount
        // of the warp checked above.
        EXPECT_EQ(text(p, "mod8_src"), "lfo1");
        EXPECT_EQ(text(p, "mod8_dst"), "osc_a_warp1_amt");
        EXPECT_EQ(number(p, "mod8_amt"), 0.188);
        EXPECT_EQ(p.params.size(), 95u);
    }
}

// One pinned record for each of the other categories; each value is a draw of its builder
// or of the flavour pass, so swapping two draws of equal range is caught too.
TEST(Generator, PinnedRecordsOfTheOtherCategories)
{
    // One expected parameter. When text is null the number is compared, otherwise the text is
    // compared and the number is just a placeholder, as in { "osc_b_table", 0, "basic" }.
    struct Value
    {
        const char* id;
        double number;
        const char* text;
    };
    // The role serves both as the argument and as the expected category, so it must be a named
    // role and not "Any".
    struct Case
    {
        const char* genre;
        const char* role;
        std::uint32_t seed;
        const char* name;
        std::size_t size;
        std::vector<Value> values;
    };
    const Case cases[] = {
        { "Deep House", "Keys", 5, "Soul Ivory", 81,
          { { "env1_sustain", 0.36121969104664264, nullptr }, { "osc_b_level", 0.16201574626597537, nullptr },
            { "osc_a_pos", 0.37558327133514013, nullptr }, { "env1_decay", 1.4837756663028205, nullptr } } },
        { "Dubstep", "Pad", 7, "Feral Atmosphere", 90,
          { { "osc_a_unison", 8, nullptr }, { "lfo2_rate", 0.12852665709808514, nullptr },
            { "env2_attack", 0.7362533362940178, nullptr }, { "osc_b_table", 0, "harmonic_sweep" } } },
        { "Tropical House", "Pluck", 31, "Lagoon Drop", 79,
          { { "env1_release", 0.3874316703548416, nullptr }, { "osc_b_table", 0, "basic" },
            { "osc_a_table", 0, "vowels" }, { "flt_cutoff", 1093.8383996813016, nullptr } } },
        { "Dub Techno", "Stab", 12, "Ash Punch", 76,
          { { "osc_b_oct", 0, nullptr }, { "env1_release", 0.3960198766036166, nullptr },
            { "osc_a_table", 0, "basic" }, { "flt_cutoff", 532.0763633267309, nullptr } } },
        { "Future Bass", "Chord", 4, "Summit Harmony", 99,
          { { "osc_a_unison", 6, nullptr }, { "mod6_dst", 0, "osc_a_level" }, { "mod6_amt", 0.4642, nullptr },
            { "mod7_amt", 0.3713, nullptr }, { "osc_a_table", 0, "pulse" } } },
        { "Afro House", "Bell", 12, "Ritual Glass", 81,
          { { "osc_b_semi", 12, nullptr }, { "osc_b_oct", 1, nullptr }, { "env1_release", 0.3014251953697982, nullptr },
            { "res_octave", 0, "up" }, { "res_mix", 0.486056283930296, nullptr } } },
    };
    for (const auto& c : cases)
    {
        const auto p = generatePresetRecord(c.genre, c.role, c.seed);
        EXPECT_EQ(p.name, c.name) << c.genre;
        EXPECT_EQ(p.category, c.role) << c.genre;
        EXPECT_EQ(p.params.size(), c.size) << c.genre;
        // Each row lists just a few values, and the name and the parameter count guard the rest of
        // the record.
        for (const auto& v : c.values)
        {
            // The pointer decides the kind of comparison, so a choice parameter needs its text in
            // the table. With a null text it would be read as a number, give -12345 and fail.
            if (v.text != nullptr)
            {
                EXPECT_EQ(text(p, v.id), v.text) << c.genre << " " << v.id;
            }
            else
            {
                EXPECT_DOUBLE_EQ(number(p, v.id), v.number) << c.genre << " " << v.id;
            }
        }
    }
}
