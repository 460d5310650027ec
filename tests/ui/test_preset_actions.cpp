// The main view's preset actions: stepping from the bar, the browser's opening and closing,
// the "Save Preset" dialog and Generate.
#include "PresetTestLibrary.h"

#include "generator/Generator.h"
#include "ui/pages/MainView.h"

namespace
{
// Each entry is genre, category, name. Three names in three genres contain "bass"; Steel Lead and
// Warm Pad drop out of a search for it.
const std::vector<PresetLibraryFixture::Preset> smallLibrary = {
    {"Techno", "Bass", "Acid Bass"}, {"Techno", "Lead", "Steel Lead"}, {"House", "Bass", "Deep Bass"},
    {"House", "Pad", "Warm Pad"},    {"Ambient", "Pad", "Bass Cloud"},
};

// Copies the atomic values in parameter order, so two sounds can be compared element by element
// later.
std::vector<float> parameterValues(TonnixProcessor& processor)
{
    std::vector<float> values;
    for (auto* value : processor.rawValues)
        values.push_back(value->load());
    return values;
}
} // namespace

// Drives the preset actions of a main view on the fixture's processor or on a sandboxed one. A
// test that needs a library fills it before calling build, so the view starts from that list.
class PresetActions : public PresetLibraryFixture
{
protected:
    void build(TonnixProcessor& p)
    {
        view = std::make_unique<ui::MainView>(p);
        view->showWarning = [this](const juce::String& title, const juce::String& message) {
            warnings.push_back(title + ": " + message);
        };
    }

    void TearDown() override
    {
        // The view goes first: it works on the processor, and its warning callback writes to a
        // member of this fixture.
        view.reset();
        PresetLibraryFixture::TearDown();
    }

    // The dialog's answer: what the user typed and the button pressed.
    void saveThroughDialog(const juce::String& name, const juce::String& genre, const juce::String& category,
                           int result = 1)
    {
        view->savePresetFromDialog(result, {name, genre, category});
    }

    // A sound that is no library entry, like a generated one.
    void loadLoose()
    {
        // The index -1 says that the sound belongs to no library entry. A failing ASSERT leaves
        // only this helper, not the calling test.
        ASSERT_TRUE(processor->loadSoundAsUndoStep(R"({"format":"tonnix-preset","name":"Loose"})", "Loose", -1));
    }

    // Lists files at every depth by their path relative to root, so a stray file in a subfolder
    // changes the result too.
    static juce::StringArray userFiles(const juce::File& root)
    {
        juce::StringArray paths;
        for (const auto& f : root.findChildFiles(juce::File::findFiles, true, "*"))
            paths.add(f.getRelativePathFrom(root));
        return paths;
    }

    std::unique_ptr<TonnixProcessor> sandboxed;   // torn down after the view
    std::unique_ptr<ui::MainView> view;
    std::vector<juce::String> warnings;
};

TEST_F(PresetActions, StepsThroughTheBrowsersListFromTheBarWrappingAtBothEnds)
{
    useOnly(smallLibrary);
    build(*processor);
    // The browser stays hidden: stepping follows its list all the same.
    view->browser.searchBox.setText("bass");
    view->browser.applyFilter();
    ASSERT_EQ(view->browser.shown.size(), 3u);   // Bass Cloud, Deep Bass, Acid Bass

    struct Case
    {
        const char* fromGenre;   // null: a sound outside the library
        const char* fromName;
        int step;
        const char* expected;
    };
    // With the list Bass Cloud, Deep Bass, Acid Bass, a step past either end wraps to the other. A
    // sound outside the list has no row to start from: forward gives the first entry and back the
    // last, whether it is loose or, like Warm Pad, only hidden by the search.
    const std::vector<Case> cases = {
        {"House", "Deep Bass", +1, "Acid Bass"},    {"House", "Deep Bass", -1, "Bass Cloud"},
        {"Techno", "Acid Bass", +1, "Bass Cloud"},  {"Ambient", "Bass Cloud", -1, "Acid Bass"},
        {nullptr, nullptr, +1, "Bass Cloud"},       {nullptr, nullptr, -1, "Acid Bass"},
        {"House", "Warm Pad", +1, "Bass Cloud"},    {"House", "Warm Pad", -1, "Acid Bass"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.fromName != nullptr ? c.fromName : "outside") + " step " + juce::String(c.step));
        if (c.fromGenre == nullptr)
            loadLoose();
        else
            ASSERT_TRUE(processor->loadPresetAtIndex(indexOf(c.fromGenre, c.fromName)));
        clickCentre(c.step > 0 ? view->presetBar.nextButton : view->presetBar.prevButton);
        EXPECT_EQ(processor->getPresetInfo().name, c.expected);
        // The current index counts in the whole library, not in the filtered list, hence the
        // lookup by genre and name.
        EXPECT_EQ(processor->getCurrentPresetIndex(), processor->presetLibrary.indexOf(
                                                          processor->getPresetInfo().genre, c.expected));
    }

    // An empty list steps nowhere and opens no undo step.
    view->browser.searchBox.setText("no such sound");
    view->browser.applyFilter();
    ASSERT_TRUE(view->browser.shown.empty());
    // The loads above may have left undo steps, which would hide whether the two clicks add one.
    processor->undoManager.clearUndoHistory();
    clickCentre(view->presetBar.nextButton);
    clickCentre(view->presetBar.prevButton);
    EXPECT_EQ(processor->getPresetInfo().name, "Acid Bass");
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(PresetActions, BrowserOpensFromTheNameAndClosesByEscapeOrDoubleClickStoppingTheAudition)
{
    useOnly(smallLibrary);
    build(*processor);
    ASSERT_FALSE(view->browser.isVisible());
    view->presetBar.mouseUp(mouseEventAt(view->presetBar, {100.0f, 25.0f}));
    ASSERT_TRUE(view->browser.isVisible());

    processor->startPreview("Bass");
    // Makes sure something is pending, as the zero checked after closing would otherwise prove
    // nothing.
    ASSERT_GT(processor->previewPendingCount, 0);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    // Offers the key to the search box and then to each parent until one takes it, the way a key
    // press travels up from the focused component.
    bool handled = view->browser.searchBox.keyPressed(escape);
    for (auto* c = view->browser.searchBox.getParentComponent(); !handled && c != nullptr; c = c->getParentComponent())
        handled = c->keyPressed(escape);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(view->browser.isVisible());
    EXPECT_EQ(processor->previewPendingCount, 0);

    // A second click on the name toggles it shut again.
    view->presetBar.mouseUp(mouseEventAt(view->presetBar, {100.0f, 25.0f}));
    view->presetBar.mouseUp(mouseEventAt(view->presetBar, {100.0f, 25.0f}));
    EXPECT_FALSE(view->browser.isVisible());
}

TEST_F(PresetActions, SavedPresetIsListedAndLoadsBackTheSameSound)
{
    useOnly(smallLibrary);
    build(*processor);
    // Moves a spread of parameters to 0.37 of their normalised range, so the saved sound is not
    // just the starting one.
    for (const int index : {0, 9, 26, 71, 105, 170})
    {
        auto* parameter = processor->paramObjects[size_t(index)];
        parameter->setValueNotifyingHost(0.37f);
    }
    const auto sound = parameterValues(*processor);

    // The spaces around name and genre are trimmed: the lookup below finds "My Sound" in "Techno".
    saveThroughDialog("  My Sound ", "  Techno ", "Lead");
    EXPECT_TRUE(warnings.empty());
    const int saved = indexOf("Techno", "My Sound");
    ASSERT_GE(saved, 0);
    EXPECT_EQ(processor->getCurrentPresetIndex(), saved);
    EXPECT_EQ(processor->getPresetInfo().category, "Lead");
    EXPECT_TRUE(juce::File(processor->presetLibrary.presets[size_t(saved)].file)
                    .isAChildOf(folder.getChildFile("Techno")));

    // The browser lists it at once, and loading it gives the saved sound back.
    const auto& shown = view->browser.shown;
    // The browser's list holds library indices, so the position of saved in it is the row to load.
    const auto row = std::find(shown.begin(), shown.end(), saved);
    ASSERT_NE(row, shown.end());
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf("House", "Warm Pad")));
    // Without this the comparison below could pass with no loading at all.
    ASSERT_NE(parameterValues(*processor), sound);
    view->browser.loadRow(int(row - shown.begin()));
    // Values pass through the host's normalised form on loading: equal to a float's rounding.
    const auto back = parameterValues(*processor);
    // The tolerance is absolute up to 1 and relative above: a value of 0.5 may be off by 1e-6, one
    // of 20000 by 0.02.
    for (size_t i = 0; i < sound.size(); ++i)
        EXPECT_NEAR(back[i], sound[i], 1e-6f * std::max(1.0f, std::abs(sound[i]))) << "parameter " << i;
    EXPECT_EQ(processor->getPresetInfo().name, "My Sound");

    // A new genre shows up among the browser's filters.
    saveThroughDialog("Other Sound", "Brand New", "Pad");
    EXPECT_TRUE(view->browser.genres.contains("Brand New"));
}

TEST_F(PresetActions, CancelledOrNamelessSaveChangesNothing)
{
    useOnly(smallLibrary);
    build(*processor);
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf("House", "Warm Pad")));
    const auto files = userFiles(folder);
    const auto list = processor->presetLibrary.snapshot();
    // A copy, unlike the reference in the test above, so it keeps the state from before the calls.
    const auto shown = view->browser.shown;

    // Result 0 is a cancelled dialog, which must win even over a complete name; the other two
    // calls confirm it but have no name left after trimming.
    saveThroughDialog("Never Saved", "Techno", "Lead", 0);
    saveThroughDialog("   ", "Techno", "Lead", 1);
    saveThroughDialog("", "", "Lead", 1);

    EXPECT_EQ(userFiles(folder), files);
    EXPECT_EQ(processor->presetLibrary.snapshot(), list);
    EXPECT_EQ(view->browser.shown, shown);
    EXPECT_EQ(processor->getPresetInfo().name, "Warm Pad");
    EXPECT_EQ(processor->getCurrentPresetIndex(), indexOf("House", "Warm Pad"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PresetActions, HostileNamesAndGenresStayInsideThePresetsFolder)
{
    // The presets folder sits alone in a sandbox, so anything written beside it shows.
    const auto presets = folder.getChildFile("Presets");
    sandboxed = std::make_unique<TonnixProcessor>(presets);
    build(*sandboxed);

    struct Case
    {
        const char* name;
        const char* genre;
    };
    // Texts that mean something to a file system: parent folders, separators, absolute and home
    // paths, device names reserved on Windows and leading dots. The last case has a plain name, so
    // only its genre is put to the test.
    const std::vector<Case> cases = {
        {"../../Escape", ".."},     {"a/b\\c:d", "../Outside"}, {"..", "."},
        {"CON", "NUL"},             {"/absolute/path", "/tmp"}, {"~/home", "C:\\Windows"}, {"~Wobble", "~root"},
        {".hidden", "  ..  "},      {"ok", "a/../../b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + " in " + c.genre);
        saveThroughDialog(c.name, c.genre, "Bass");
        const auto genre = juce::String(c.genre).trim();
        // The name is looked up as typed and the genre only trimmed: what the file system cannot
        // take may change the path, not the library entry.
        const int index = sandboxed->presetLibrary.indexOf(genre, c.name);
        ASSERT_GE(index, 0);   // listed under its own, full name and genre
        const juce::File file(sandboxed->presetLibrary.presets[size_t(index)].file);
        // Exactly two levels up: one genre folder and one file in it, so a separator in either
        // text adds no further level.
        EXPECT_EQ(file.getParentDirectory().getParentDirectory(), presets);
        EXPECT_FALSE(file.getFileName().startsWithChar('.'));
    }
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    for (const auto& path : userFiles(folder))
        EXPECT_TRUE(path.startsWith("Presets")) << path;
}

TEST_F(PresetActions, FailedSaveSaysSoAndLeavesEverythingAsItWas)
{
    useOnly(smallLibrary);
    build(*processor);
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf("House", "Warm Pad")));
    const auto list = processor->presetLibrary.snapshot();
    const auto shown = view->browser.shown;

    // A plain file where the genre's folder would go.
    ASSERT_TRUE(folder.getChildFile("Blocked").create().wasOk());
    saveThroughDialog("Cannot Be", "Blocked", "Pad");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Save failed: Could not write to " + folder.getFullPathName());

    // A plain file where the presets folder itself would be.
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.create().wasOk());
    saveThroughDialog("Cannot Be Either", "House", "Pad");
    ASSERT_EQ(warnings.size(), 2u);

    // The folder is gone from disk by now, so this compares the list held in memory, which a
    // failed save must leave alone.
    EXPECT_EQ(processor->presetLibrary.snapshot(), list);
    EXPECT_EQ(processor->presetLibrary.presets.size(), smallLibrary.size());
    EXPECT_EQ(view->browser.shown, shown);
    EXPECT_EQ(processor->getPresetInfo().name, "Warm Pad");
    EXPECT_EQ(processor->getPresetInfo().genre, "House");
    EXPECT_EQ(processor->getCurrentPresetIndex(), indexOf("House", "Warm Pad"));
}

TEST_F(PresetActions, GenerateMenuChoiceLoadsANewSoundOfThatGenreAndRoleAsOneUndoStep)
{
    useOnly(smallLibrary);
    build(*processor);
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf("House", "Warm Pad")));
    // Loading Warm Pad may have left a step; starting with none, canUndo at the end shows that
    // generating added just one.
    processor->undoManager.clearUndoHistory();
    const auto before = processor->saveStateJson();

    const auto& genres = genreNames();
    const auto& roles = generatorRoles();
    const int genre = int(std::find(genres.begin(), genres.end(), "Techno") - genres.begin());
    const int role = int(std::find(roles.begin(), roles.end(), "Pluck") - roles.begin());
    // For a missing name find returns the end, which makes the position equal to the size and is
    // caught here.
    ASSERT_LT(size_t(genre), genres.size());
    ASSERT_LT(size_t(role), roles.size());

    // The menu id packs both choices: genre 2 with role 3 would be 1000 + 200 + 3 = 1203.
    view->presetBar.generateMenuResult(1000 + 100 * genre + role);
    EXPECT_EQ(processor->getPresetInfo().genre, "Techno");
    EXPECT_EQ(processor->getPresetInfo().category, "Pluck");
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);   // no row is the current one now
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Generate");
    EXPECT_NE(processor->saveStateJson(), before);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->saveStateJson(), before);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(PresetActions, CurrentRowHighlightFollowsLoadsFromTheBarAndLeavesWithAGeneratedSound)
{
    useOnly(smallLibrary);
    build(*processor);
    auto& list = view->browser.presetList;
    // Five rows of 30 px, tall enough to paint every entry without scrolling.
    list.setSize(list.getWidth(), 5 * 30);
    // The card's alpha in a spot no mark or text covers, between the stars and the pill.
    auto highlighted = [&] {
        const auto image = UiFixture::paintToImage(list);
        std::vector<bool> rows;
        // Each row is sampled 6 px below its top, so row 2 is read at y = 66.
        for (int row = 0; row < 5; ++row)
            rows.push_back(image.getPixelAt(int(0.72f * float(list.getWidth() - 6)), row * 30 + 6).getAlpha() > 0x20);
        return rows;
    };
    EXPECT_EQ(highlighted(), std::vector<bool>(5, false));

    clickCentre(view->presetBar.nextButton);   // from outside the list: the first entry
    // Lets pending messages run before painting, since the highlight may follow only after the
    // click has returned.
    pumpMessages(20);
    EXPECT_EQ(highlighted(), (std::vector<bool>{true, false, false, false, false}));
    clickCentre(view->presetBar.prevButton);   // wraps to the last
    pumpMessages(20);
    EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, false, false, true}));

    // 1000 is the first genre with the first role; the result is no library entry, so no row stays
    // lit.
    view->presetBar.generateMenuResult(1000);
    pumpMessages(20);
    EXPECT_EQ(highlighted(), std::vector<bool>(5, false));
}
