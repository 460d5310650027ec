/*
 * Checks Generate on a whole processor: one call replaces the state with a new levelled preset,
 * and one undo brings the earlier state back. The comparison is made on the full text from
 * saveStateJson, so whatever the saved state holds is covered at once.
 */
#include "ProcessorFixture.h"

#include "generator/Generator.h"

#include <gtest/gtest.h>

using GenerateOnProcessor = ProcessorFixture;

TEST_F(GenerateOnProcessor, LoadsTheLevelledPresetAsOneUndoStep)
{
    // A sound of its own first, with an effect order that Generate resets.
    processor->undoManager.beginNewTransaction("Setup");
    ASSERT_TRUE(processor->loadStateJson(
        R"({"format":"tonnix-preset","name":"Before","genre":"House","category":"Keys","params":{"master":-9.5,"osc_a_level":0.3},"extra":{"fxOrder":["reverb","delay"]}})"));
    // Closes the setup transaction; without it Generate could join it, and one undo would go back
    // past the state saved in before.
    processor->undoManager.beginNewTransaction();
    const auto before = processor->saveStateJson();
    const int indexBefore = processor->getCurrentPresetIndex();

    const auto name = processor->generatePreset("Techno", "Pad");
    EXPECT_TRUE(name.isNotEmpty());
    const auto info = processor->getPresetInfo();
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.genre, "Techno");
    EXPECT_EQ(info.category, "Pad");
    // A generated sound has no place in the preset list, hence -1.
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Generate");

    const float master = processor->rawValues[0]->load();
    EXPECT_GE(master, -24.0f);
    EXPECT_LE(master, 6.0f);
    int order[12] = {};
    processor->getFxOrder(order);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(order[i], i);   // no "extra": the order is reset
    EXPECT_NE(processor->saveStateJson(), before);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->saveStateJson(), before);
    EXPECT_EQ(processor->getCurrentPresetIndex(), indexBefore);
}

TEST_F(GenerateOnProcessor, UnknownGenreFallsBackToHouse)
{
    processor->generatePreset("No Such Genre", "Bass");
    EXPECT_EQ(processor->getPresetInfo().genre, "House");
    EXPECT_EQ(processor->getPresetInfo().category, "Bass");
}
