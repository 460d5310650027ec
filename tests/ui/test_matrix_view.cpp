/*
 * Tests the modulation matrix page as a two-way editor for the slot parameters. The fixture builds
 * a view directly on the processor's parameters, then tests change one side and read the other:
 * parameters through setRaw and raw, rows through their combo boxes and slider. Clearing a row is
 * also followed through the host notifications and the undo manager, and slot number colours are
 * read from a painted image.
 */
#include "HostLog.h"
#include "UiFixture.h"

#include "params/Limits.h"
#include "params/ParamTable.h"
#include "ui/Modulation.h"
#include "ui/Palette.h"
#include "ui/pages/MatrixView.h"

#include <memory>
#include <vector>

namespace
{
class MatrixViewTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The size matters: the bounds and pixel cells checked below are worked out from 1168 by
        // 520.
        view = std::make_unique<ui::MatrixView>(processor->parameters);
        view->setSize(1168, 520);
    }
    void TearDown() override
    {
        // The view was built on the processor's parameters, so it has to go before the base
        // fixture tears down.
        view.reset();
        UiFixture::TearDown();
    }

    // Source and destination are positions in the choice lists, where 0 means none. They are not
    // combo box ids, which are one higher.
    void route(int slot, int source, int destination, float amount)
    {
        setRaw(ui::modSourceParam(slot), float(source));
        setRaw(ui::modDestinationParam(slot), float(destination));
        setRaw(ui::modAmountParam(slot), amount);
    }

    std::unique_ptr<ui::MatrixView> view;
};

juce::String destinationLabel(int position) { return juce::String(paramSpecs()[size_t(ui::modDestinationParam(0))].choices[size_t(position)].label); }

// The colour of the slot number: its brightest pixel, painted over black.
juce::Colour numberColour(const juce::Image& image, juce::Rectangle<int> cell)
{
    // The default colour has brightness 0, so the first lit pixel replaces it. Antialiased glyph
    // edges are mixed with the black ground and therefore darker, which makes the brightest pixel
    // the closest to the real text colour.
    juce::Colour best;
    for (int y = cell.getY(); y < cell.getBottom(); ++y)
        for (int x = cell.getX(); x < cell.getRight(); ++x)
            if (image.getPixelAt(x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt(x, y);
    return best;
}

// Brightness is left out on purpose: thin glyphs may never reach full coverage. Mixing with black
// scales the three channels together, so hue and saturation survive.
void expectSameColour(juce::Colour drawn, juce::Colour expected)
{
    EXPECT_NEAR(drawn.getHue(), expected.getHue(), 0.03f) << drawn.toString() << " for " << expected.toString();
    EXPECT_NEAR(drawn.getSaturation(), expected.getSaturation(), 0.06f) << drawn.toString() << " for " << expected.toString();
}
} // namespace

TEST_F(MatrixViewTest, RowsFollowTheirSlotParametersBothWays)
{
    // These slots include the first and last of each column of sixteen, where an indexing slip
    // would show.
    for (int slot : {0, 7, 15, 16, 31})
    {
        SCOPED_TRACE(slot);
        ui::MatrixView::Row& row = view->row(slot);
        // Parameter to row.
        route(slot, 6, 12, -0.4f);
        EXPECT_EQ(row.source.getText(), "LFO 2");
        EXPECT_EQ(row.destination.getText(), destinationLabel(12));
        EXPECT_NEAR(row.amount.getValue(), -0.4, 1e-6);
        // Row to parameter.
        row.source.setSelectedId(18 + 1, juce::sendNotificationSync);   // choice 18: Macro 2
        row.destination.setSelectedId(3 + 1, juce::sendNotificationSync);
        row.amount.setValue(0.8, juce::sendNotificationSync);
        EXPECT_EQ(int(raw(ui::modSourceParam(slot))), 18);
        EXPECT_EQ(int(raw(ui::modDestinationParam(slot))), 3);
        EXPECT_NEAR(raw(ui::modAmountParam(slot)), 0.8f, 1e-6f);
    }
    // The rows sit in two columns of sixteen, 29 px apart.
    EXPECT_EQ(view->row(0).source.getBounds(), juce::Rectangle<int>(46, 40, 120, 22));
    EXPECT_EQ(view->row(17).source.getBounds().getY() - view->row(16).source.getBounds().getY(), 29);
    // The column offset is 564 + 12 = 576, which puts the right column's source boxes at x = 46 +
    // 576 = 622.
    EXPECT_EQ(view->row(16).source.getX() - view->row(0).source.getX(), (1168 - 40) / 2 + 12);
    EXPECT_EQ(view->row(0).amount.getWidth(), 140);
}

TEST_F(MatrixViewTest, ClearIsThreeHostChangesAndOneUndoStep)
{
    route(9, 3, 40, 0.6f);
    // copyState() flushes pending parameter values into the state tree. Without it the route could
    // fall into the transaction opened next, and the undo below would take it back as well.
    processor->parameters.copyState();
    processor->undoManager.beginNewTransaction();
    // The log starts after the route is set, so it holds just what the clear button causes.
    HostLog host(*processor);

    view->row(9).clear.onClick();
    const std::vector<int> order{ui::modSourceParam(9), ui::modDestinationParam(9), ui::modAmountParam(9)};
    EXPECT_EQ(host.changes, order);
    EXPECT_EQ(host.begins, order);
    EXPECT_EQ(host.ends, order);
    EXPECT_EQ(view->row(9).source.getSelectedId(), 1);
    EXPECT_EQ(view->row(9).destination.getSelectedId(), 1);
    EXPECT_EQ(view->row(9).amount.getValue(), 0.0);

    // The cleared values must reach the tree too before undo() has anything to revert.
    processor->parameters.copyState();
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(int(raw(ui::modSourceParam(9))), 3);
    EXPECT_EQ(int(raw(ui::modDestinationParam(9))), 40);
    EXPECT_NEAR(raw(ui::modAmountParam(9)), 0.6f, 1e-6f);
    EXPECT_EQ(view->row(9).source.getSelectedId(), 4);
}

TEST_F(MatrixViewTest, DoubleClickReturnsTheAmountToZero)
{
    const auto& row = view->row(4);
    EXPECT_TRUE(row.amount.isDoubleClickReturnEnabled());
    EXPECT_EQ(row.amount.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE(bool(row.amount.getProperties()["bipolar"]));
}

TEST_F(MatrixViewTest, SlotNumbersTakeTheSourceColourOnlyWhenRouted)
{
    // A slot counts as routed only with both ends non-zero; slots 1 and 2 each miss one end.
    route(0, 2, 5, 0.3f);    // envelope: lime
    route(1, 7, 0, 0.3f);    // a source without a destination: dim
    route(2, 0, 5, 0.3f);    // a destination without a source: dim
    route(3, 19, 9, -0.2f);  // macro: violet
    juce::Image image(juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        view->paintEntireComponent(g, false);
    }
    // Integer division gives 474 / 16 = 29, the row pitch. Slot 3's cell starts at y = 38 + 87 =
    // 125 and ends at x = 44, just short of the source box at 46, so no other text is sampled.
    const int rowHeight = (520 - 46) / 16;
    auto cell = [&](int slot) { return juce::Rectangle<int>(14, 38 + rowHeight * slot, 30, rowHeight - 2); };
    expectSameColour(numberColour(image, cell(0)), ui::Palette::lime);
    expectSameColour(numberColour(image, cell(1)), ui::Palette::dim);
    expectSameColour(numberColour(image, cell(2)), ui::Palette::dim);
    expectSameColour(numberColour(image, cell(3)), ui::Palette::violet);
}
