// Paint cost of the editor kit: one knob, and a page of 40 knobs in four sections painted
// into a 1200 x 840 image where the main view puts its pages (1168 x 520 at 16, 104), at
// pixel scales 1 and 2 (state.range(0)).
#include "BenchProcessor.h"

#include "ui/Modulation.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/Page.h"
#include "ui/Palette.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
struct KitBench : BenchProcessor
{
    KitBench()
    {
        // A few routes so rings, tags and live markers are drawn as in a real patch.
        route(0, 5, "osc_a_pos", 0.4f);
        route(1, 2, "osc_a_pos", -0.2f);
        route(2, 17, "flt_cutoff", 0.3f);
        route(3, 6, "osc_b_level", 0.25f);
    }

    void route(int slot, int source, const char* destination, float amount)
    {
        setValue(ui::modSourceParam(slot), float(source));
        setValue(ui::modDestinationParam(slot), float(ui::modDestinationPosition(paramIndex(destination))));
        setValue(ui::modAmountParam(slot), amount);
    }
};

KitBench& shared()
{
    static KitBench bench;
    return bench;
}

// Forty modulatable knobs in four sections of ten, as a dense real page would be.
class FortyKnobPage : public ui::Page
{
public:
    FortyKnobPage(TonnixProcessor& p, std::vector<ui::Knob*>& list) : ui::Page(p, list)
    {
        const juce::Colour accents[] = { ui::Palette::cyan, ui::Palette::violet, ui::Palette::magenta,
                                         ui::Palette::lime };
        for (int s = 0; s < 4; ++s)
            addSection("SECTION " + juce::String(s + 1), accents[s], 38.0f, s == 0 ? "WT" : "");
        const auto& destinations = modDestinations();
        for (int k = 0; k < 40; ++k)
            addKnob(destinations[size_t(1 + k)]);
        setBounds(16, 104, 1168, 520);
    }

    void resized() override
    {
        for (int s = 0; s < 4; ++s)
        {
            const juce::Rectangle<int> area((s % 2) * 588, (s / 2) * 264, 580, 256);
            section(s).bounds = area;
            for (int row = 0; row < 2; ++row)
            {
                std::vector<juce::Component*> line;
                for (int i = 0; i < 5; ++i)
                    line.push_back(knobs[size_t(s * 10 + row * 5 + i)].get());
                ui::layoutRow(line, area.reduced(12).withTrimmedTop(28 + row * 106).withHeight(96));
            }
        }
    }
};

// Paints the component at its position in the image, as its parent would.
void paintInto(juce::Component& component, juce::Image& image, float scale)
{
    image.clear(image.getBounds());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::translation(float(component.getX()), float(component.getY()))
                       .scaled(scale));
    component.paintEntireComponent(g, false);
}

void BM_KnobPaint(benchmark::State& state)
{
    const float scale = float(state.range(0));
    ui::NeonLookAndFeel lookAndFeel;
    ui::Knob knob(shared().processor->parameters, paramIndex("osc_a_pos"));
    knob.setLookAndFeel(&lookAndFeel);
    knob.setBounds(0, 0, 80, 96);
    knob.updateModulation(0.1f, 0);
    juce::Image image(juce::Image::ARGB, int(80 * scale), int(96 * scale), true);
    for (auto _ : state)
        paintInto(knob, image, scale);
    knob.setLookAndFeel(nullptr);
}
BENCHMARK(BM_KnobPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PageOfFortyKnobsPaint(benchmark::State& state)
{
    const float scale = float(state.range(0));
    ui::NeonLookAndFeel lookAndFeel;
    std::vector<ui::Knob*> knobList;
    FortyKnobPage page(*shared().processor, knobList);
    page.setLookAndFeel(&lookAndFeel);
    for (ui::Knob* knob : knobList)
        knob->updateModulation(0.1f, 0);
    juce::Image image(juce::Image::ARGB, int(1200 * scale), int(840 * scale), true);
    for (auto _ : state)
        paintInto(page, image, scale);
    page.setLookAndFeel(nullptr);
}
BENCHMARK(BM_PageOfFortyKnobsPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// The main view's 33 ms modulation tick: every knob of the editor (about 130) rereads the
// matrix for its routes. Nothing changes between ticks, so nothing repaints.
void BM_ModulationTickOf130Knobs(benchmark::State& state)
{
    auto& parameters = shared().processor->parameters;
    const auto& destinations = modDestinations();
    std::vector<std::unique_ptr<ui::Knob>> knobs;
    for (int k = 0; k < 130; ++k)
        knobs.push_back(std::make_unique<ui::Knob>(parameters, destinations[size_t(1 + k % 98)]));
    for (auto _ : state)
        for (auto& knob : knobs)
            benchmark::DoNotOptimize(knob->updateModulation(0.0f, 0));
}
BENCHMARK(BM_ModulationTickOf130Knobs)->Unit(benchmark::kMicrosecond);
} // namespace
