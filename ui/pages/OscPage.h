#pragma once

#include "processor/TonnixProcessor.h"
#include "ui/Page.h"
#include "ui/pages/FilterDisplay.h"
#include "ui/pages/WavetableDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ui
{
class Knob;

// The "Osc" page: oscillators A, B and C side by side with their wavetable displays, and
// below them the sub, the noise and the two filters with their response displays.
class OscPage : public Page
{
public:
    OscPage(TonnixProcessor& processor, std::vector<Knob*>& knobList);
    ~OscPage() override;

    void resized() override;
    // The base's section panels, drawn once per size and pixel scale and then reused.
    void paint(juce::Graphics& g) override;

    // The controls of one oscillator; the page base owns them, the record points to them.
    struct OscControls
    {
        int section = -1;
        juce::ToggleButton* on = nullptr;
        juce::ComboBox* table = nullptr;
        juce::ComboBox* route = nullptr;
        juce::ComboBox* warp1 = nullptr;
        juce::ComboBox* warp2 = nullptr;
        juce::TextButton* edit = nullptr;
        std::unique_ptr<WavetableDisplay> display;
        std::vector<juce::Component*> row1;
        std::vector<juce::Component*> row2;
        Knob* warp1Amount = nullptr;
        Knob* warp2Amount = nullptr;
    };

    struct FilterControls
    {
        int section = -1;
        juce::ToggleButton* on = nullptr;
        juce::ComboBox* type = nullptr;
        std::unique_ptr<FilterDisplay> display;
        std::vector<juce::Component*> row1;
        std::vector<juce::Component*> row2;
    };

    std::function<void(int osc)> onEditTable;
    std::array<OscControls, 3> osc;
    int subSection = -1;
    juce::ToggleButton* subOn = nullptr;
    juce::ComboBox* subShape = nullptr;
    juce::ComboBox* subRoute = nullptr;
    std::vector<juce::Component*> subKnobs;
    int noiseSection = -1;
    juce::ToggleButton* noiseOn = nullptr;
    juce::ComboBox* noiseType = nullptr;
    juce::ComboBox* noiseRoute = nullptr;
    std::vector<juce::Component*> noiseKnobs;
    std::array<FilterControls, 2> filters;
    juce::ComboBox* routingCombo = nullptr;

private:
    void buildOscillator(int o);
    void buildFilter(int k);
    void layOutOscillator(int o);
    void layOutFilter(int k);
    void editTable(int o);

    juce::Image panels;
    float panelsScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscPage)
};
} // namespace ui
