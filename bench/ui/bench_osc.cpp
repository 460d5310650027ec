// The oscillator page's costs: a 256-frame commit of the wavetable editor, the page's full
// repaint and one frame of a filter display.
#include "BenchProcessor.h"

#include "engine/wavetables/FrameTools.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/pages/FilterDisplay.h"
#include "ui/pages/OscPage.h"
#include "ui/pages/WavetableEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct Prepared : BenchProcessor
{
    ui::NeonLookAndFeel lookAndFeel;
};

tx::UserTable fullTable()
{
    tx::UserTable t;
    for (int i = 0; i < tx::kMaxFrames; ++i)
        t.frames.push_back(tx::frameFromHarmonics({1.0f, 0.5f, 0.002f * float(i), 0.25f}));
    return t;
}

void paintInto(juce::Component& c, juce::Image& image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}

// What the message thread spends on a commit: the copy handed over; the build runs elsewhere.
void BM_EditorCommit256(benchmark::State& state)
{
    Prepared p;
    ui::WavetableEditor editor(*p.processor);
    editor.setBounds(0, 0, 1168, 520);
    editor.table = fullTable();
    for (auto _ : state)
    {
        editor.commit();
        state.PauseTiming();
        p.processor->finishDeferredUserTables();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorCommit256)->Unit(benchmark::kMillisecond);

// The whole commit until the engine plays the table: build and publish.
void BM_EditorCommit256UntilPlayed(benchmark::State& state)
{
    Prepared p;
    ui::WavetableEditor editor(*p.processor);
    editor.table = fullTable();
    for (auto _ : state)
    {
        editor.commit();
        p.processor->finishDeferredUserTables();
    }
}
BENCHMARK(BM_EditorCommit256UntilPlayed)->Unit(benchmark::kMillisecond);

void BM_OscPageRepaint(benchmark::State& state)
{
    Prepared p;
    std::vector<ui::Knob*> knobs;
    ui::OscPage page(*p.processor, knobs);
    page.setLookAndFeel(&p.lookAndFeel);
    page.setBounds(0, 0, 1168, 520);
    p.processor->setUserTable(0, fullTable());
    for (const char* id : {"osc_b_on", "osc_c_on", "sub_on", "noise_on", "flt2_on"})
        p.processor->parameters.getParameter(id)->setValueNotifyingHost(1.0f);
    juce::Image image(juce::Image::ARGB, 1168, 520, true);
    for (auto _ : state)
        paintInto(page, image);
    page.setLookAndFeel(nullptr);
}
BENCHMARK(BM_OscPageRepaint)->Unit(benchmark::kMillisecond);

void BM_FilterDisplayFrame(benchmark::State& state)
{
    Prepared p;
    ui::FilterDisplay display(*p.processor, 0);
    display.setBounds(0, 0, 172, 146);
    p.setValue("flt_type", float(state.range(0)));
    juce::Image image(juce::Image::ARGB, 172, 146, true);
    for (auto _ : state)
        paintInto(display, image);
}
BENCHMARK(BM_FilterDisplayFrame)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
} // namespace


namespace
{
// One 25 ms animation frame of a wavetable display of a 256-frame table, oscillator on.
void BM_WavetableDisplayFrame(benchmark::State& state)
{
    Prepared p;
    ui::WavetableDisplay display(*p.processor, 0);
    display.setBounds(0, 0, 361, 92);
    p.processor->setUserTable(0, fullTable());
    juce::Image image(juce::Image::ARGB, 361, 92, true);
    for (auto _ : state)
        paintInto(display, image);
}
BENCHMARK(BM_WavetableDisplayFrame)->Unit(benchmark::kMillisecond);
} // namespace
