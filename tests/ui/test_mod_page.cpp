/*
 * Tests the modulation page: macro knob labels, LFO tabs and shape buttons, the sync switch, and
 * dragging an envelope onto a knob. Most tests act on a page from the fixture and check the
 * parameters, the processor's LFO shapes or the state of the controls. Changes that arrive by
 * timer or posted message need the message loop pumped before they are read. Two tests build a
 * whole main view to follow a preset's names and a new route across pages, and the last paints
 * while another thread renders audio.
 */
#include "HostLog.h"
#include "MessagePump.h"
#include "MouseGestures.h"
#include "PageFixture.h"

#include "engine/Lfo.h"
#include "params/Limits.h"
#include "ui/Knob.h"
#include "ui/pages/LfoShapePresets.h"
#include "ui/pages/MainView.h"
#include "ui/pages/ModPage.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <atomic>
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

// The page's displays read what the audio thread writes (parameters, the LFO phase mirror,
// the live custom table) while blocks render and shapes are published; under the thread
// sanitizer this shows every such read is one it allows.
TEST_F(ModPageTest, PaintsWhileTheAudioThreadRenders)
{
    // The custom shape makes the audio thread read the table that the loop below keeps replacing.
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
                // The note is sent in the first block only; clearing the buffer lets it sound on
                // instead of starting again with each block.
                midi.clear();
            }
        });
    for (int k = 0; k < 30; ++k)
    {
        // The middle point moves from x = 0.3 to 0.59, so the points stay in order between the
        // fixed ends at 0 and 1.
        processor->setLfoShape(0, {{0, -1, 0}, {0.3f + 0.01f * float(k), 1, 0.2f}, {1, -1, 0}});
        setRaw(tx::kEnvBase + 1, 0.1f + 0.1f * float(k));
        // This must not become an ASSERT: returning early would skip the join, and destroying a
        // thread that is still joinable ends the program.
        EXPECT_GT(paintToImage(*page).getWidth(), 0);
    }
    running.store(false);
    audio.join();
}
