// Paint costs of the modulation views, painted into images the size the editor shows them at
// pixel scales 1 and 2 (state.range(0)).
#include "BenchProcessor.h"

#include "params/Limits.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/pages/LfoEditor.h"
#include "ui/pages/MatrixView.h"
#include "ui/pages/ModPage.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A 64-point drawn shape, bent segments and all; `lift` moves every value a little.
std::vector<tx::LfoPoint> shape64(float lift)
{
    std::vector<tx::LfoPoint> points;
    for (int j = 0; j < 64; ++j)
        points.push_back({float(j) / 63.0f, 0.9f * std::sin(float(j) * 0.7f) + lift, float(j % 5) * 0.3f - 0.6f});
    return points;
}

struct ModViews : BenchProcessor
{
    ModViews()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        processor->setLfoShape(0, shape64(0.0f));
        setValue(tx::kLfoBase, 6.0f);
        // A few routes, so the matrix has coloured rows.
        for (int slot = 0; slot < 8; ++slot)
            for (int field = 0; field < 3; ++field)
                setValue(tx::kModSlotBase + 3 * slot + field,
                         field == 0 ? float(1 + slot * 2) : field == 1 ? float(3 + slot) : 0.4f);
        play({}, 1);
        page = std::make_unique<ui::ModPage>(*processor, knobs);
        page->setBounds(0, 0, 1168, 520);
        matrix = std::make_unique<ui::MatrixView>(processor->parameters);
        matrix->setBounds(0, 0, 1168, 520);
    }
    ~ModViews()
    {
        matrix.reset();
        page.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    ui::NeonLookAndFeel look;
    std::vector<ui::Knob*> knobs;
    std::unique_ptr<ui::ModPage> page;
    std::unique_ptr<ui::MatrixView> matrix;
};

ModViews& views()
{
    static ModViews v;
    return v;
}

juce::Image imageFor(const juce::Component& c, const benchmark::State& state)
{
    const int scale = int(state.range(0));
    return juce::Image(juce::Image::ARGB, c.getWidth() * scale, c.getHeight() * scale, true);
}

void paintInto(juce::Component& c, juce::Image& image)
{
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    g.addTransform(juce::AffineTransform::scale(float(image.getWidth()) / float(c.getWidth())));
    c.paintEntireComponent(g, false);
}

void BM_ModPageRepaint(benchmark::State& state)
{
    auto& page = *views().page;
    juce::Image image = imageFor(page, state);
    for (auto _ : state)
        paintInto(page, image);
}
BENCHMARK(BM_ModPageRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A frame of the 16 ms timer: the playhead moves on, the tick repaints what it asks for.
void BM_LfoEditorFrameCustom64(benchmark::State& state)
{
    auto& v = views();
    auto& editor = v.page->getLfoEditor();
    juce::Image image = imageFor(editor, state);
    paintInto(editor, image);
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase = std::fmod(phase + 0.013f, 1.0f);   // 0.8 Hz at 60 frames a second
        v.processor->lfoPhases[0].store(phase);
        const juce::Rectangle<int> area = editor.advanceFrame();
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(float(state.range(0))));
        g.reduceClipRegion(area);
        editor.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_LfoEditorFrameCustom64)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A frame of a point drag: the shape changes before every frame, so nothing drawn is reused.
void BM_LfoEditorFrameWhileEditing(benchmark::State& state)
{
    auto& v = views();
    auto& editor = v.page->getLfoEditor();
    juce::Image image = imageFor(editor, state);
    const std::vector<tx::LfoPoint> shapes[2] = {shape64(0.05f), shape64(-0.05f)};
    int k = 0;
    for (auto _ : state)
    {
        v.processor->setLfoShape(0, shapes[k ^= 1]);
        editor.advanceFrame();
        paintInto(editor, image);
    }
    v.processor->setLfoShape(0, shape64(0.0f));
}
BENCHMARK(BM_LfoEditorFrameWhileEditing)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MatrixViewRepaint(benchmark::State& state)
{
    auto& matrix = *views().matrix;
    juce::Image image = imageFor(matrix, state);
    for (auto _ : state)
        paintInto(matrix, image);
}
BENCHMARK(BM_MatrixViewRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
