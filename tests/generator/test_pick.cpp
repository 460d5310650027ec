/*
 * Checks how a sound type is chosen for a genre and a role. recipeCandidates turns a recipe of
 * type:weight entries into a list, narrowed by role or replaced by the role's own types.
 * candidateAt maps a number onto that list by cumulative weight, and pickSoundType does the same
 * choice from a random source. A pick must cost exactly one draw, since whatever is drawn next
 * from the same Rand depends on it.
 */
#include "generator/detail/Pick.h"
#include "generator/detail/Profiles.h"
#include "generator/detail/SoundTypes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tx::gen;

namespace
{
std::vector<std::string> typesOf(const std::vector<Candidate>& candidates)
{
    std::vector<std::string> types;
    for (const auto& c : candidates)
        types.push_back(c.type);
    return types;
}
} // namespace

TEST(GeneratorPick, AnyKeepsTheWholeRecipeWithItsWeights)
{
    const auto candidates = recipeCandidates(profileFor("Acid").second.recipe, "Any");
    ASSERT_EQ(typesOf(candidates), (std::vector<std::string>{ "acid", "sub", "arp", "fx" }));

    struct Case
    {
        std::uint64_t r;
        const char* type;
    };
    // The weights 8, 1, 2 and 1 add up to 12: acid owns 0 to 7, sub 8, arp 9 and 10, fx 11. The
    // number 12 is past the end and gives an empty name.
    const Case cases[] = { { 0, "acid" }, { 7, "acid" }, { 8, "sub" }, { 9, "arp" }, { 10, "arp" }, { 11, "fx" } };
    for (const auto& c : cases)
        EXPECT_EQ(candidateAt(candidates, c.r), c.type) << "r = " << c.r;
    EXPECT_EQ(candidateAt(candidates, 12), "");
}

TEST(GeneratorPick, RoleFiltersTheRecipeOrFallsBackToTheRolesTypes)
{
    struct Case
    {
        const char* genre;
        const char* role;
        std::vector<std::string> types;
    };
    // A role present in the recipe keeps its recipe entries in order. One that is absent gets the
    // types of that role, sorted by name as the Lead row shows.
    const Case cases[] = {
        { "Acid", "Bass", { "acid", "sub" } },
        { "Acid", "Pad", { "pad" } },                 // no pad in the recipe
        { "Dubstep", "Arp", { "arp" } },
        { "Acid", "Lead", { "brass", "hoover", "monolead", "screech", "supersaw", "vocal" } },
        { "House", "bass", { "pluck" } },             // roles compare case-sensitively
        { "House", "Nothing", { "pluck" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typesOf(recipeCandidates(profileFor(c.genre).second.recipe, c.role)), c.types)
            << c.genre << " / " << c.role;
}

TEST(GeneratorPick, ThePickIsOneDrawEvenWithOneCandidate)
{
    Rand rand(5489);
    Rand reference(5489);
    // The result is certain here, yet the draw still has to happen, or later values would shift
    // against the reference.
    EXPECT_EQ(pickSoundType({ { "pad", 1 } }, rand), "pad");
    reference.next();
    EXPECT_EQ(rand.next(), reference.next());
}

TEST(GeneratorPick, MalformedRecipesFallBackToTheFirstKnownType)
{
    struct Case
    {
        const char* recipe;
        const char* role;
        const char* type;
    };
    // With "bogus:5 sub:1" five numbers in six fall on the unknown name, and those picks must turn
    // into sub as well.
    const Case cases[] = {
        { "acid:0 sub:0", "Any", "acid" },              // weights sum to zero
        { "acid:0 sub:0", "Bass", "acid" },
        { "bogus:5 sub:1", "Any", "sub" },              // the pick may land on an unknown type
        { "bogus:5", "Any", "pluck" },                  // nothing known at all
        { "sub", "Any", "sub" },                        // no colon: weight 0
        { "sub:x fx:-4", "Any", "sub" },                // non-numeric and negative weights
        { "", "Any", "pluck" },
        { "sub:99999999999999999999 pad:1", "Any", "sub" },   // saturated, no overflow
    };
    for (const auto& c : cases)
    {
        // Several seeds are tried because a single one could land on the expected type by chance.
        for (std::uint32_t seed = 1; seed <= 20; ++seed)
        {
            Rand rand(seed);
            Rand reference(seed);
            const auto candidates = recipeCandidates(c.recipe, c.role);
            const std::string picked = pickSoundType(candidates, rand);
            EXPECT_EQ(picked, c.type) << c.recipe << " seed " << seed;
            reference.next();
            EXPECT_EQ(rand.next(), reference.next()) << "the pick is exactly one draw: " << c.recipe;
        }
    }
}

TEST(GeneratorPick, WeightsDecideHowOftenATypeIsPicked)
{
    // "acid:8 sub:1 arp:2 fx:1": over many seeds acid is picked about 8 times in 12.
    const auto candidates = recipeCandidates(profileFor("Acid").second.recipe, "Any");
    int acid = 0;
    std::set<std::string> seen;
    constexpr int kRuns = 1200;
    for (std::uint32_t seed = 0; seed < kRuns; ++seed)
    {
        Rand rand(seed);
        const std::string t = pickSoundType(candidates, rand);
        seen.insert(t);
        acid += t == "acid";
    }
    EXPECT_EQ(seen, (std::set<std::string>{ "acid", "sub", "arp", "fx" }));
    // The seeds are fixed, so the share is repeatable. The tolerance accepts about 740 to 860 acid
    // picks out of 1200.
    EXPECT_NEAR(acid / double(kRuns), 8.0 / 12.0, 0.05);
}
