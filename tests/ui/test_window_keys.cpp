// Keys and focus in the real window: the "Save Preset" box saves only when asked, and
// Escape closes the browser wherever the focus is. Real X key events, because the faults
// lived in the framework's tracking of keys going down and up, which no direct call shows.
#include "EditorWindowFixture.h"

#include <gtest/gtest.h>

namespace
{
struct DialogCase
{
    const char* what;
    // Steps as a person takes them: "click:category", "click:name", "click:Save",
    // "key:<X key name>" or "type:<text>".
    juce::StringArray steps;
    // What Name reads when the box is still open at the end; null when it closed.
    const char* nameAfter;
};
} // namespace

class EditorWindowChildKeys : public EditorWindowChild
{
protected:
    using Dialog = juce::Component::SafePointer<juce::AlertWindow>;

    // A box a failed case left open must not outlive the processor it saves into.
    void TearDown() override
    {
        for (int i = 0; i < 8; ++i)
            if (auto* dialog = topAlertWindow())
            {
                dialog->exitModalState(0);
                pumpMessages(200);
            }
        EditorWindowChild::TearDown();
    }

    Dialog openDialog()
    {
        editor->getMainView().showSaveDialog();
        pumpMessages(400);
        return Dialog(topAlertWindow());
    }

    void take(juce::AlertWindow& dialog, const juce::String& step)
    {
        const auto what = step.fromFirstOccurrenceOf(":", false, false);
        if (step == "click:category")
            clickCentreOf(*dialog.getComboBoxComponent("category"));
        else if (step == "click:name")
            clickCentreOf(*dialog.getTextEditor("name"));
        else if (step.startsWith("click:"))
        {
            juce::Button* button = nullptr;
            for (auto* child : dialog.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == what)
                    button = b;
            ASSERT_NE(button, nullptr) << what;
            clickCentreOf(*button);
        }
        else if (step.startsWith("key:"))
            strike(what);
        else
            typeText(what);
    }

    void run(Dialog& dialog, const juce::StringArray& steps)
    {
        for (const auto& step : steps)
            if (dialog != nullptr)
                take(*dialog, step);
    }

    juce::Array<juce::File> savedFiles() const { return folder.findChildFiles(juce::File::findFiles, true, "*.txpreset"); }
};

TEST_F(EditorWindowChildKeys, SaveDialogKeysNeverSaveUnasked)
{
    // Each case starts from a fresh box proposing "My Preset", "User", "Bass".
    const DialogCase cases[] = {
        {"a category picked with the keys, then a letter the Category box ignores",
         {"click:category", "key:Down", "key:Return", "type:x"}, "My Preset"},
        {"Return into the list and out again, then Escape",
         {"click:category", "key:Down", "key:Return", "key:Return", "key:Return", "key:Escape"}, nullptr},
        {"the list opened again and closed with Escape, then a letter in Name",
         {"click:category", "key:Down", "key:Return", "key:Return", "key:Escape", "click:name", "type:x"}, "x"},
        {"Escape in the open list closes only the list", {"click:category", "key:Escape"}, "My Preset"},
        {"Escape cancels", {"key:Escape"}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = processor->getPresetInfo().name;
        auto dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        run(dialog, c.steps);
        pumpMessages(200);
        EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles()[0].getFullPathName();
        EXPECT_EQ(processor->getPresetInfo().name, before);
        ASSERT_EQ(dialog != nullptr, c.nameAfter != nullptr);
        if (dialog != nullptr)
        {
            EXPECT_EQ(dialog->getTextEditorContents("name"), c.nameAfter);
            dialog->exitModalState(0);
            pumpMessages(200);
        }
        for (auto& f : savedFiles())
            f.deleteFile();
    }
}

TEST_F(EditorWindowChildKeys, SaveDialogSavesFromTheButtonOrReturn)
{
    auto dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    screenshot("save-dialog-open.png");
    // A musician types a name at once: the focus is in Name with its text selected.
    auto* name = dialog->getTextEditor("name");
    EXPECT_TRUE(name->hasKeyboardFocus(false));
    EXPECT_EQ(name->getHighlightedRegion(), juce::Range<int>(0, name->getTotalNumChars()));
    run(dialog, {"type:Night Drive", "key:Return"});
    pumpMessages(200);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(folder.getChildFile("User").getChildFile("Night Drive.txpreset").existsAsFile());
    EXPECT_EQ(processor->getPresetInfo().name, "Night Drive");

    // Return saves also once a category was picked from the list with the keys.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    run(dialog, {"click:category", "key:Down", "key:Return", "click:name", "type:Glass", "key:Return"});
    pumpMessages(200);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(folder.getChildFile("User").getChildFile("Glass.txpreset").existsAsFile());
    EXPECT_EQ(processor->getPresetInfo().category, "Lead");   // the one after the proposed "Bass"

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->getTextEditor("name")->setText("Pressed", false);
    run(dialog, {"click:Save"});
    pumpMessages(200);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(folder.getChildFile("User").getChildFile("Pressed.txpreset").existsAsFile());
}

// A click on a key of the on-screen keyboard gives the keyboard the focus, outside the
// browser; Escape closes the browser all the same.
TEST_F(EditorWindowChildKeys, EscapeClosesTheBrowserAfterAKeyboardClick)
{
    auto& view = editor->getMainView();
    view.showBrowser(true);
    pumpMessages(300);
    ASSERT_TRUE(view.browser.isVisible());
    const auto key = view.keyboard.getRectangleForKey(60);
    moveTo(onScreen(view.keyboard, {key.getCentreX(), key.getBottom() - 12.0f}));
    xdotool("click 1");
    EXPECT_TRUE(view.keyboard.hasKeyboardFocus(false));
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 60));
    strike("Escape");
    EXPECT_FALSE(view.browser.isVisible());
}
