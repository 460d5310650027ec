/*
 * Checks how the processor's modulation slots are read back as routes to one destination
 * parameter, with their summed amount and count, and how source numbers become short and long
 * names. A table case first clears every slot, then writes its own slots as parameter values and
 * compares modRoutesFor and sumModulationFor with the expected routes. The clearing must come
 * first, because all cases share one processor and a leftover slot would add a route.
 */
#include "UiFixture.h"

#include "params/Limits.h"
#include "ui/Modulation.h"

#include <vector>

namespace
{
struct SlotState
{
    // Zero-based; writeSlot adds 1 for the parameter ids, so slot 4 goes to mod5_src, mod5_dst and
    // mod5_amt.
    int slot;
    int source;
    const char* destination;   // parameter id, or nullptr for "none"
    float amount;
};

struct MatrixCase
{
    const char* name;
    std::vector<SlotState> slots;
    std::vector<ui::ModRoute> expected;   // routes to sub_level, in slot order
};

class ModulationTable : public UiFixture
{
protected:
    void writeSlot(const SlotState& s)
    {
        const std::string n = std::to_string(s.slot + 1);
        // The parameter holds a position in the destination list, not a parameter index, and 0
        // stands for no destination.
        const int position = s.destination == nullptr ? 0 : ui::modDestinationPosition(paramIndex(s.destination));
        setValue(("mod" + n + "_src").c_str(), float(s.source));
        setValue(("mod" + n + "_dst").c_str(), float(position));
        setValue(("mod" + n + "_amt").c_str(), s.amount);
    }
};

TEST_F(ModulationTable, RoutesAndSumFollowTheMatrix)
{
    const int target = paramIndex("sub_level");
    const std::vector<MatrixCase> cases = {
        { "no route", {}, {} },
        { "one route", { { 4, 5, "sub_level", 0.25f } }, { { 4, 5, 0.25f } } },
        { "one source twice", { { 0, 6, "sub_level", 0.5f }, { 9, 6, "sub_level", -0.25f } },
          { { 0, 6, 0.5f }, { 9, 6, -0.25f } } },
        { "bipolar sources and ends of the amount range",
          { { 1, 13, "sub_level", -1.0f }, { 2, 15, "sub_level", 1.0f }, { 31, 21, "sub_level", 1.0f } },
          { { 1, 13, -1.0f }, { 2, 15, 1.0f }, { 31, 21, 1.0f } } },
        { "route to another parameter and a slot without source ignored",
          { { 0, 5, "flt_cutoff", 0.5f }, { 1, 0, "sub_level", 0.7f }, { 2, 17, "sub_level", 0.1f } },
          { { 2, 17, 0.1f } } },
    };

    for (const MatrixCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int slot = 0; slot < tx::kNumModSlots; ++slot)
            writeSlot({ slot, 0, nullptr, 0.0f });
        for (const SlotState& s : c.slots)
            writeSlot(s);

        const auto routes = ui::modRoutesFor(processor->parameters, target);
        // Ends the test on a size mismatch, since the loop below indexes expected with the
        // positions of routes.
        ASSERT_EQ(routes.size(), c.expected.size());
        float expectedSum = 0.0f;
        for (size_t i = 0; i < routes.size(); ++i)
        {
            EXPECT_EQ(routes[i].slot, c.expected[i].slot);
            EXPECT_EQ(routes[i].source, c.expected[i].source);
            EXPECT_NEAR(routes[i].amount, c.expected[i].amount, 1e-6f);
            // Amounts add up with their sign, even from one source: 0.5 and -0.25 from source 6
            // give 0.25.
            expectedSum += c.expected[i].amount;
        }
        // Starts at a value no count can have, so the check fails if the call leaves it unwritten.
        int count = -1;
        EXPECT_NEAR(ui::sumModulationFor(processor->parameters, target, count), expectedSum, 1e-5f);
        EXPECT_EQ(count, int(c.expected.size()));
    }
}

TEST_F(ModulationTable, ParameterOutsideTheDestinationListHasNoModulation)
{
    // Envelope times cannot be modulated, even if a slot's destination index matched.
    const int envAttack = paramIndex("env1_attack");
    ASSERT_EQ(ui::modDestinationPosition(envAttack), -1);
    writeSlot({ 0, 5, "sub_level", 0.5f });
    int count = -1;
    EXPECT_EQ(ui::sumModulationFor(processor->parameters, envAttack, count), 0.0f);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ui::modRoutesFor(processor->parameters, envAttack).empty());
}

TEST(SourceNames, ShortAndLongNamesCoverEverySourceAndClampTheRest)
{
    const std::vector<std::pair<int, const char*>> shortNames = {
        { 0, "?" },   { 1, "E1" },  { 4, "E4" },  { 5, "L1" },  { 12, "L8" }, { 13, "VEL" }, { 14, "KEY" },
        { 15, "MW" }, { 16, "AT" }, { 17, "M1" }, { 20, "M4" }, { 21, "RND" }, { 22, "?" },  { -3, "?" },
    };
    for (const auto& [source, name] : shortNames)
        EXPECT_EQ(ui::sourceShortName(source), juce::String(name)) << source;

    // Long names take the nearest end where short names give "?": -5 reads as source 0 and 40 as
    // source 21.
    EXPECT_EQ(ui::sourceName(-5), "None");
    EXPECT_EQ(ui::sourceName(5), "LFO 1");
    EXPECT_EQ(ui::sourceName(15), "Mod Wheel");
    EXPECT_EQ(ui::sourceName(40), "Note Random");
}
} // namespace
