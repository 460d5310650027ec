#pragma once

#include "params/Limits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui
{
// The "Matrix" page: the 32 modulation slots as rows of source, destination, bipolar
// amount and "CLR", in two columns of sixteen. Rows are bound to the slot parameters and
// nothing else, so routes made by dropping a source on a knob show here and routes chosen
// here show on the knobs.
class MatrixView : public juce::Component
{
public:
    struct Row
    {
        juce::ComboBox source;
        juce::ComboBox destination;
        juce::Slider amount;
        juce::TextButton clear;
        // After the controls, so they go first.
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> destinationAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> amountAttachment;
    };

    explicit MatrixView(juce::AudioProcessorValueTreeState& parameters);
    ~MatrixView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    Row& row(int slot) { return rows[size_t(slot)]; }
    // What "CLR" does: source, destination and amount of the slot to 0, in that order.
    void clearSlot(int slot);

private:
    void buildRow(int slot);
    // The panel, titles and row bands: drawn once per size and pixel scale.
    void paintBackground(juce::Graphics& g) const;
    // The slot's route is complete: a source and a destination chosen.
    bool routed(int slot) const;

    juce::AudioProcessorValueTreeState& parameters;
    std::array<Row, tx::kNumModSlots> rows;
    juce::Image background;
    float backgroundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MatrixView)
};
} // namespace ui
