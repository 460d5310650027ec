/*
 * Tests dragging a modulation source from its chip onto a knob, which writes a route into a
 * modulation slot. Most tests use a small bench with one chip, four knobs and an overlay, and send
 * mouse events straight to the chip; the last two use the real editor to cover page tabs. Results
 * are read from the slot parameters and from the overlay's drag state. A drop goes to the first
 * slot whose source is 0, and a refused drop must leave the slots as they were but still end the
 * drag.
 */
#include "KitProbes.h"
#include "MessagePump.h"
#include "UiFixture.h"

#include "params/Limits.h"
#include "ui/Knob.h"
#include "ui/ModDragOverlay.h"
#include "ui/SourceChip.h"
#include "ui/pages/TonnixEditor.h"

#include <memory>
#include <vector>

namespace
{
constexpr int kSourceLfo1 = 5;
constexpr int kSourceEnv1 = 1;

// Gives the index of a slot's source parameter. The destination and amount follow at +1 and +2,
// which the helpers below rely on.
int sourceParam(int slot) { return tx::kModSlotBase + tx::kModSlotStride * slot; }

// A drag from the middle of the chip to a point of one of its parents.
juce::MouseEvent chipDrag(ui::SourceChip& chip, juce::Component& parent, juce::Point<float> pointInParent)
{
    // Mouse positions are relative to the chip, so the target is converted from its parent. The
    // press point (17, 11) is the middle of a 35 by 22 chip in whole pixels.
    return kitprobe::mouseEvent(chip, chip.getLocalPoint(&parent, pointInParent), {17.0f, 11.0f}, {}, true);
}

// A source chip, a few knobs and the overlay in one parent, laid out like a page.
struct DragBench
{
    DragBench(juce::AudioProcessorValueTreeState& parameters, int source) : chip(source, "SRC")
    {
        root.setSize(600, 300);
        root.setVisible(true);
        root.addAndMakeVisible(chip);
        chip.setBounds(10, 10, 35, 22);
        // Tests refer to these knobs by position: 0 and 1 are oscillator levels, 2 is an effect
        // knob and 3 cannot be modulated.
        for (const char* id : {"osc_a_level", "osc_b_level", "dist_drive", "master"})
        {
            knobs.push_back(std::make_unique<ui::Knob>(parameters, paramIndex(id)));
            root.addAndMakeVisible(*knobs.back());
            // The knob is already in the list, hence size() - 1. The left edges come out at 100,
            // 210, 320 and 430, so knob 0 has its centre at (131, 181).
            knobs.back()->setBounds(100 + 110 * int(knobs.size() - 1), 150, 62, 62);
        }
        // The overlay goes in last to lie above the knobs and covers the whole root. The chip is
        // not handed a pointer to it and has to find it by itself.
        root.addAndMakeVisible(overlay);
        overlay.setBounds(root.getLocalBounds());
    }

    juce::Point<float> centreOf(int knob) const { return knobs[size_t(knob)]->getBounds().getCentre().toFloat(); }

    // A press on the chip and a drag to a point of the root, then the release there.
    void dragTo(juce::Point<float> rootPoint) { chip.mouseDrag(chipDrag(chip, root, rootPoint)); }
    void dropAt(juce::Point<float> rootPoint)
    {
        // The drag comes before the release so that the overlay has already seen the pointer at
        // the drop point.
        dragTo(rootPoint);
        chip.mouseUp(chipDrag(chip, root, rootPoint));
    }
    void dropOn(int knob) { dropAt(centreOf(knob)); }

    // Members are destroyed in reverse order, so the root must stay first: the children then go
    // while their parent still exists.
    juce::Component root;
    ui::SourceChip chip;
    std::vector<std::unique_ptr<ui::Knob>> knobs;
    ui::ModDragOverlay overlay;
};

class ModDrag : public UiFixture
{
protected:
    float slotValue(int slot, int field) const { return raw(sourceParam(slot) + field); }
    void fillSlot(int slot, int source, int destination, float amount)
    {
        setRaw(sourceParam(slot), float(source));
        setRaw(sourceParam(slot) + 1, float(destination));
        setRaw(sourceParam(slot) + 2, amount);
    }
    // Counts slots by source alone; a destination or amount left in a slot with source 0 does not
    // make it used.
    int usedSlots() const
    {
        int n = 0;
        for (int j = 0; j < tx::kNumModSlots; ++j)
            n += int(slotValue(j, 0)) != 0 ? 1 : 0;
        return n;
    }
    // Returns the position in the destination list, which is what a slot stores, not the parameter
    // index. An id that is not modulatable gives the list's size, so pass only ids that are in it.
    static int destinationOf(const char* id)
    {
        const auto& d = modDestinations();
        return int(std::find(d.begin(), d.end(), paramIndex(id)) - d.begin());
    }
};

struct DropCase
{
    const char* name;
    int source;
    int knob;              // -1: empty space
    int slotsTakenBefore;  // slots 0.. filled with another source and destination first
    bool expectWrite;
};

TEST_F(ModDrag, DropTable)
{
    const DropCase cases[] = {
        {"free knob takes the first free slot", kSourceLfo1, 0, 0, true},
        {"after taken slots", kSourceLfo1, 1, 3, true},
        {"full slot list changes nothing", kSourceLfo1, 0, tx::kNumModSlots, false},
        {"no knob under the pointer", kSourceLfo1, -1, 0, false},
        {"envelope refused on an effect knob", kSourceEnv1, 2, 0, false},
        {"LFO accepted on an effect knob", kSourceLfo1, 2, 0, true},
        {"knob that is not modulatable", kSourceLfo1, 3, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one processor, so routes left by the previous case have to be cleared.
        for (int j = 0; j < tx::kNumModSlots; ++j)
            fillSlot(j, 0, 0, 0.0f);
        // The filler routes differ from the dropped one in both source and destination. Otherwise
        // the rule against duplicate routes could decide the result instead of the search for a
        // free slot.
        for (int j = 0; j < c.slotsTakenBefore; ++j)
            fillSlot(j, 13, destinationOf("osc_c_level"), 0.5f);

        DragBench bench(processor->parameters, c.source);
        // The empty point lies above the knobs, which start at y = 150, and far to the right of
        // the chip, which ends at x = 45.
        const auto target = c.knob >= 0 ? bench.centreOf(c.knob) : juce::Point<float>(580.0f, 20.0f);
        bench.dropAt(target);

        const int before = c.slotsTakenBefore;
        // With three slots taken the route has to land in slot 3 and bring the count to 4.
        EXPECT_EQ(usedSlots(), c.expectWrite ? before + 1 : before);
        EXPECT_EQ(bench.overlay.dragSource, 0);
        if (c.expectWrite)
        {
            // Three names are enough, as no case expects a write for knob 3.
            const char* ids[] = {"osc_a_level", "osc_b_level", "dist_drive"};
            EXPECT_EQ(int(slotValue(before, 0)), c.source);
            EXPECT_EQ(int(slotValue(before, 1)), destinationOf(ids[c.knob]));
            EXPECT_NEAR(slotValue(before, 2), 0.35f, 1e-6f);
        }
    }
}

TEST_F(ModDrag, SecondDropOfTheSameSourceKeepsTheFirstRoute)
{
    DragBench bench(processor->parameters, kSourceLfo1);
    bench.dropOn(0);
    setRaw(sourceParam(0) + 2, -0.6f);   // the user changed the amount since
    bench.dropOn(0);
    EXPECT_EQ(usedSlots(), 1);
    EXPECT_NEAR(slotValue(0, 2), -0.6f, 1e-6f);
    bench.dropOn(1);                     // the same source on another knob is a new route
    EXPECT_EQ(usedSlots(), 2);
}

TEST_F(ModDrag, SlotWithSourceZeroIsFreeWhateverItsDestination)
{
    // The leftovers differ from what the drop writes, so a drop that set just the source would
    // fail here.
    fillSlot(0, 0, destinationOf("osc_c_level"), 0.9f);
    DragBench bench(processor->parameters, kSourceLfo1);
    bench.dropOn(1);
    EXPECT_EQ(int(slotValue(0, 0)), kSourceLfo1);
    EXPECT_EQ(int(slotValue(0, 1)), destinationOf("osc_b_level"));
    EXPECT_NEAR(slotValue(0, 2), 0.35f, 1e-6f);
}

// The slot stays off until its source is written, so the audio thread never pairs the new
// source with the slot's old destination or amount.
TEST_F(ModDrag, DropWritesTheSourceLast)
{
    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String& id, float) override { order.add(id); }
        juce::StringArray order;
    } recorder;
    // The slot is filled before the listeners are added, so this is not recorded. Its values
    // differ from the new ones in all three fields, because a parameter that keeps its value may
    // raise no callback.
    fillSlot(0, 0, destinationOf("osc_c_level"), 0.9f);
    const auto& specs = paramSpecs();
    for (int f = 0; f < 3; ++f)
        processor->parameters.addParameterListener(specs[size_t(sourceParam(0) + f)].id, &recorder);
    DragBench bench(processor->parameters, kSourceLfo1);
    bench.dropOn(0);
    // The parameters hold plain pointers to the recorder, which is local, so it must be removed
    // before the test returns.
    for (int f = 0; f < 3; ++f)
        processor->parameters.removeParameterListener(specs[size_t(sourceParam(0) + f)].id, &recorder);
    ASSERT_EQ(recorder.order.size(), 3);
    // The order of destination and amount is left open; only the source has a fixed place.
    EXPECT_EQ(recorder.order[2], juce::String(specs[size_t(sourceParam(0))].id));
}

TEST_F(ModDrag, HighlightFollowsThePointerAndMovesBelowFourPixelsAreNoDrag)
{
    DragBench bench(processor->parameters, kSourceLfo1);
    // In chip coordinates this is (19, 12), a move of (2, 1) or about 2.2 px from the press at
    // (17, 11).
    bench.dragTo({29.0f, 22.0f});            // 2 px from the press point
    EXPECT_EQ(bench.overlay.dragSource, 0);
    bench.dragTo(bench.centreOf(0));
    EXPECT_EQ(bench.overlay.dragSource, kSourceLfo1);
    EXPECT_TRUE(bench.knobs[0]->dropTarget);
    bench.dragTo(bench.centreOf(1));
    EXPECT_FALSE(bench.knobs[0]->dropTarget);
    EXPECT_TRUE(bench.knobs[1]->dropTarget);
    bench.dragTo(bench.centreOf(3));         // not modulatable: no highlight
    EXPECT_FALSE(bench.knobs[1]->dropTarget);
    EXPECT_FALSE(bench.knobs[3]->dropTarget);
    EXPECT_EQ(bench.overlay.getDropTarget(), nullptr);
}

// A drag that outlives its knob (the page was hidden, the knob destroyed) writes nothing
// and touches no freed memory.
TEST_F(ModDrag, KnobHiddenOrDestroyedMidDragTakesNoDrop)
{
    DragBench bench(processor->parameters, kSourceLfo1);
    bench.dragTo(bench.centreOf(0));
    ASSERT_EQ(bench.overlay.getDropTarget(), bench.knobs[0].get());
    // The knob is hidden while it is the current target. The drop then drags to the same point
    // once more, so neither the old target nor a new search may accept it.
    bench.knobs[0]->setVisible(false);
    bench.dropOn(0);
    EXPECT_EQ(usedSlots(), 0);

    // The centre is saved while the knob exists; dropOn(1) would dereference an empty pointer
    // after the reset.
    const auto where = bench.centreOf(1);
    bench.dragTo(where);
    ASSERT_EQ(bench.overlay.getDropTarget(), bench.knobs[1].get());
    bench.knobs[1].reset();
    // The target has to become null as soon as the knob is destroyed, without waiting for another
    // mouse event.
    EXPECT_EQ(bench.overlay.getDropTarget(), nullptr);
    bench.dropAt(where);
    EXPECT_EQ(usedSlots(), 0);
    EXPECT_EQ(bench.overlay.dragSource, 0);
}

TEST_F(ModDrag, CableOverAPageTabSpringsItOpen)
{
    TonnixEditor editor(*processor);
    auto& view = editor.getMainView();
    auto& chip = *view.chips[0];
    // Tab and pointer are both in the view's own coordinates, so the window scale plays no part.
    const auto tabCentre = view.tabs[2].getBounds().getCentre().toFloat();
    const auto e = chipDrag(chip, view, tabCentre);
    chip.mouseDrag(e);
    EXPECT_EQ(view.overlay.getHoveredTab(), &view.tabs[2]);
    EXPECT_TRUE(view.overlay.isSpringTimerRunning());
    // The spring is fired by hand rather than by waiting for its timer. The click it causes is
    // posted, so the page changes only once messages are pumped.
    view.overlay.springTab();
    pumpMessages(50);
    EXPECT_EQ(view.visiblePage(), 2);
    EXPECT_TRUE(view.tabs[2].getToggleState());
    chip.mouseUp(e);
    EXPECT_EQ(view.overlay.dragSource, 0);
    EXPECT_FALSE(view.overlay.isSpringTimerRunning());
}

// Closing the editor in the middle of a drag, with its spring timer running, leaves no
// timer or callback behind.
TEST_F(ModDrag, EditorClosedMidDragLeavesNothingBehind)
{
    auto editor = std::make_unique<TonnixEditor>(*processor);
    auto& view = editor->getMainView();
    auto& chip = *view.chips[0];
    const auto tabCentre = view.tabs[1].getBounds().getCentre().toFloat();
    chip.mouseDrag(chipDrag(chip, view, tabCentre));
    ASSERT_TRUE(view.overlay.isSpringTimerRunning());
    view.overlay.springTab();              // a click already posted to the tab
    editor.reset();
    // No release was sent, so both the posted click and the timer were pending when the editor
    // went. The pump gives them time to fire if either survived; after the reset only the
    // processor may be read, as view and chip dangle.
    pumpMessages(400);
    EXPECT_EQ(usedSlots(), 0);
}
} // namespace
