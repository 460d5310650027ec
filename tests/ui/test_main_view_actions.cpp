/*
 * Exercises the main view's actions by calling its click handlers and ticks directly, then reading
 * the processor's parameters, slots, presets and preview state. The fixture builds the whole
 * editor and borrows its main view, while warnings go into a list so that no box opens. A tick
 * closes the current gesture, so it stands between edits that must undo separately and before
 * button states that follow an edit are read. Presets are saved below the fixture's folder, which
 * the failure test replaces with a plain file.
 */
#include "MessagePump.h"
#include "UiFixture.h"

#include "params/Limits.h"
#include "ui/pages/TonnixEditor.h"

namespace
{
class MainViewActions : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        editor = std::make_unique<TonnixEditor>(*processor);
        view = &editor->getMainView();
        // Stands in for the warning box and joins title and message with a colon, the form the
        // failed save test compares.
        view->showWarning = [this](const juce::String& title, const juce::String& message) {
            warnings.add(title + ": " + message);
        };
        view->tick();   // the gestures of construction close
    }
    void TearDown() override
    {
        // The editor refers to the processor and must go first. From here on `view` points to
        // nothing valid.
        editor.reset();
        UiFixture::TearDown();
    }

    // A knob drag: one gesture, closed by the main view's next tick with the mouse up.
    void gesture(const char* id, float v)
    {
        setValue(id, v);
        view->tick();
    }

    std::unique_ptr<TonnixEditor> editor;
    // Owned by the editor, so it must not be used after editor.reset().
    ui::MainView* view = nullptr;
    juce::StringArray warnings;
};

TEST_F(MainViewActions, FreshEditorHasNothingToUndo)
{
    EXPECT_FALSE(view->undoButton.isEnabled());
    EXPECT_FALSE(view->redoButton.isEnabled());
    view->undoClicked();   // nothing to undo: nothing happens
    view->redoClicked();
    EXPECT_FLOAT_EQ(value("master"), -6.0f);
}

TEST_F(MainViewActions, EveryGestureIsOneUndoStep)
{
    // The values run -6, -12, -20. Two undos walk back through both and two redos return to -20,
    // so neither edit may merge with the other.
    gesture("master", -12.0f);
    gesture("master", -20.0f);
    EXPECT_TRUE(view->undoButton.isEnabled());
    view->undoClicked();
    EXPECT_FLOAT_EQ(value("master"), -12.0f);
    // The redo button is read after a tick, which brings its state up to date with the undo.
    view->tick();
    EXPECT_TRUE(view->redoButton.isEnabled());
    view->undoClicked();
    EXPECT_FLOAT_EQ(value("master"), -6.0f);
    view->redoClicked();
    view->redoClicked();
    EXPECT_FLOAT_EQ(value("master"), -20.0f);
    view->tick();
    EXPECT_FALSE(view->redoButton.isEnabled());
}

TEST_F(MainViewActions, ABSwitchesBetweenTwoVersionsAndCopyFillsTheOther)
{
    EXPECT_TRUE(view->abButtons[0].getToggleState());
    EXPECT_FALSE(view->abButtons[1].getToggleState());

    gesture("master", -10.0f);
    // Clicking the active slot must not record anything, so the number of actions is compared
    // before and after.
    const int undoBefore = processor->undoManager.getNumActionsInCurrentTransaction();
    view->abClicked(0);   // A is active: nothing loads, buttons only refreshed
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), undoBefore);
    EXPECT_EQ(processor->getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(value("master"), -10.0f);

    view->abClicked(1);   // B is empty: it starts as a copy of A
    EXPECT_EQ(processor->getActiveSlot(), 1);
    EXPECT_TRUE(view->abButtons[1].getToggleState());
    EXPECT_FALSE(view->abButtons[0].getToggleState());
    EXPECT_FLOAT_EQ(value("master"), -10.0f);
    view->tick();

    // B is now -30 while A keeps -10. The next two switches show that each slot holds its own
    // value.
    gesture("master", -30.0f);
    view->abClicked(0);
    EXPECT_FLOAT_EQ(value("master"), -10.0f);
    view->tick();
    view->abClicked(1);
    EXPECT_FLOAT_EQ(value("master"), -30.0f);
    view->tick();

    // Copying leaves B active, so the result is seen only after switching to A, which now gives
    // -30 where it gave -10 before.
    view->copyClicked();  // B's sound into A
    view->abClicked(0);
    EXPECT_FLOAT_EQ(value("master"), -30.0f);
    view->tick();

    // The switch itself is one undo step named "A/B".
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "A/B");
}

TEST_F(MainViewActions, TabsShowTheirPageAndHideTheWavetableEditor)
{
    view->openWavetableEditor(0);
    ASSERT_TRUE(view->wavetableEditor.isVisible());
    // The repeated 3 clicks a tab that is already on, which must keep it on and not toggle it off.
    // The first click is the one that finds the wavetable editor open.
    for (int i : {3, 3, 1, 4, 0})
    {
        view->tabs[i].triggerClick();
        // triggerClick() posts a message and returns at once, so the click takes effect only when
        // messages are pumped.
        pumpMessages(20);
        EXPECT_EQ(view->visiblePage(), i);
        EXPECT_TRUE(view->tabs[i].getToggleState());
        EXPECT_FALSE(view->wavetableEditor.isVisible());
        int toggled = 0;
        for (auto& t : view->tabs)
            toggled += t.getToggleState() ? 1 : 0;
        // Together with the check on the clicked tab, a count of one shows that the other tabs are
        // off.
        EXPECT_EQ(toggled, 1);
    }
}

TEST_F(MainViewActions, OpeningTheWavetableEditorCopiesTheFactoryTableAndSwitchesToUser)
{
    const int tableParam = tx::kOscBase + 1;   // osc A's table choice
    ASSERT_NE(processor->engine.tableForDisplay(0), nullptr);
    // Name and frame count are taken before opening, because opening switches the oscillator to
    // its user table and the display table may change with it.
    const auto factoryName = processor->engine.tableForDisplay(0)->name;
    const int factoryFrames = processor->engine.tableForDisplay(0)->numFrames;
    view->openWavetableEditor(0);
    auto& wte = view->wavetableEditor;
    EXPECT_EQ(wte.oscIndex, 0);
    EXPECT_EQ(wte.currentFrame, 0);
    EXPECT_EQ(wte.table.name, factoryName + " (edit)");
    EXPECT_EQ(int(wte.table.frames.size()), std::min(factoryFrames, tx::kMaxFrames));
    EXPECT_EQ(wte.table.frames[0].size(), size_t(tx::kFrameSize));
    // The copy reaches the processor on opening, before any edit is made.
    EXPECT_EQ(processor->getUserTable(0).frames.size(), wte.table.frames.size());
    // A choice parameter's raw value is the index of the choice, so the id is looked up through
    // the spec and not tied to a fixed number.
    const auto& spec = paramSpecs()[size_t(tableParam)];
    EXPECT_EQ(spec.choices[size_t(int(processor->rawValues[size_t(tableParam)]->load()))].id, "user");

    view->closeWavetableEditor();
    EXPECT_FALSE(wte.isVisible());
    view->openWavetableEditor(0);   // now its own user table comes back as it is
    // A second copy would have added another " (edit)" to the name.
    EXPECT_EQ(wte.table.name, factoryName + " (edit)");
}

TEST_F(MainViewActions, HidingTheBrowserStopsTheAudition)
{
    view->showBrowser(true);
    EXPECT_TRUE(view->browser.isVisible());
    processor->startPreview("Bass");
    EXPECT_GT(processor->previewPendingCount, 0);
    // Calls the browser's own close callback, so the path from the panel to the main view is
    // tested as well as showBrowser().
    view->browser.onClose();
    EXPECT_FALSE(view->browser.isVisible());
    EXPECT_EQ(processor->previewPendingCount, 0);
    view->showBrowser(false);   // none playing: still fine
    EXPECT_FALSE(view->browser.isVisible());
}

TEST_F(MainViewActions, ClosingTheEditorWithTheBrowserOpenStopsTheAudition)
{
    view->showBrowser(true);
    processor->startPreview("Pad");
    ASSERT_GT(processor->previewPendingCount, 0);
    // Destroys the view too, so the checks below read the processor alone. The second reset in
    // TearDown then finds an empty pointer and does nothing.
    editor.reset();
    EXPECT_EQ(processor->previewPendingCount, 0);
    EXPECT_TRUE(processor->previewRestart.load());
}

TEST_F(MainViewActions, StepWrapsWithinTheBrowserList)
{
    const int n = int(processor->presetLibrary.presets.size());
    // The indices 2, 4, 7 and 9 used below must exist in the library.
    ASSERT_GT(n, 10);
    // These are library indices with gaps between them. Stepping back from 4 must give 9 and not
    // 3, which shows that it follows this list and not the library.
    view->browser.shown = {4, 7, 9};
    view->stepThroughBrowser(1);       // not in the list: > loads the first
    EXPECT_EQ(processor->getCurrentPresetIndex(), 4);
    view->stepThroughBrowser(-1);      // from the first, < wraps to the last
    EXPECT_EQ(processor->getCurrentPresetIndex(), 9);
    view->stepThroughBrowser(1);
    EXPECT_EQ(processor->getCurrentPresetIndex(), 4);
    processor->loadPresetAtIndex(2);
    view->stepThroughBrowser(-1);      // not in the list: < loads the last
    EXPECT_EQ(processor->getCurrentPresetIndex(), 9);
    view->browser.shown.clear();
    view->stepThroughBrowser(1);       // empty list: nothing
    EXPECT_EQ(processor->getCurrentPresetIndex(), 9);
}

TEST_F(MainViewActions, SaveDialogProposesNameGenreAndCategory)
{
    const auto fresh = view->proposedSaveFields();
    EXPECT_EQ(fresh.name, "My Preset");
    EXPECT_EQ(fresh.genre, "User");
    EXPECT_EQ(fresh.category, "Bass");
    EXPECT_EQ(ui::MainView::saveCategories().size(), 10);

    // A result of 1 accepts the dialog. The proposal then comes from the preset just saved,
    // replacing the defaults checked above.
    view->savePresetFromDialog(1, {"Glass", "Ambient", "Pad"});
    const auto saved = view->proposedSaveFields();
    EXPECT_EQ(saved.name, "Glass");
    EXPECT_EQ(saved.genre, "Ambient");
    EXPECT_EQ(saved.category, "Pad");

    // The save itself takes the odd category, but the next proposal falls back to Bass.
    view->savePresetFromDialog(1, {"Odd", "Ambient", "Other"});   // not one of the ten
    EXPECT_EQ(view->proposedSaveFields().category, "Bass");
}

// One closing of the save dialog: the result, where 0 is cancel, the three fields as typed, and
// whether a preset must come of it.
struct SaveCase
{
    const char* name;
    int result;
    const char* typedName;
    const char* typedGenre;
    const char* category;
    bool saves;
};

TEST_F(MainViewActions, SaveResultTable)
{
    const SaveCase cases[] = {
        {"saved, trimmed", 1, "  Deep One  ", "  Techno ", "Pad", true},
        {"blank genre becomes User", 1, "Other One", "   ", "Bass", true},
        {"cancelled changes nothing", 0, "Not Saved", "Techno", "Bass", false},
        {"blank name is ignored", 1, "   ", "Techno", "Bass", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases build on each other: the cancelled one and the blank name must both leave
        // "Other One" from the case before as the current preset.
        const auto before = processor->getPresetInfo();
        view->savePresetFromDialog(c.result, {c.typedName, c.typedGenre, c.category});
        const auto after = processor->getPresetInfo();
        if (c.saves)
        {
            // Works out the expected genre: "  Techno " is trimmed to "Techno", while three blanks
            // trim to nothing and become "User". The genre also names the subfolder, so the first
            // case must write Techno/Deep One.txpreset.
            const auto genre = juce::String(c.typedGenre).trim();
            EXPECT_EQ(after.name, juce::String(c.typedName).trim());
            EXPECT_EQ(after.genre, genre.isEmpty() ? juce::String("User") : genre);
            EXPECT_EQ(after.category, c.category);
            EXPECT_TRUE(folder.getChildFile(after.genre).getChildFile(after.name + ".txpreset").existsAsFile());
        }
        else
        {
            EXPECT_EQ(after.name, before.name);
            EXPECT_EQ(after.genre, before.genre);
        }
    }
    // A cancelled dialog and a blank name are passed over silently; neither counts as a failed
    // save.
    EXPECT_TRUE(warnings.isEmpty());
}

// The library could not write: only the warning box, naming the folder; nothing changes.
TEST_F(MainViewActions, FailedSaveWarnsWithTheFolder)
{
    // A plain file takes the folder's path, so no genre folder can be made below it and the write
    // has to fail.
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("a file where the presets folder should be"));
    const auto before = processor->getPresetInfo();
    view->savePresetFromDialog(1, {"Lost", "User", "Bass"});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Save failed: Could not write to " +
                               processor->presetLibrary.getPresetsFolder().getFullPathName());
    EXPECT_EQ(processor->getPresetInfo().name, before.name);
    // Puts a directory back at the path, as the fixture had it before the test.
    folder.deleteFile();
    folder.createDirectory();
}
} // namespace
