/*
 * Pins the main window's geometry to a 1200 by 840 design space and checks how the editor scales
 * it. A table pairs live child components with their design rectangles, and the first test
 * compares it with the real bounds at three window sizes. The other tests cover the resize limits,
 * the child order and starting state, the cached background and the scanlines painted over the
 * children. Most go through an editor built on the fixture's processor, and the drawing tests read
 * back pixels from an image.
 */
#include "UiFixture.h"

#include "ui/Knob.h"
#include "ui/pages/TonnixEditor.h"

namespace
{
using Rect = juce::Rectangle<float>;

// The component pointers are borrowed from a live view, so a table must not outlive the editor
// that owns that view. The name serves only to label a failure.
struct Placed
{
    const char* name;
    const juce::Component* component;
    Rect design;
};

std::vector<Placed> layoutTable(ui::MainView& v)
{
    // The pages share one rectangle because they take turns in the same space. The browser starts
    // at the same corner but is 624 high, so it ends at 104 + 624 = 728, exactly where the
    // visualizer ends (632 + 96).
    std::vector<Placed> t = {
        {"header", &v.header, {0, 0, 1200, 64}},
        {"preset bar", &v.presetBar, {262, 8, 498, 50}},
        {"A", &v.abButtons[0], {768, 20, 28, 26}},
        {"B", &v.abButtons[1], {798, 20, 28, 26}},
        {"Copy", &v.copyButton, {828, 20, 42, 26}},
        {"Undo", &v.undoButton, {876, 20, 44, 26}},
        {"Redo", &v.redoButton, {922, 20, 44, 26}},
        {"voice mode", &v.voiceMode, {972, 21, 74, 24}},
        {"glide", v.glideKnob.get(), {1050, 2, 62, 62}},
        {"master", v.masterKnob.get(), {1114, 2, 68, 62}},
        {"osc page", &v.oscPage, {16, 104, 1168, 520}},
        {"mod page", &v.modPage, {16, 104, 1168, 520}},
        {"fx page", &v.fxPage, {16, 104, 1168, 520}},
        {"arp page", &v.arpPage, {16, 104, 1168, 520}},
        {"matrix", &v.matrixView, {16, 104, 1168, 520}},
        {"wavetable editor", &v.wavetableEditor, {16, 104, 1168, 520}},
        {"browser", &v.browser, {16, 104, 1168, 624}},
        {"visualizer", &v.visualizer, {16, 632, 1168, 96}},
        {"keyboard", &v.keyboard, {16, 736, 1168, 92}},
        {"overlay", &v.overlay, {0, 0, 1200, 840}},
    };
    // Tabs repeat every 90 px and are 84 wide, leaving a 6 px gap; the fifth starts at 16 + 90 * 4
    // = 376.
    for (int i = 0; i < 5; ++i)
        t.push_back({"tab", &v.tabs[i], {16.0f + 90.0f * float(i), 70, 84, 28}});
    // Chips: eight LFOs, a gap, four envelopes, a gap, four macros.
    const float chipX[16] = {560, 598, 636, 674, 712, 750, 788, 826, 872, 910, 948, 986, 1032, 1070, 1108, 1146};
    // Within a group chips step by 38 px, 3 more than their width. Between groups the step is 46
    // px, as from 826 to 872, so a single formula over i would not give these positions.
    for (int i = 0; i < 16; ++i)
        t.push_back({"chip", v.chips[size_t(i)].get(), {chipX[i], 73, 35, 22}});
    return t;
}

class MainViewLayout : public UiFixture
{
};

TEST_F(MainViewLayout, EveryChildAtItsDesignBoundsScaledByWidth)
{
    TonnixEditor editor(*processor);
    auto& view = editor.getMainView();
    const auto table = layoutTable(view);
    ASSERT_EQ(view.chips.size(), 16u);
    // The three sizes share the design ratio, so the width alone gives the scale: 0.75 for 900 by
    // 630 and 2 for 2400 by 1680.
    for (const auto& size : {juce::Point<int>(1200, 840), juce::Point<int>(900, 630), juce::Point<int>(2400, 1680)})
    {
        editor.setSize(size.x, size.y);
        const float scale = float(size.x) / 1200.0f;
        // The view keeps its design size at each window size. Scaling therefore has to come from a
        // transform, and child layout can stay in design pixels.
        EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 1200, 840));
        for (const auto& p : table)
        {
            SCOPED_TRACE(juce::String(p.name) + " at " + juce::String(size.x));
            // Design bounds in the main view, then where they land in the window.
            EXPECT_EQ(p.component->getBounds().toFloat(), p.design);
            // This conversion includes the transforms between child and editor. At width 900 the
            // keyboard's design corner (16, 736) has to land at (12, 552).
            const auto inWindow = editor.getLocalArea(p.component, p.component->getLocalBounds().toFloat());
            EXPECT_NEAR(inWindow.getX(), p.design.getX() * scale, 0.01f);
            EXPECT_NEAR(inWindow.getY(), p.design.getY() * scale, 0.01f);
            EXPECT_NEAR(inWindow.getWidth(), p.design.getWidth() * scale, 0.01f);
            EXPECT_NEAR(inWindow.getHeight(), p.design.getHeight() * scale, 0.01f);
        }
    }
}

TEST_F(MainViewLayout, WindowLimitsKeepTheAspectRatio)
{
    TonnixEditor editor(*processor);
    EXPECT_EQ(editor.getWidth(), 1200);
    EXPECT_EQ(editor.getHeight(), 840);
    auto* c = editor.getConstrainer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getMinimumWidth(), 900);
    EXPECT_EQ(c->getMinimumHeight(), 630);
    EXPECT_EQ(c->getMaximumWidth(), 2400);
    EXPECT_EQ(c->getMaximumHeight(), 1680);
    // Both limit pairs lie on this ratio (900 / 630 and 2400 / 1680), so the smallest and largest
    // windows can be reached without breaking it.
    EXPECT_NEAR(c->getFixedAspectRatio(), 1200.0 / 840.0, 1e-9);
    EXPECT_TRUE(editor.isResizable());
}

TEST_F(MainViewLayout, ChildrenInTheirOrderAndStartingState)
{
    TonnixEditor editor(*processor);
    auto& view = editor.getMainView();
    // The last child is painted on top. As the overlay covers the whole view, it must also let
    // clicks through, or nothing below it could be used.
    EXPECT_EQ(view.getChildComponent(view.getNumChildComponents() - 1), &view.overlay);
    // Both flags start as true so that the checks below can pass only if the call really cleared
    // them.
    bool clicks = true, childClicks = true;
    view.overlay.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_EQ(view.visiblePage(), 0);
    EXPECT_TRUE(view.tabs[0].getToggleState());
    EXPECT_FALSE(view.browser.isVisible());
    EXPECT_FALSE(view.wavetableEditor.isVisible());
    const char* labels[] = {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "E1", "E2", "E3", "E4", "M1", "M2", "M3", "M4"};
    // Chip order is not source order: the LFO chips come first but carry 5 to 12, while the
    // envelope chips after them carry 1 to 4. Sources 13 to 16 have no chip.
    const int sources[] = {5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 17, 18, 19, 20};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(view.chips[size_t(i)]->getLabel(), labels[i]);
        EXPECT_EQ(view.chips[size_t(i)]->getSourceIndex(), sources[i]);
    }
    // Master and glide are in the knob list the timer feeds.
    EXPECT_NE(std::find(view.knobs.begin(), view.knobs.end(), view.masterKnob.get()), view.knobs.end());
    EXPECT_NE(std::find(view.knobs.begin(), view.knobs.end(), view.glideKnob.get()), view.knobs.end());
    EXPECT_EQ(view.voiceMode.getNumItems(), int(paramSpecs()[2].choices.size()));
    EXPECT_EQ(view.keyboard.getRangeStart(), 24);
    EXPECT_EQ(view.keyboard.getRangeEnd(), 96);
}

// The background is drawn once per pixel scale; a resize drops it; the star field is the
// same at every redraw.
TEST_F(MainViewLayout, BackgroundCacheFollowsThePixelScale)
{
    TonnixEditor editor(*processor);
    auto& view = editor.getMainView();
    paintToImage(view);
    // A juce::Image is a counted handle, so this copy keeps the first picture alive after the view
    // drops its own. Comparing two images with == asks whether they share pixel data, not whether
    // they look alike.
    const auto first = view.getBackgroundCache();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 1200);
    paintToImage(view);
    EXPECT_TRUE(view.getBackgroundCache() == first);   // reused, not redrawn
    paintToImage(view, 2.0f);
    EXPECT_EQ(view.getBackgroundCache().getWidth(), 2400);
    // Calling resized() directly drops the cache even though the size has not changed.
    view.resized();
    EXPECT_FALSE(view.getBackgroundCache().isValid());
    paintToImage(view);
    const auto redrawn = view.getBackgroundCache();
    // The two handles must differ first; otherwise the loop below would compare a picture with
    // itself and prove nothing.
    ASSERT_FALSE(redrawn == first);
    int differing = 0;
    for (int y = 0; y < 840; ++y)
        for (int x = 0; x < 1200; ++x)
            differing += redrawn.getPixelAt(x, y) != first.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// Scanlines darken every third row over all children.
TEST_F(MainViewLayout, ScanlinesDarkenEveryThirdRow)
{
    // Over a plain grey picture, so the pages' own content cannot mask the lines; a clip that
    // starts between two lines must keep the lines on the same rows.
    TonnixEditor editor(*processor);
    // With the clip at 5 the first dark row must be 6. Lines counted from the clip's top would
    // darken row 5 instead.
    for (const int clipTop : {0, 5})
    {
        juce::Image image(juce::Image::ARGB, 200, 60, false);
        image.clear(image.getBounds(), juce::Colour(0xff808080));
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g(image);
            g.reduceClipRegion(0, clipTop, 200, 60 - clipTop);
            editor.getMainView().paintOverChildren(g);
        }
        for (int y = clipTop; y < 60; ++y)
        {
            const float brightness = image.getPixelAt(100, y).getBrightness();
            if (y % 3 == 0)
            {
                // Grey 0x80 has brightness 128 / 255 = 0.502. A black line of alpha 0x21 leaves 1
                // - 33 / 255 = 0.871 of it, about 0.437, which is well outside the tolerance for
                // an undarkened row.
                EXPECT_NEAR(brightness, 0.502f * (1.0f - 0x21 / 255.0f), 0.01f) << "row " << y;
            }
            else
            {
                EXPECT_NEAR(brightness, 0.502f, 0.005f) << "row " << y;
            }
        }
    }
}
} // namespace
