/*
 * Checks the effects page against its parameters and against the running engine. The fixture
 * supplies the page, the processor and the helpers that set values, play notes and render blocks.
 * Each picture test brings the processor into a state, paints the page to an image and measures
 * pixels in areas derived from the section bounds. Those offsets repeat the page's layout, so
 * moving a picture within its panel means changing them here.
 */
#include "PageFixture.h"

#include "ui/Palette.h"
#include "ui/pages/FxPage.h"

#include <vector>

namespace
{
// Averages a square of 2 * radius + 1 pixels a side, so radius 1 means 9 pixels. This evens out
// anti-aliasing at a single point.
float brightnessAround(const juce::Image& image, juce::Point<float> centre, int radius)
{
    float sum = 0.0f;
    int n = 0;
    for (int y = int(centre.y) - radius; y <= int(centre.y) + radius; ++y)
        for (int x = int(centre.x) - radius; x <= int(centre.x) + radius; ++x)
        {
            sum += image.getPixelAt(x, y).getBrightness();
            ++n;
        }
    return sum / float(n);
}

// A pixel counts when red, green and blue are each within the tolerance of the wanted colour;
// alpha is ignored.
int litPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour near, float tolerance)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (std::abs(c.getFloatRed() - near.getFloatRed()) < tolerance
                && std::abs(c.getFloatGreen() - near.getFloatGreen()) < tolerance
                && std::abs(c.getFloatBlue() - near.getFloatBlue()) < tolerance)
                ++n;
        }
    return n;
}
} // namespace

class FxPageView : public PageFixture<ui::FxPage>
{
protected:
    // The row has a 20 px margin on both sides and 16 equal cells. In a section 360 px wide a cell
    // is 20 px, and step 0 is centred 30 px from the left edge.
    juce::Point<float> fractureStepCentre(int j) const
    {
        const auto b = page->sectionBounds(1).toFloat();
        return { b.getX() + 20.0f + (float(j) + 0.5f) * (b.getWidth() - 40.0f) / 16.0f, b.getBottom() - 10.0f };
    }
};

TEST_F(FxPageView, BuildsEveryPanelWithItsKnobsInTheMainViewsList)
{
    ASSERT_EQ(page->panels.size(), size_t(tx::kNumFx));
    size_t knobCount = 0;
    for (const auto& panel : page->panels)
        knobCount += panel.knobs.size();
    EXPECT_EQ(knobCount, size_t(3 + 4 + 3 + 4 + 4 + 4 + 3 + 4 + 4 + 6 + 4 + 4));
    EXPECT_EQ(knobs.size(), knobCount);
    // Signal-flow order fills the grid row by row.
    const int f = (1168 - 224) / 3;
    // Integer division gives columns of 944 / 3 = 314 px, so the second starts at 208 + 314 + 8 =
    // 530. With three columns, the fourth panel in order opens the second row, at 496 / 4 + 8 =
    // 132.
    EXPECT_EQ(page->sectionBounds(page->order[1]).getX(), 208 + f + 8);
    EXPECT_EQ(page->sectionBounds(page->order[3]).getY(), (520 - 24) / 4 + 8);
}

TEST_F(FxPageView, FractureStepRowLightsTheStepTheRackReports)
{
    setValue("frc_on", 1.0f);
    playNotes({ 60, 64 });
    int step = 0;
    // Waits for a step other than 0, because 0 may just be the starting value. The limit of 400
    // blocks keeps a stuck step from hanging the test.
    for (int block = 0; block < 400 && step == 0; ++block)
    {
        render();
        step = processor->engine.fx.fractureStep.load();
    }
    const juce::Image image = paintToImage(*page);
    const float lit = brightnessAround(image, fractureStepCentre(step), 1);
    for (int j = 0; j < 16; ++j)
        if (j != step)
        {
            EXPECT_GT(lit, brightnessAround(image, fractureStepCentre(j), 1) + 0.3f) << "step " << j;
        }

    setValue("frc_on", 0.0f);
    const juce::Image off = paintToImage(*page);
    EXPECT_LT(brightnessAround(off, fractureStepCentre(step), 1), lit - 0.3f);
}

TEST_F(FxPageView, DistortionCurveGlowsOnlyWhileTheEffectIsOn)
{
    const auto b = page->sectionBounds(0);
    // The picture starts 40 px below the section's top and stops 6 px above its bottom.
    const juce::Rectangle<int> picture(b.getX() + 8, b.getY() + 40, 86, b.getHeight() - 46);
    setValue("dist_on", 0.0f);
    const int offMagenta = litPixels(paintToImage(*page), picture, ui::Palette::magenta, 0.25f);
    setValue("dist_on", 1.0f);
    const int onMagenta = litPixels(paintToImage(*page), picture, ui::Palette::magenta, 0.25f);
    EXPECT_EQ(offMagenta, 0);
    EXPECT_GT(onMagenta, 20);
}

TEST_F(FxPageView, ResonatorShowsAtMostFourHeldNotes)
{
    const auto b = page->sectionBounds(7);
    const int hh = b.getHeight() - 46;
    // Multiplying before dividing keeps rounding from adding up. In a 124 px section hh is 78, and
    // the rows start 0, 17, 35 and 52 px below the first.
    const auto row = [&](int k)
    { return juce::Rectangle<int>(b.getX() + 14, b.getY() + 44 + k * (hh - 8) / 4, 74, (hh - 8) / 4); };
    setValue("res_on", 1.0f);
    const juce::Image silent = paintToImage(*page);
    EXPECT_EQ(litPixels(silent, row(0), ui::Palette::magenta, 0.3f), 0);   // "PLAY NOTES" sits in the middle

    playNotes({ 48, 52, 55, 59, 62 });
    // Makes sure the processor really holds five notes, so that the limit of four seen below comes
    // from the display.
    ASSERT_EQ(processor->heldNoteCount.load(), 5);
    const juce::Image held = paintToImage(*page);
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(litPixels(held, row(k), ui::Palette::magenta, 0.3f), 5) << "row " << k;
    // Nothing is written below the fourth row.
    const juce::Rectangle<int> below(b.getX() + 14, row(3).getBottom() + 1, 74, b.getY() + 40 + hh - row(3).getBottom() - 2);
    EXPECT_EQ(litPixels(held, below, ui::Palette::magenta, 0.3f), 0);
}
