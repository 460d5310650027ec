#include "ui/pages/SavePresetDialog.h"

namespace ui
{
SavePresetDialog::SavePresetDialog(const juce::String& message, const juce::String& name, const juce::String& genre,
                                   const juce::StringArray& categories, const juce::String& category)
    : juce::AlertWindow("Save Preset", message, juce::MessageBoxIconType::NoIcon)
{
    addTextEditor("name", name, "Name");
    addTextEditor("genre", genre, "Genre");
    addComboBox("category", categories, "Category");
    getComboBoxComponent("category")->setSelectedItemIndex(categories.indexOf(category), juce::dontSendNotification);
    addButton("Save", kSaveResult);
    addButton("Cancel", kCancelResult);
    setEscapeKeyCancels(true);
    focusInFieldOrder();
}

// The framework puts its buttons first in the focus order, so the box, when the system gives
// its window the focus (which may come only after it opened), would hand the focus to "Save".
// Name first: it takes the focus with its text selected, and typing replaces the name.
void SavePresetDialog::focusInFieldOrder()
{
    int order = 1;
    getTextEditor("name")->setExplicitFocusOrder(order++);
    getTextEditor("genre")->setExplicitFocusOrder(order++);
    getComboBoxComponent("category")->setExplicitFocusOrder(order++);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*>(child) != nullptr)
            child->setExplicitFocusOrder(order++);
}

bool SavePresetDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress(juce::KeyPress::returnKey))
    {
        exitModalState(kSaveResult);
        return true;
    }
    return juce::AlertWindow::keyPressed(key);   // Escape cancels
}
} // namespace ui
