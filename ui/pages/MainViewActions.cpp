// What the main view's own buttons do and what it hands its children as callbacks.
#include "ui/pages/MainView.h"
#include "ui/pages/SavePresetDialog.h"

#include "engine/wavetables/FrameTools.h"
#include "engine/wavetables/Wavetable.h"

#include <algorithm>

namespace ui
{
// Each lambda only forwards to a named action method, so that method can also be called directly
// and takes the same path as a click. The last statement assigns showWarning, so a replacement for
// it has to be set after this has run.
void MainView::wireActions()
{
    // Every handler is owned by a child of this view, so it can never run after the view.
    for (int i = 0; i < kNumPages; ++i)
        tabs[i].onClick = [this, i] { tabClicked(i); };
    for (int slot = 0; slot < 2; ++slot)
        abButtons[slot].onClick = [this, slot] { abClicked(slot); };
    copyButton.onClick = [this] { copyClicked(); };
    undoButton.onClick = [this] { undoClicked(); };
    redoButton.onClick = [this] { redoClicked(); };

    oscPage.onEditTable = [this](int osc) { openWavetableEditor(osc); };
    // Toggles by the browser's real visibility instead of a flag of its own, so it stays in step
    // when the browser is closed some other way.
    presetBar.onBrowse = [this] { showBrowser(!browser.isVisible()); };
    presetBar.onStep = [this](int step) { stepThroughBrowser(step); };
    presetBar.onSave = [this] { showSaveDialog(); };
    presetBar.onGenerate = [this](const juce::String& genre, const juce::String& role) { generate(genre, role); };
    browser.onClose = [this] { showBrowser(false); };
    wavetableEditor.onClose = [this] { closeWavetableEditor(); };

    showWarning = [](const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
    };
}

// Exactly the page matching the index ends up visible; an index outside the range would hide them
// all. The wavetable editor covers the page area, so it closes as well.
void MainView::showPage(int index)
{
    for (int k = 0; k < kNumPages; ++k)
        page(k)->setVisible(k == index);
    wavetableEditor.setVisible(false);
}

void MainView::showBrowser(bool show)
{
    if (show)
    {
        // The filter reads the genre and category choices, so those are rebuilt first. Doing both
        // on every opening picks up library changes made while the browser was hidden.
        browser.rebuildFilters();
        browser.applyFilter();
        browser.setVisible(true);
        browser.toFront(true);
        browser.grabKeyboardFocus();
        // Raising the browser put it above the drag overlay, which has to stay topmost; false
        // leaves the keyboard focus with the browser.
        overlay.toFront(false);
        return;
    }
    browser.setVisible(false);
    processor.stopPreview();
}

bool MainView::keyPressed(const juce::KeyPress& key) { return browser.isVisible() && browser.keyPressed(key); }

void MainView::updateAbButtons()
{
    const int active = processor.getActiveSlot();
    // Without dontSendNotification, setting the state would count as a click and run abClicked
    // again.
    abButtons[0].setToggleState(active == 0, juce::dontSendNotification);
    abButtons[1].setToggleState(active == 1, juce::dontSendNotification);
}

void MainView::tabClicked(int index)
{
    // A JUCE button in a radio group also reports a click when a neighbour switches it off, so
    // only a tab that is now on may choose the page.
    if (tabs[index].getToggleState())
        showPage(index);
}

void MainView::abClicked(int slot)
{
    // toggleAB flips between the two slots, so it must not run for the slot already active:
    // clicking A while on A would land on B. The buttons are refreshed either way, because the
    // click itself may have changed their toggle state.
    if (slot != processor.getActiveSlot())
        processor.toggleAB();
    updateAbButtons();
}

void MainView::copyClicked() { processor.copyToOtherSlot(); }
void MainView::undoClicked() { processor.undoManager.undo(); }
void MainView::redoClicked() { processor.undoManager.redo(); }

void MainView::openWavetableEditor(int osc)
{
    if (osc < 0 || osc >= tx::kNumOscillators)
        return;
    auto& editor = wavetableEditor;
    editor.oscIndex = osc;
    editor.table = processor.getUserTable(osc);
    // An oscillator without a user table starts from a copy of the table it is playing, cut to
    // kMaxFrames frames.
    if (editor.table.frames.empty())
    {
        if (const auto* playing = processor.engine.tableForDisplay(osc))
        {
            editor.table.name = playing->name + " (edit)";
            const int frames = std::min(playing->numFrames, tx::kMaxFrames);
            for (int f = 0; f < frames; ++f)
            {
                const float* row = playing->row(f, 0);
                editor.table.frames.emplace_back(row, row + tx::kFrameSize);
            }
        }
        else
        {
            editor.table.name = "User";
        }
    }
    // Covers both a missing table and one with no frames, so the editor has at least one frame and
    // index 0 below is valid.
    if (editor.table.frames.empty())
        editor.table.frames.push_back(tx::frameFromHarmonics({1.0f}));
    editor.currentFrame = 0;
    // Runs once oscillator, table and frame index are all set, so it works on the new contents and
    // not on those of the previous edit.
    editor.commit();
    editor.setVisible(true);
    editor.toFront(true);
    editor.grabKeyboardFocus();
    overlay.toFront(false);
}

void MainView::closeWavetableEditor() { wavetableEditor.setVisible(false); }

void MainView::stepThroughBrowser(int step)
{
    const auto& list = browser.shown;
    const int n = int(list.size());
    if (n == 0)
        return;
    const int current = processor.getCurrentPresetIndex();
    const auto found = std::find(list.begin(), list.end(), current);
    // When the current preset is filtered out of the list, the start is chosen so that ">" gives
    // the first entry and "<" the last.
    const int p = found != list.end() ? int(found - list.begin()) : (step > 0 ? -1 : 0);
    // Adding n before the second modulo keeps a negative remainder in range: with n = 5, p = 0 and
    // step = -1, (-1 % 5 + 5) % 5 is 4.
    processor.loadPresetAtIndex(list[size_t(((p + step) % n + n) % n)]);
}

// Generating takes tens of milliseconds (an offline render of a few seconds of audio), short
// enough to stay on the message thread like every other action.
void MainView::generate(const juce::String& genre, const juce::String& role)
{
    processor.generatePreset(genre, role);
}

const juce::StringArray& MainView::saveCategories()
{
    // The order matters: the first entry is the fallback proposed for a preset whose category is
    // not listed.
    static const juce::StringArray categories{"Bass", "Lead", "Pad", "Pluck", "Keys", "Chord", "Stab", "Arp", "Bell", "FX"};
    return categories;
}

MainView::SaveFields MainView::proposedSaveFields() const
{
    const auto info = processor.getPresetInfo();
    const auto& categories = saveCategories();
    return {info.name == "Init" ? juce::String("My Preset") : info.name,
            info.genre.isEmpty() ? juce::String("User") : info.genre,
            categories.contains(info.category) ? info.category : categories[0]};
}

void MainView::showSaveDialog()
{
    const auto proposed = proposedSaveFields();
    auto* dialog = new SavePresetDialog("Saved to " + processor.presetLibrary.getPresetsFolder().getFullPathName(),
                                        proposed.name, proposed.genre, saveCategories(), proposed.category);

    // The dialog deletes itself when dismissed, after this callback; its result is dropped
    // when the editor closed while it was open.
    juce::Component::SafePointer<MainView> view(this);
    // The fields are read from the window inside the callback, so it is checked for deletion just
    // like the view.
    juce::Component::SafePointer<juce::AlertWindow> window(dialog);
    dialog->enterModalState(true, juce::ModalCallbackFunction::create([view, window](int result) {
                                if (view == nullptr || window == nullptr)
                                    return;
                                auto* box = window->getComboBoxComponent("category");
                                view->savePresetFromDialog(result, {window->getTextEditorContents("name"),
                                                                    window->getTextEditorContents("genre"),
                                                                    box != nullptr ? box->getText() : juce::String()});
                            }),
                            true);
}

void MainView::savePresetFromDialog(int result, const SaveFields& typed)
{
    // Any other result, such as a cancel, leaves before the browser is touched.
    if (result != SavePresetDialog::kSaveResult)
        return;
    const auto name = typed.name.trim();
    const auto genre = typed.genre.trim();
    // A name of nothing but spaces is empty after trimming, and then nothing is written.
    if (name.isNotEmpty())
    {
        const auto path = processor.savePreset(name, genre.isEmpty() ? juce::String("User") : genre, typed.category);
        // An empty path is how savePreset reports failure. The handler is tested first because
        // calling an empty std::function throws.
        if (path.isEmpty() && showWarning)
            showWarning("Save failed",
                        "Could not write to " + processor.presetLibrary.getPresetsFolder().getFullPathName());
    }
    browser.rebuildFilters();
    browser.applyFilter();
}
} // namespace ui
