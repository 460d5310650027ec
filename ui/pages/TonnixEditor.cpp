/*
 * Fits the main view to the window with a single scale transform.
 */
#include "ui/pages/TonnixEditor.h"

#include "ui/Palette.h"

TonnixEditor::TonnixEditor(TonnixProcessor& p) : juce::AudioProcessorEditor(p)
{
    setLookAndFeel(&lookAndFeel);
    mainView = std::make_unique<ui::MainView>(p);
    addAndMakeVisible(*mainView);
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    // The fixed ratio lets resized() derive the scale from the width alone.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(double(ui::MainView::kDesignWidth) / double(ui::MainView::kDesignHeight));
    setSize(ui::MainView::kDesignWidth, ui::MainView::kDesignHeight);
}

TonnixEditor::~TonnixEditor()
{
    // The view goes while the look is still set; the look is then detached because that member
    // dies before the base component.
    mainView.reset();
    setLookAndFeel(nullptr);
}

void TonnixEditor::paint(juce::Graphics& g) { g.fillAll(ui::Palette::background); }

void TonnixEditor::resized()
{
    if (mainView == nullptr)
        return;
    const float scale = float(getWidth()) / float(ui::MainView::kDesignWidth);
    mainView->setTransform(juce::AffineTransform::scale(scale));
}
