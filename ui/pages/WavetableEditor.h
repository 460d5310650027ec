#pragma once

#include "engine/wavetables/UserTable.h"
#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui
{
// The overlay that edits an oscillator's user table frame by frame: a frame strip, the
// current frame to draw on, its 64 harmonics and the frame tools. It works on its own copy
// of the table and hands every finished edit to the processor.
class WavetableEditor : public juce::Component
{
public:
    explicit WavetableEditor(TonnixProcessor& processor);
    ~WavetableEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Hands the table to the processor, which plays it from then on (built off the message
    // thread), and shows the current frame. Called after every edit.
    void commit();
    // Shows another frame. Selecting is no edit: nothing reaches the processor.
    void selectFrame(int index);
    // Inserts a sine (or a copy of the current frame) after the current frame, up to the
    // table's frame limit.
    void insertFrame(bool duplicate);
    void deleteFrame();
    void normalise();
    void smoothCurrentFrame();
    void resetCurrentFrame();

    // What the Morph Fill menu, the import and the export dialogs do with their results.
    void applyMorphFill(int menuResult);
    bool importFile(const juce::File& file, juce::String& error);
    // Writes every frame into a temporary file beside the target and replaces the target
    // only once the whole file is written; on failure the target is untouched.
    bool exportToFile(const juce::File& target, juce::String& error) const;
    // The place the export dialog proposes: the table's name in the user's music folder
    // (made when it is missing), so the proposal can be written as it stands.
    juce::File defaultExportFile() const;

    // The frame thumbnails; a click selects, the wheel scrolls.
    class Strip : public juce::Component
    {
    public:
        explicit Strip(WavetableEditor& owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        // The frame whose tile lies at y, -1 below the last one.
        int frameAt(int y) const;
        void scroll(float deltaY);

        WavetableEditor& editor;
        int firstShown = 0;
    };

    // The current frame with its neighbours; drawing on it replaces the samples under the
    // pointer's path, heard once the button is released.
    class Wave : public juce::Component
    {
    public:
        explicit Wave(WavetableEditor& owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void drawTo(juce::Point<float> p);

        WavetableEditor& editor;
        juce::Point<float> lastPoint;
    };

    // The magnitudes of harmonics 1 to 64 of the current frame; dragging sets bars, the
    // release rebuilds the frame from them.
    class Harmonics : public juce::Component
    {
    public:
        explicit Harmonics(WavetableEditor& owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void setBarAt(juce::Point<float> p);
        // The height of a full bar: the view less its margins and the caption's band.
        float barRange() const;

        WavetableEditor& editor;
        std::vector<float> amps = std::vector<float>(64, 0.0f);
    };

    std::function<void()> onClose;
    Strip strip{*this};
    Wave wave{*this};
    Harmonics harmonics{*this};
    TonnixProcessor& processorRef;
    tx::UserTable table;
    int oscIndex = 0;
    int currentFrame = 0;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    // The user's music folder, made when it is missing; the home folder where it cannot be.
    static juce::File exportFolder();
    // Clamps the current frame, analyses it and repaints; no publishing.
    void showFrame();
    std::vector<float>* frame();
    void openImportDialog();
    void openExportDialog();
    // Opens `chooser`; a chosen file goes to the handler, whose failure is shown in a box.
    void launchChooser(int flags, const juce::String& failureTitle,
                       std::function<bool(WavetableEditor&, const juce::File&, juce::String&)> handle);
    void showMorphMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WavetableEditor)
};
} // namespace ui
