// Full repaints of the effects page and the arpeggiator page (with every child) into a
// 1168 x 520 image at pixel scales 1 and 2 (state.range(0)), with the look and feel of the
// editor installed and the live pictures busy: effects on, notes held, a pattern running.
#include "BenchProcessor.h"

#include "ui/NeonLookAndFeel.h"
#include "ui/pages/ArpPage.h"
#include "ui/pages/FxPage.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
struct PagesBench : BenchProcessor
{
    PagesBench()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        for (const char* id : { "dist_on", "frc_on", "res_on", "dly_on", "rev_on", "arp_on", "chord_on" })
            setValue(id, 1.0f);
    }

    ~PagesBench() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    ui::NeonLookAndFeel lookAndFeel;
    std::vector<ui::Knob*> knobs;
};

void paintRepeatedly(benchmark::State& state, juce::Component& page)
{
    const float scale = float(state.range(0));
    juce::Image image(juce::Image::ARGB, int(1168 * scale), int(520 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        page.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
}

void fxPageRepaint(benchmark::State& state)
{
    PagesBench bench;
    bench.play({ 48, 55, 60, 64 }, 40);
    ui::FxPage page(*bench.processor, bench.knobs);
    page.setBounds(0, 0, 1168, 520);
    page.rackList.onHover(3);
    paintRepeatedly(state, page);
}

void arpPageRepaint(benchmark::State& state)
{
    PagesBench bench;
    ui::ArpPage page(*bench.processor, bench.knobs);
    page.setBounds(0, 0, 1168, 520);
    bench.play({ 60, 64, 67 }, 1);
    for (int i = 0; i < 200; ++i)
    {
        bench.play({}, 1);
        page.arpView.followPlayedNotes();
    }
    paintRepeatedly(state, page);
}
} // namespace

BENCHMARK(fxPageRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(arpPageRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
