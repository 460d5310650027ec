/*
 * Checks PresetLibrary against a temporary folder: a list obtained from snapshot() must keep its
 * contents while the library moves on, and files saved by saveUserPreset must stay under the root
 * it was given.
 */
#include "TempFolder.h"

#include "processor/presets/PresetLibrary.h"

#include <gtest/gtest.h>

namespace
{
const char* const kDocument = R"({"format": "tonnix-preset", "name": "x", "genre": "y", "category": "Pad"})";

class LibrarySnapshot : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.createDirectory().wasOk()); }
    void TearDown() override { sandbox.deleteRecursively(); }

    // Must be declared before root, whose initializer reads it. Presets sits one level down, so a
    // file written beside it still lands in the sandbox and is deleted with it.
    juce::File sandbox = uniqueTempFolder("morvane-snapshot-");
    juce::File root = sandbox.getChildFile("Presets");
};
} // namespace

TEST_F(LibrarySnapshot, EachRescanPublishesANewListAndLeavesTheOldOneAsItWas)
{
    PresetLibrary library(root);
    library.rescan();
    const auto before = library.snapshot();
    ASSERT_EQ(before->size(), library.presets.size());

    ASSERT_TRUE(library.saveUserPreset(kDocument, "AAA First", "Saved").isNotEmpty());
    const auto after = library.snapshot();
    EXPECT_NE(after, before);
    EXPECT_EQ(before->size() + 1, after->size());
    ASSERT_EQ(after->size(), library.presets.size());
    for (size_t i = 0; i < after->size(); ++i)
        EXPECT_EQ((*after)[i].json, library.presets[i].json);   // positions are library indices

    // Direct edits show only once published.
    library.presets.pop_back();
    EXPECT_EQ(library.snapshot(), after);
    library.publishSnapshot();
    EXPECT_EQ(library.snapshot()->size(), library.presets.size());
}

TEST_F(LibrarySnapshot, NamesAndGenresBeginningWithATildeAreSavedInsideTheFolder)
{
    PresetLibrary library(root);
    // On POSIX systems JUCE takes a path beginning with a tilde as absolute, so a raw name could
    // lead out of root.
    for (const auto& [genre, name] : {std::pair<const char*, const char*>{"~Tilde", "~Wobble~"},
                                      {"~", "~/home"}, {"User", "~root"}})
    {
        const juce::File file(library.saveUserPreset(kDocument, genre, name));
        ASSERT_TRUE(file.existsAsFile()) << genre << " / " << name;
        EXPECT_EQ(file.getParentDirectory().getParentDirectory(), root);
    }
    // Only Presets itself may be here; a file saved one level too high would raise the count.
    EXPECT_EQ(sandbox.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
}
