/*
 * Paints the editor's custom drawing into in-memory images and reads pixels back, so no display is
 * needed. The Drawing fixture supplies a canvas filled with the palette's background, which the
 * slider, toggle and grid tests paint on. The warning box test paints a whole component instead,
 * and needs its StandInScreen in place before the box is created. Colours are judged by ranges or
 * against neighbouring pixels, not by exact shades.
 */
#include "KitProbes.h"

#include "ui/Drawing.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using kitprobe::isCyanish;
using kitprobe::isMagenta;
using kitprobe::pixelAt;

class Drawing : public ::testing::Test
{
protected:
    static juce::Image draw(int w, int h, const std::function<void(juce::Graphics&)>& paint)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.fillAll(ui::Palette::background);
        paint(g);
        return image;
    }

    // Brings JUCE up before the test body runs and shuts it down after the body's locals, such as
    // sliders and boxes, are gone.
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(Drawing, LinearSliderBarRunsFromItsOriginInTheSidesColour)
{
    ui::NeonLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // `pos` is the thumb's x in pixels, not a slider value; the look and feel learns of the
    // bipolar mode through the component property.
    const auto paintAt = [&](float pos, bool bipolar) {
        slider.getProperties().set("bipolar", bipolar);
        return draw(200, 20, [&](juce::Graphics& g) {
            lookAndFeel.drawLinearSlider(g, 0, 0, 200, 20, pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });
    };

    // With the origin at x 100 the bar covers 50 to 100, so x 75 lies on it and x 150 on the bare
    // track.
    const juce::Image left = paintAt(50.0f, true);
    EXPECT_TRUE(isMagenta(pixelAt(left, 75.0f, 10.0f))) << "left of the centre is magenta";
    EXPECT_FALSE(isMagenta(pixelAt(left, 150.0f, 10.0f)) || isCyanish(pixelAt(left, 150.0f, 10.0f)));
    EXPECT_GT(pixelAt(left, 100.0f, 6.0f).getBlue(), 100) << "centre mark above the track";

    // The thumb sits on the origin, so the bar has no length; x 70 is far enough out to miss the
    // dot, x 102 is on it.
    const juce::Image centre = paintAt(100.0f, true);
    EXPECT_FALSE(isCyanish(pixelAt(centre, 70.0f, 10.0f)) || isMagenta(pixelAt(centre, 70.0f, 10.0f)))
        << "no bar at the centre";
    EXPECT_TRUE(isCyanish(pixelAt(centre, 102.0f, 10.0f))) << "the dot is still drawn";

    // Unipolar bars start at the left edge: this one covers 0 to 150, so x 75, magenta in the
    // bipolar case, is now cyan.
    const juce::Image unipolar = paintAt(150.0f, false);
    EXPECT_TRUE(isCyanish(pixelAt(unipolar, 75.0f, 10.0f)));
    EXPECT_LT(pixelAt(unipolar, 100.0f, 5.0f).getBlue(), 60) << "no centre mark";
}

TEST_F(Drawing, ToggleDrawsALitPowerSymbolOnlyWhenOn)
{
    ui::NeonLookAndFeel lookAndFeel;
    juce::ToggleButton toggle;
    toggle.setBounds(0, 0, 24, 24);
    const auto cyanPixels = [&](bool on) {
        toggle.setToggleState(on, juce::dontSendNotification);
        const juce::Image image =
            draw(24, 24, [&](juce::Graphics& g) { lookAndFeel.drawToggleButton(g, toggle, false, false); });
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                n += isCyanish(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    // More than 20 of the 576 pixels must be lit, which leaves the symbol's exact shape free.
    EXPECT_GT(cyanPixels(true), 20);
    EXPECT_EQ(cyanPixels(false), 0);
}

// A message box sizes and places itself against the screen it opens on: a stand-in screen
// lets it do so without a display.
class StandInScreen
{
public:
    StandInScreen()
    {
        juce::Displays::Display screen;
        screen.totalArea = screen.userArea = {0, 0, 1400, 1000};
        screen.isMain = true;
        screen.scale = 1.0;
        screen.dpi = 96.0;
        displays().displays.add(screen);
    }
    // Removes the last entry, so nothing else may change the display list while this object lives.
    ~StandInScreen() { displays().displays.removeLast(); }

private:
    // Desktop hands out its displays as const; the cast reaches the very list that JUCE consults.
    static juce::Displays& displays() { return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()); }
};

TEST_F(Drawing, WarningBoxShowsItsWholeIconInsideTheBox)
{
    ui::NeonLookAndFeel lookAndFeel;   // the default look while it lives, as in the editor
    StandInScreen screen;
    const char* const boxes[][2] = {{"Export failed", "Could not write to /home/musician/Music"},
                                    {"Import failed", "Could not read broken.wav"}};
    for (const auto& [title, message] : boxes)
    {
        SCOPED_TRACE(title);
        // What an asynchronous message box builds.
        std::unique_ptr<juce::AlertWindow> box(juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
            title, message, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
        ASSERT_GT(box->getHeight(), 100);
        juce::Image image(juce::Image::ARGB, box->getWidth(), box->getHeight(), true);
        {
            juce::Graphics g(image);
            box->paintEntireComponent(g, false);
        }
        // The icon is the only warm colour: the box is grey-blue, its text white.
        juce::Rectangle<int> icon;
        // Warm pixels per row, for judging the icon's outline below.
        std::vector<int> widths(size_t(image.getHeight()), 0);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt(x, y); c.getRed() > c.getGreen() + 40)
                {
                    icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : icon.getUnion({x, y, 1, 1});
                    ++widths[size_t(y)];
                }
        // Must stop the test here: an empty icon has bottom 0, and the last row's index would
        // become -1.
        ASSERT_GT(icon.getHeight(), 30) << "no icon found";
        // Clear of every edge of the box, and of the text beside it (from x 81).
        EXPECT_GE(icon.getY(), 8);
        EXPECT_GE(icon.getX(), 8);
        EXPECT_LE(icon.getBottom(), box->getHeight() - 8);
        EXPECT_LE(icon.getRight(), 81);
        // A whole triangle: a point at the top, its full base at the bottom.
        EXPECT_LE(widths[size_t(icon.getY())], 6);
        // The bottom is exclusive, hence the minus one for the last row.
        EXPECT_GE(widths[size_t(icon.getBottom() - 1)], icon.getWidth() - 6);
    }
}

TEST_F(Drawing, GridBackdropLinesSitEvery24PixelsFrom12)
{
    const juce::Image image =
        draw(100, 60, [](juce::Graphics& g) { ui::drawGridBackdrop(g, { 0.0f, 0.0f, 100.0f, 60.0f }); });
    // Lines fall at 12, 36, 60 and 84. Each probe's other coordinate, 30 or 50, lies between
    // lines, so only the line under test brightens it.
    const auto green = [&image](int x, int y) { return int(image.getPixelAt(x, y).getGreen()); };
    EXPECT_GT(green(12, 30), green(13, 30));
    EXPECT_GT(green(36, 30), green(35, 30));
    EXPECT_GT(green(50, 36), green(50, 35));
    EXPECT_EQ(green(20, 30), green(30, 30)) << "nothing between the lines";
}
} // namespace
