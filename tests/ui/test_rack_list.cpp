#include "PageFixture.h"
#include "PointerEvents.h"

#include "ui/pages/FxPage.h"
#include "ui/pages/RackList.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
using Order = std::vector<int>;

Order identityOrder()
{
    Order o(tx::kNumFx);
    std::iota(o.begin(), o.end(), 0);
    return o;
}

// What moving one element means, written independently of the views' own helper.
Order moveOne(Order o, int from, int to)
{
    const int e = o[size_t(from)];
    o.erase(o.begin() + from);
    o.insert(o.begin() + to, e);
    return o;
}

bool isPermutation(Order o)
{
    std::sort(o.begin(), o.end());
    return o == identityOrder();
}

// A starting order that is not the identity, so a move that lands on the wrong slot shows.
const Order kStart = { 3, 0, 7, 11, 1, 5, 9, 2, 10, 4, 8, 6 };
} // namespace

class RackReorder : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        processor->setFxOrder(kStart.data());
    }

    Order processorOrder() const
    {
        Order o(tx::kNumFx);
        processor->getFxOrder(o.data());
        return o;
    }

    Order rackOrder() const
    {
        Order o(tx::kNumFx);
        processor->engine.fx.getOrder(o.data());
        return o;
    }

    // The order must reach both the processor and the rack, and come back from a saved state.
    void expectOrderEverywhere(const Order& expected)
    {
        EXPECT_TRUE(isPermutation(processorOrder()));
        EXPECT_EQ(processorOrder(), expected);
        EXPECT_EQ(rackOrder(), expected);
        const juce::String saved = processor->saveStateJson();
        const Order identity = identityOrder();
        processor->setFxOrder(identity.data());
        ASSERT_TRUE(processor->loadStateJson(saved));
        EXPECT_EQ(processorOrder(), expected);
        EXPECT_EQ(rackOrder(), expected);
    }
};

TEST_F(RackReorder, DraggingARowMovesOneEffectToTheTargetRow)
{
    struct Case
    {
        int row;
        float toY;   // pointer y; outside the list it clamps to the first or last row
        int expectedRow;
    };
    ui::RackList list(*processor);
    list.setBounds(0, 0, 184, 474);
    const float a = float(474 / tx::kNumFx);
    const auto centre = [a](int row) { return (float(row) + 0.5f) * a; };
    const Case cases[] = {
        { 0, centre(11), 11 }, { 11, centre(0), 0 },  { 5, centre(6), 6 },   { 6, centre(5), 5 },
        { 4, centre(8), 8 },   { 3, -30.0f, 0 },      { 0, -5.0f, 0 },       { 8, 600.0f, 11 },
        { 11, 470.0f, 11 },    { 2, a * 12.0f, 11 },  { 7, centre(7), 7 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " to y " << c.toY);
        processor->setFxOrder(kStart.data());
        PointerEvents mouse{ list };
        const juce::Point<float> from(90.0f, centre(c.row));
        mouse.press(from);
        // Pass through every row on the way, as a real drag does.
        const float step = c.toY > from.y ? a / 3.0f : -a / 3.0f;
        for (float y = from.y; (step > 0.0f) ? y < c.toY : y > c.toY; y += step)
            mouse.drag(from, { 90.0f, y });
        mouse.drag(from, { 90.0f, c.toY });
        EXPECT_EQ(list.getDragRow(), c.expectedRow);
        mouse.release(from, { 90.0f, c.toY });
        expectOrderEverywhere(moveOne(kStart, c.row, c.expectedRow));
    }
}

TEST_F(RackReorder, HoveringARowNamesItsEffect)
{
    ui::RackList list(*processor);
    list.setBounds(0, 0, 184, 474);
    int hovered = -2;
    list.onHover = [&hovered](int effect) { hovered = effect; };
    PointerEvents mouse{ list };
    mouse.move({ 50.0f, 39.0f * 2.5f });
    EXPECT_EQ(hovered, kStart[2]);
    mouse.move({ 50.0f, 470.0f });   // below the twelfth row
    EXPECT_EQ(hovered, -1);
}

TEST_F(RackReorder, TheHoverFillStaysWithTheRowUnderThePointer)
{
    ui::RackList list(*processor);
    list.setBounds(0, 0, 184, 474);
    const float a = float(474 / tx::kNumFx);
    const auto centre = [a](int row) { return juce::Point<float>(90.0f, (float(row) + 0.5f) * a); };
    // The fill of a row, left of its number: plain, hovered or dragged.
    const auto fill = [&](int row) {
        return kitprobe::brightness(kitprobe::pixelAt(UiFixture::paintToImage(list), 3.0f, centre(row).y));
    };
    const float plain = fill(0);
    PointerEvents mouse{list};
    mouse.move(centre(0));
    const float hovered = fill(0);
    ASSERT_GT(hovered, plain + 0.01f);

    // Row 1 is dragged onto row 3: the rows it passes move up under no pointer.
    mouse.move(centre(1));
    mouse.press(centre(1));
    for (int row : {2, 3})
        mouse.drag(centre(1), centre(row));
    ASSERT_EQ(list.getDragRow(), 3);
    EXPECT_NEAR(fill(1), plain, 1.0e-3f) << "while dragging";
    mouse.release(centre(1), centre(3));
    EXPECT_NEAR(fill(1), plain, 1.0e-3f) << "after the drop";
    EXPECT_NEAR(fill(2), plain, 1.0e-3f);
    EXPECT_NEAR(fill(3), hovered, 1.0e-3f) << "the dropped row, under the pointer";

    // Released above the list: no row is under the pointer, none stays lit.
    mouse.press(centre(3));
    mouse.drag(centre(3), {90.0f, -20.0f});
    mouse.release(centre(3), {90.0f, -20.0f});
    for (int row = 0; row < tx::kNumFx; ++row)
        EXPECT_NEAR(fill(row), plain, 1.0e-3f) << "row " << row;
}

class PanelReorder : public PageFixture<ui::FxPage, RackReorder>
{
protected:
    juce::Point<float> headerOf(int position) const
    {
        const auto b = page->sectionBounds(page->order[size_t(position)]).toFloat();
        return { b.getCentreX() + 30.0f, b.getY() + 20.0f };
    }

    juce::Point<float> middleOf(int position) const
    {
        return page->sectionBounds(page->order[size_t(position)]).toFloat().getCentre();
    }
};

TEST_F(PanelReorder, DraggingAPanelOntoANeighbourMovesItThere)
{
    struct Case
    {
        int from, onto;   // grid positions: three columns, four rows
    };
    const Case cases[] = {
        { 0, 1 }, { 1, 0 }, { 1, 2 }, { 4, 3 }, { 4, 5 }, { 4, 1 }, { 4, 7 }, { 11, 8 }, { 9, 10 }, { 5, 5 }, { 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "panel " << c.from << " onto " << c.onto);
        processor->setFxOrder(kStart.data());
        page->timerCallback();
        ASSERT_EQ(Order(page->order.begin(), page->order.end()), kStart);
        PointerEvents mouse{ *page };
        const juce::Point<float> from = headerOf(c.from);
        mouse.press(from);
        EXPECT_EQ(page->draggedPanel, kStart[size_t(c.from)]);
        mouse.drag(from, middleOf(c.onto));
        mouse.release(from, middleOf(c.onto));
        EXPECT_EQ(page->draggedPanel, -1);
        const Order expected = moveOne(kStart, c.from, c.onto);
        EXPECT_EQ(Order(page->order.begin(), page->order.end()), expected);
        // The dragged panel now stands where the pointer is.
        EXPECT_EQ(page->panelSectionAt(middleOf(c.onto).toInt()), kStart[size_t(c.from)]);
        expectOrderEverywhere(expected);
    }
}

TEST_F(PanelReorder, APanelDragBeforeTheNextTickKeepsAnOrderSetElsewhere)
{
    // Another view moves an effect; before the page's tick, a panel is dragged.
    const Order elsewhere = moveOne(kStart, 10, 2);
    processor->setFxOrder(elsewhere.data());
    const int dragged = kStart[0];
    const int onto = kStart[1];
    PointerEvents mouse{ *page };
    mouse.press(headerOf(0));
    mouse.drag(headerOf(0), middleOf(1));
    const auto at = [&elsewhere](int effect) { return int(std::find(elsewhere.begin(), elsewhere.end(), effect) - elsewhere.begin()); };
    expectOrderEverywhere(moveOne(elsewhere, at(dragged), at(onto)));
}

TEST_F(PanelReorder, AGapBetweenPanelsChangesNothingAndTheBodyIsNoHandle)
{
    PointerEvents mouse{ *page };
    const juce::Point<float> from = headerOf(0);
    const auto first = page->sectionBounds(kStart[0]).toFloat();
    mouse.press(from);
    mouse.drag(from, { first.getRight() + 4.0f, first.getCentreY() });   // the 8 px gap
    EXPECT_EQ(processorOrder(), kStart);
    mouse.release(from, from);

    mouse.press(middleOf(0));   // below the header: not a handle
    EXPECT_EQ(page->draggedPanel, -1);
    mouse.drag(middleOf(0), middleOf(1));
    EXPECT_EQ(processorOrder(), kStart);
}

TEST_F(PanelReorder, TheLayoutFollowsAnOrderSetElsewhereAtTheNextTick)
{
    const Order reversed = { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    processor->setFxOrder(reversed.data());
    page->timerCallback();
    EXPECT_EQ(Order(page->order.begin(), page->order.end()), reversed);
    EXPECT_EQ(page->sectionBounds(11).getPosition(), juce::Point<int>(208, 0));
    EXPECT_EQ(page->sectionBounds(0).getY(), 3 * ((520 - 24) / 4 + 8));
}

TEST_F(PanelReorder, HoveringARackRowOutlinesItsPanel)
{
    const int effect = kStart[4];
    const auto b = page->sectionBounds(effect);
    const juce::Point<int> probe(b.getCentreX(), b.getY() - 2);   // on the outline, above the panel
    const juce::Image before = paintToImage(*page);
    page->rackList.onHover(effect);
    const juce::Image lit = paintToImage(*page);
    EXPECT_GT(lit.getPixelAt(probe.x, probe.y).getBrightness(), before.getPixelAt(probe.x, probe.y).getBrightness() + 0.2f);
    PointerEvents{ *page }.move({ 600.0f, 515.0f });   // onto the page: the highlight goes
    EXPECT_EQ(page->rackHover, -1);
}

// The processor keeps the effect order outside the undo history (only a whole-sound load
// brings it back with its undo step), so a reorder adds no step and leaves earlier steps as
// they were: undo after a reorder takes back the knob move before it, not the reorder.
TEST_F(RackReorder, AReorderIsNoUndoStepAndLeavesTheStepBeforeIt)
{
    processor->parameters.copyState();
    processor->undoManager.clearUndoHistory();
    processor->undoManager.beginNewTransaction();
    setValue("rev_mix", 0.8f);
    processor->parameters.copyState();
    processor->undoManager.beginNewTransaction();

    ui::RackList list(*processor);
    list.setBounds(0, 0, 184, 474);
    PointerEvents mouse{ list };
    mouse.press({ 90.0f, 20.0f });
    mouse.drag({ 90.0f, 20.0f }, { 90.0f, 100.0f });
    mouse.release({ 90.0f, 20.0f }, { 90.0f, 100.0f });
    processor->parameters.copyState();
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), 0);

    const Order moved = moveOne(kStart, 0, 2);
    ASSERT_EQ(processorOrder(), moved);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_NEAR(value("rev_mix"), 0.25f, 1e-4f);
    EXPECT_EQ(processorOrder(), moved);
}
