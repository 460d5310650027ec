#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// The strip naming the current preset, with previous and next, "Save" and the Generate
// menu; a click on the name opens or closes the browser. Message thread only.
class PresetBar : public juce::Component, public juce::ChangeListener
{
public:
    explicit PresetBar(TonnixProcessor& processor);
    ~PresetBar() override;

    // Menu ids: "Again" is 1; genre i and role j are 1000 + 100 i + j.
    static constexpr int againItemId = 1;
    static constexpr int firstGenerateItemId = 1000;
    static constexpr int genreItemStride = 100;

    // The Generate menu as it would open now.
    juce::PopupMenu buildGenerateMenu() const;
    void showGenerateMenu();
    // What a choice from the Generate menu does; 0 is a dismissed menu.
    void generateMenuResult(int result);
    // The menu's answer, for a bar that may have been deleted while the menu was open.
    static void generateMenuFinished(const juce::Component::SafePointer<PresetBar>& bar, int result);

    // The name area, where a click opens the browser.
    juce::Rectangle<int> nameArea() const;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onBrowse;
    std::function<void()> onSave;
    std::function<void(int step)> onStep;
    std::function<void(const juce::String& genre, const juce::String& role)> onGenerate;
    TonnixProcessor& processor;
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::TextButton saveButton{"Save"};
    juce::TextButton generateButton{"Generate"};
    juce::String lastGenre;
    juce::String lastRole;
    bool hover = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
} // namespace ui
