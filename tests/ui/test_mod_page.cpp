#include "HostLog.h"
#include "KitProbes.h"
#include "MessagePump.h"
#include "MouseGestures.h"
#include "PageFixture.h"

#include "engine/Lfo.h"
#include "processor/LfoShape.h"
#include "params/Limits.h"
#include "ui/Knob.h"
#include "ui/pages/LfoShapePresets.h"
#include "ui/pages/MainView.h"
#include "ui/pages/ModPage.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <memory>
#include <vector>

namespace
{
// Index of one LFO's parameter. The tests use offset 0 for the shape, 1 for the rate and 3 for
// sync.
int lfoParam(int l, int offset) { return tx::kLfoBase + tx::kLfoStride * l + offset; }

using ModPageTest = PageFixture<ui::ModPage>;
} // namespace

TEST_F(ModPageTest, MacroKnobsAreNamedByThePreset)
{
    struct Case
    {
        juce::StringArray names;
        juce::StringArray labels;
    };
    // An empty name and a missing one both fall back to the numbered label: in the second case
    // macro 2 is empty and macro 4 is past the end of the list.
    const Case cases[] = {
        {{"Cutoff", "Space", "Drive", "Wobble"}, {"Cutoff", "Space", "Drive", "Wobble"}},
        {{"Cutoff", "", "Drive"}, {"Cutoff", "Macro 2", "Drive", "Macro 4"}},
        {{}, {"Macro 1", "Macro 2", "Macro 3", "Macro 4"}},
        {{"", "", "", "Last"}, {"Macro 1", "Macro 2", "Macro 3", "Last"}},
    };
    for (const Case& c : cases)
    {
        page->setMacroNames(c.names);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(page->macroKnob(i).getLabel(), c.labels[i]) << "macro " << i + 1;
    }
    // A renamed knob is still the one the main view feeds and still moves its macro.
    page->setMacroNames({"Bright"});
    ui::Knob& knob = page->macroKnob(0);
    // Exactly one entry shows that renaming neither dropped the knob from the shared list nor
    // registered it again.
    EXPECT_EQ(std::count(knobs.begin(), knobs.end(), &knob), 1);
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(790, 272, 92, 80));
    EXPECT_TRUE(knob.isVisible());
    knob.getSlider().setValue(0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw(tx::kMacroBase), 0.75f);
    // Five renames so far must leave the total at 20 + 8 + 4 = 32.
    EXPECT_EQ(knobs.size(), size_t(4 * 5 + 8 + 4));
}

TEST_F(ModPageTest, MacroNamesFollowALoadedPresetInTheEditor)
{
    ui::MainView view(*processor);
    ASSERT_TRUE(processor->loadStateJson(
        R"({"format": "tonnix-state", "preset": {"name": "Named", "macros": ["Growl", "", "Air"]}})"));
    // The labels are read only after pumping, since the page takes up the new preset's names
    // through the message loop.
    pumpMessages(60);
    EXPECT_EQ(view.modPage.macroKnob(0).getLabel(), "Growl");
    EXPECT_EQ(view.modPage.macroKnob(1).getLabel(), "Macro 2");
    EXPECT_EQ(view.modPage.macroKnob(2).getLabel(), "Air");
    EXPECT_EQ(view.modPage.macroKnob(3).getLabel(), "Macro 4");
    // A preset without a macro list must also clear the names of the one before, so "Growl" may
    // not remain.
    ASSERT_TRUE(processor->loadStateJson(R"({"format": "tonnix-state", "preset": {"name": "Plain"}})"));
    pumpMessages(60);
    EXPECT_EQ(view.modPage.macroKnob(0).getLabel(), "Macro 1");
}

TEST_F(ModPageTest, SyncFromTheHostSwapsRateForDivisionWithinATick)
{
    page->selectLfo(3);
    for (int l = 0; l < tx::kNumLfos; ++l)
    {
        EXPECT_EQ(page->lfo(l).shape->isVisible(), l == 3);
        EXPECT_EQ(page->lfo(l).rate->isVisible(), l == 3);
        EXPECT_FALSE(page->lfo(l).division->isVisible());
    }
    // Sync is changed through the parameters, as a host would, and no page method is called. The
    // page has to notice on its own timer, so the wait below covers one interval plus some slack.
    setRaw(lfoParam(3, 3), 1.0f);
    setRaw(lfoParam(5, 3), 1.0f);   // another LFO's sync shows nothing
    pumpMessages(ui::ModPage::kTimerMs + 60);
    EXPECT_FALSE(page->lfo(3).rate->isVisible());
    EXPECT_TRUE(page->lfo(3).division->isVisible());
    EXPECT_FALSE(page->lfo(5).division->isVisible());
    EXPECT_FALSE(page->lfo(5).rate->isVisible());
}

TEST_F(ModPageTest, ATabSelectsOnAClickButNotOnADrag)
{
    ui::LfoTab& tab = page->tab(4);
    MouseGesture{tab, {20, 10}}.run({{22, 12}});   // rounds to 3 px: a click
    EXPECT_EQ(page->getSelectedLfo(), 4);
    EXPECT_TRUE(tab.selected);
    EXPECT_FALSE(page->tab(0).selected);
    // Selecting a tab has to move the shape editor along with it, or edits would go to another LFO
    // than the one shown.
    EXPECT_EQ(page->getLfoEditor().getLfoIndex(), 4);

    MouseGesture{page->tab(6), {20, 10}}.run({{24, 10}});   // 4 px: a drag
    EXPECT_EQ(page->getSelectedLfo(), 4);
    EXPECT_FALSE(page->tab(6).selected);
}

TEST_F(ModPageTest, ShapeButtonsDrawACustomShapeOnTheSelectedLfo)
{
    page->selectLfo(2);
    const juce::StringArray& names = ui::lfoShapePresetNames();
    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        // Starting from sine makes each press a real change of the shape parameter, which gives
        // undo something to restore.
        setRaw(lfoParam(2, 0), float(tx::kLfoSine));
        // Flushing first keeps the step to sine out of the transaction that is undone below.
        processor->parameters.copyState();
        processor->undoManager.beginNewTransaction();
        HostLog host(*processor);
        page->shapeButton(i).onClick();
        EXPECT_EQ(int(raw(lfoParam(2, 0))), tx::kLfoCustom);
        EXPECT_EQ(processor->getLfoShape(2), ui::lfoShapePreset(names[i]));
        // The points are stored apart from the parameters, so the host sees a single gesture, on
        // the shape choice.
        EXPECT_EQ(host.begins, std::vector<int>{lfoParam(2, 0)});
        EXPECT_EQ(host.ends, host.begins);
        processor->parameters.copyState();
        ASSERT_TRUE(processor->undoManager.undo());
        EXPECT_EQ(int(raw(lfoParam(2, 0))), tx::kLfoSine);
    }
    // LFO 1 was never selected here, so it must still have its default shape.
    EXPECT_TRUE(tx::isDefaultLfoShape(processor->getLfoShape(0)));

    page->shapeButton(5).onClick();   // "Rand"
    EXPECT_EQ(page->shapeButton(5).getButtonText(), "Rand");
    EXPECT_EQ(int(raw(lfoParam(2, 0))), tx::kLfoCustom);
    const auto shape = processor->getLfoShape(2);
    // A random shape has no fixed points to compare with, so just its size is checked.
    EXPECT_GE(shape.size(), 5u);
    EXPECT_LE(shape.size(), 10u);
}

TEST(RandomLfoShape, EqualStepsFromZeroToOne)
{
    // Fixed seeds make a failure repeatable.
    for (int seed = 0; seed < 200; ++seed)
    {
        juce::Random random(seed);
        const auto points = ui::randomLfoShape(random);
        ASSERT_GE(points.size(), 5u);
        ASSERT_LE(points.size(), 10u);
        // Five points give a step of 0.25 and x values 0, 0.25, 0.5, 0.75 and 1.
        const float step = 1.0f / float(points.size() - 1);
        for (size_t j = 0; j < points.size(); ++j)
        {
            EXPECT_FLOAT_EQ(points[j].x, float(j) * step);
            EXPECT_GE(points[j].y, -1.0f);
            EXPECT_LE(points[j].y, 1.0f);
            EXPECT_GE(points[j].curve, -0.6f);
            EXPECT_LE(points[j].curve, 0.6f);
        }
        // The comparison here is exact, unlike in the loop: the last point may not fall short of 1
        // through rounding.
        EXPECT_EQ(points.back().x, 1.0f);
    }
}

TEST_F(ModPageTest, DraggingAnEnvelopeOntoAKnobRoutesItInTheMatrixView)
{
    ui::MainView view(*processor);
    view.setSize(ui::MainView::kDesignWidth, ui::MainView::kDesignHeight);
    view.setVisible(true);
    // The page has to be showing, because a hidden knob takes no drop.
    view.showPage(1);
    ui::ModPage& mod = view.modPage;
    ui::EnvelopeDisplay& env = *mod.envelope(2).display;
    ui::Knob& rate = *mod.lfo(0).rate;
    // From the empty bottom right of envelope 3's display to the LFO 1 Rate knob.
    const juce::Point<float> start(float(env.getWidth()) - 4, float(env.getHeight()) - 4);
    // Mouse positions stay relative to the component that was pressed, even when the pointer is
    // over another one. The first step already leaves the display, 16 px below its bottom edge.
    const juce::Point<float> onKnob = env.getLocalPoint(&rate, rate.getLocalBounds().getCentre().toFloat());
    MouseGesture{env, start}.run({start.translated(-30, 20), onKnob});

    const ui::MatrixView::Row& row = view.matrixView.row(0);
    EXPECT_EQ(row.source.getText(), "Env 3");
    EXPECT_EQ(row.destination.getText(), juce::String(paramSpecs()[size_t(lfoParam(0, 1))].name));
    EXPECT_NEAR(row.amount.getValue(), 0.35, 1e-6);
}

namespace
{
// The topmost pixel of column x between rows y0 and y1 that `is` accepts, or -1.
template <typename Test>
int topmostRow(const juce::Image& image, int x, int y0, int y1, Test is)
{
    for (int y = y0; y < y1; ++y)
        if (is(image.getPixelAt(x, y)))
            return y;
    return -1;
}

// The columns of the LFO editor's plot whose curve does not pass within 2 px of where the
// table puts it: the stroke in each column against the table's value there. Columns
// near a stored point or a segment's circle are left out (their dots and rings cover the
// stroke), so what remains is the curve the editor drew from the engine's live table.
int columnsOffTheTable(const juce::Image& image, juce::Rectangle<int> editor, const std::vector<tx::LfoPoint>& points,
                       const std::array<float, tx::kLfoTableSize>& table)
{
    const double plotWidth = editor.getWidth() - 28, plotHeight = editor.getHeight() - 40;
    const double left = editor.getX() + 14, mid = editor.getY() + 20 + plotHeight / 2;
    int off = 0;
    for (int x = int(left) + 2; x < int(left + plotWidth) - 2; ++x)
    {
        const double f = (x + 0.5 - left) / plotWidth;
        bool nearMark = false;
        for (size_t j = 0; j < points.size(); ++j)
        {
            nearMark = nearMark || std::abs(f - points[j].x) * plotWidth < 8;
            if (j > 0)
                nearMark = nearMark || std::abs(f - 0.5 * (points[j - 1].x + points[j].x)) * plotWidth < 8;
        }
        if (nearMark)
            continue;
        const int entry = std::clamp(int(f * tx::kLfoTableSize), 0, tx::kLfoTableSize - 1);
        const double expected = mid - table[size_t(entry)] * plotHeight / 2;
        const int y = int(std::lround(expected));
        off += topmostRow(image, x, y - 2, y + 3, kitprobe::isMagenta) < 0 ? 1 : 0;
    }
    return off;
}

// The envelope curve's height in the middle of its sustain stretch, as the sustain level it
// shows (0 at the bottom row, 1 at the top), from the geometry of the envelope display.
double drawnSustain(const juce::Image& image, juce::Rectangle<int> display, float attack, float decay)
{
    const double u = (display.getWidth() - 20) * 0.25, bottom = display.getHeight() - 10;
    const double sustainStart = 10 + std::sqrt(attack / 10.0) * u + std::sqrt(decay / 10.0) * u;
    const int x = display.getX() + int(sustainStart + 0.35 * u);
    const int y = topmostRow(image, x, display.getY(), display.getBottom(), kitprobe::isCyanish);
    return y < 0 ? -1.0 : (bottom - (y - display.getY() + 0.5)) / (bottom - 10);
}
} // namespace

// The page's displays read what the audio thread writes (parameters, the LFO phase mirror,
// the live custom table) while blocks render and shapes are published; under the thread
// sanitizer this shows every such read is one it allows. Each painting shows the shape and
// the envelope just set.
TEST_F(ModPageTest, PaintsWhileTheAudioThreadRenders)
{
    setRaw(lfoParam(0, 0), float(tx::kLfoCustom));
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
            juce::AudioBuffer<float> buffer(2, 256);
            while (running.load())
            {
                processor->processBlock(buffer, midi);
                midi.clear();
            }
        });
    const juce::Rectangle<int> editor = page->getLfoEditor().getBounds();
    const juce::Rectangle<int> envelope = page->envelope(0).display->getBounds();
    for (int k = 0; k < 30; ++k)
    {
        SCOPED_TRACE(::testing::Message() << "painting " << k);
        // The peak leaps across the plot from one painting to the next: a stale table shows.
        const float peak = k % 2 == 0 ? 0.2f + 0.01f * float(k) : 0.8f - 0.01f * float(k);
        const float sustain = 0.1f + 0.03f * float(k);
        const std::vector<tx::LfoPoint> shape = {{0, -1, 0}, {peak, 1, 0.2f}, {1, -1, 0}};
        processor->setLfoShape(0, shape);
        setRaw(tx::kEnvBase + 2, sustain);
        const juce::Image image = paintToImage(*page);
        EXPECT_LT(columnsOffTheTable(image, editor, shape, tx::renderLfoShape(shape)), 12);
        EXPECT_NEAR(drawnSustain(image, envelope, raw(tx::kEnvBase), raw(tx::kEnvBase + 1)), sustain, 0.02);
    }
    running.store(false);
    audio.join();
}
