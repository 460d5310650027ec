// Costs of the editor window on one core at scale 1: opening it (construction and first
// paint at 1200 x 840), an idle tick of the main view's 33 ms timer, a full repaint, one
// visualizer frame, and Generate per role (which runs on the message thread).
#include "BenchProcessor.h"

#include "generator/Generator.h"
#include "params/ParamTable.h"
#include "ui/Knob.h"
#include "ui/ParamWrite.h"
#include "ui/pages/TonnixEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// A chord of four notes held from the first block on.
void playChord(BenchProcessor& s, int blocks) { s.play({48, 55, 60, 64}, blocks, 0.9f); }

BenchProcessor& session()
{
    static BenchProcessor s;
    return s;
}

void paint(juce::Component& c, juce::Image& target)
{
    juce::Graphics g(target);
    c.paintEntireComponent(g, false);
}

void BM_EditorOpen(benchmark::State& state)
{
    auto& s = session();
    juce::Image image(juce::Image::ARGB, 1200, 840, true);
    for (auto _ : state)
    {
        TonnixEditor editor(*s.processor);
        paint(editor, image);
        benchmark::DoNotOptimize(image.getPixelAt(600, 420));
    }
}
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleTick(benchmark::State& state)
{
    auto& s = session();
    TonnixEditor editor(*s.processor);
    auto& view = editor.getMainView();
    view.tick();
    for (auto _ : state)
        view.tick();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// A tick right after a parameter moved: it flushes the parameter tree into the undo history.
void BM_TickAfterAChange(benchmark::State& state)
{
    auto& s = session();
    TonnixEditor editor(*s.processor);
    auto& view = editor.getMainView();
    auto* master = s.processor->paramObjects[0];
    float v = 0.2f;
    for (auto _ : state)
    {
        state.PauseTiming();
        v = v > 0.5f ? 0.2f : v + 0.01f;
        master->setValueNotifyingHost(v);
        state.ResumeTiming();
        view.tick();
    }
}
BENCHMARK(BM_TickAfterAChange)->Unit(benchmark::kMicrosecond);

// The same tick with a knob on every modulatable parameter in the list (about as many as
// the finished pages register), four of them modulated.
void BM_IdleTickWithEveryModulatableKnob(benchmark::State& state)
{
    auto& s = session();
    TonnixEditor editor(*s.processor);
    auto& view = editor.getMainView();
    std::vector<std::unique_ptr<ui::Knob>> extra;
    for (int index : modDestinations())
        if (index >= 0)
        {
            extra.push_back(std::make_unique<ui::Knob>(s.processor->parameters, index));
            extra.back()->setBounds(0, 0, 62, 62);
            view.knobs.push_back(extra.back().get());
        }
    for (int j = 0; j < 4; ++j)
    {
        ui::setParamNotifyingHost(s.processor->parameters, 236 + 3 * j, float(j + 1));
        ui::setParamNotifyingHost(s.processor->parameters, 237 + 3 * j, 0.5f);
        ui::setParamNotifyingHost(s.processor->parameters, 235 + 3 * j, 5.0f);
    }
    view.tick();
    for (auto _ : state)
        view.tick();
    state.counters["knobs"] = double(view.knobs.size());
    for (int j = 0; j < 4; ++j)
        ui::setParamNotifyingHost(s.processor->parameters, 235 + 3 * j, 0.0f);
    view.knobs.resize(view.knobs.size() - extra.size());
}
BENCHMARK(BM_IdleTickWithEveryModulatableKnob)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state)
{
    auto& s = session();
    TonnixEditor editor(*s.processor);
    editor.getMainView().showPage(int(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "Osc page" : "FX page");
    juce::Image image(juce::Image::ARGB, 1200, 840, true);
    paint(editor, image);   // the background cache is drawn once, outside the measure
    for (auto _ : state)
    {
        paint(editor.getMainView(), image);
        benchmark::DoNotOptimize(image.getPixelAt(600, 420));
    }
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Analysis and paint of one frame while a chord sounds (trace, bands and sparks all live).
void BM_VisualizerFrame(benchmark::State& state)
{
    auto& s = session();
    ui::Visualizer visualizer(*s.processor);
    visualizer.setSize(1168, 96);
    juce::Image image(juce::Image::ARGB, 1168, 96, true);
    playChord(s, 8);
    for (int i = 0; i < 60; ++i)
    {
        playChord(s, 1);
        visualizer.analyse();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        playChord(s, 1);   // about one frame's worth of new samples
        state.ResumeTiming();
        visualizer.analyse();
        paint(visualizer, image);
    }
    state.counters["particles"] = double(visualizer.getParticles().size());
}
BENCHMARK(BM_VisualizerFrame)->Unit(benchmark::kMillisecond);

void BM_GenerateRole(benchmark::State& state)
{
    auto& s = session();
    const auto& roles = generatorRoles();
    const auto role = juce::String(roles[size_t(state.range(0))]);
    state.SetLabel(role.toStdString());
    double worst = 0.0;
    for (auto _ : state)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        benchmark::DoNotOptimize(s.processor->generatePreset("House", role));
        worst = std::max(worst, juce::Time::getMillisecondCounterHiRes() - start);
    }
    // Generate stays on the message thread while its slowest call is well below 150 ms.
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_GenerateRole)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->Iterations(16);
} // namespace
