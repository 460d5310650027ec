#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The "Save Preset" box: Name, Genre and Category, "Save" (result 1) and "Cancel" (result 0),
// opening with the focus in Name. Return saves and Escape cancels when their press reaches the
// box, that is when the control with the focus leaves the key alone: an open list picks or
// closes with it, the Category box opens its list with Return. The buttons get no shortcut
// keys: the framework tracks those by the key going down and up, and a press that the list
// took left its release, or the next key's, to press "Save" unasked.
class SavePresetDialog : public juce::AlertWindow
{
public:
    static constexpr int kSaveResult = 1;
    static constexpr int kCancelResult = 0;

    SavePresetDialog(const juce::String& message, const juce::String& name, const juce::String& genre,
                     const juce::StringArray& categories, const juce::String& category);

    bool keyPressed(const juce::KeyPress& key) override;

private:
    void focusInFieldOrder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SavePresetDialog)
};
} // namespace ui
