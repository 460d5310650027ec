#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/pages/MainView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The processor's editor window: the neon look for the whole tree, tooltips, and the main
// view scaled uniformly from its 1200 x 840 design space to the window's size.
class TonnixEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kMinWidth = 900;
    static constexpr int kMinHeight = 630;
    static constexpr int kMaxWidth = 2400;
    static constexpr int kMaxHeight = 1680;
    static constexpr int kTooltipDelayMs = 600;

    explicit TonnixEditor(TonnixProcessor& processor);
    ~TonnixEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    ui::MainView& getMainView() { return *mainView; }

private:
    ui::NeonLookAndFeel lookAndFeel;
    std::unique_ptr<ui::MainView> mainView;
    juce::TooltipWindow tooltipWindow{this, kTooltipDelayMs};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TonnixEditor)
};
