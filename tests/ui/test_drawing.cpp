/*
 * Paints the slider, the toggle and the grid backdrop into off-screen images and judges them by
 * the colour of chosen pixels. Each test hands a paint callback to the fixture's draw helper,
 * which lays down the background, runs the callback and returns the image for probing. The probe
 * points are worked out from the sizes passed in, so a changed size needs new points.
 */
#include "KitProbes.h"

#include "ui/Drawing.h"
#include "ui/NeonLookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using kitprobe::isCyanish;
using kitprobe::isMagenta;
using kitprobe::pixelAt;

class Drawing : public ::testing::Test
{
protected:
    // The background fill comes before the callback, so a pixel the callback leaves alone reads as
    // background, not as transparent black.
    static juce::Image draw(int w, int h, const std::function<void(juce::Graphics&)>& paint)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.fillAll(ui::Palette::background);
        paint(g);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(Drawing, LinearSliderBarRunsFromItsOriginInTheSidesColour)
{
    ui::NeonLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    const auto paintAt = [&](float pos, bool bipolar) {
        slider.getProperties().set("bipolar", bipolar);
        return draw(200, 20, [&](juce::Graphics& g) {
            lookAndFeel.drawLinearSlider(g, 0, 0, 200, 20, pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });
    };

    // The track's origin is x = 100 of 200. Position 50 must light 50 to 100, so 75 is inside the
    // bar and 150 is bare track.
    const juce::Image left = paintAt(50.0f, true);
    EXPECT_TRUE(isMagenta(pixelAt(left, 75.0f, 10.0f))) << "left of the centre is magenta";
    EXPECT_FALSE(isMagenta(pixelAt(left, 150.0f, 10.0f)) || isCyanish(pixelAt(left, 150.0f, 10.0f)));
    EXPECT_GT(pixelAt(left, 100.0f, 6.0f).getBlue(), 100) << "centre mark above the track";

    const juce::Image centre = paintAt(100.0f, true);
    EXPECT_FALSE(isCyanish(pixelAt(centre, 70.0f, 10.0f)) || isMagenta(pixelAt(centre, 70.0f, 10.0f)))
        << "no bar at the centre";
    EXPECT_TRUE(isCyanish(pixelAt(centre, 102.0f, 10.0f))) << "the dot is still drawn";

    // Without the bipolar property the bar starts at the left edge, so x = 75 lies inside 0 to
    // 150.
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
    EXPECT_GT(cyanPixels(true), 20);
    EXPECT_EQ(cyanPixels(false), 0);
}

TEST_F(Drawing, GridBackdropLinesSitEvery24PixelsFrom12)
{
    const juce::Image image =
        draw(100, 60, [](juce::Graphics& g) { ui::drawGridBackdrop(g, { 0.0f, 0.0f, 100.0f, 60.0f }); });
    const auto green = [&image](int x, int y) { return int(image.getPixelAt(x, y).getGreen()); };
    // Lines fall at 12 and 12 + 24 = 36. Comparing neighbours keeps the check independent of the
    // line's exact brightness.
    EXPECT_GT(green(12, 30), green(13, 30));
    EXPECT_GT(green(36, 30), green(35, 30));
    EXPECT_GT(green(50, 36), green(50, 35));
    EXPECT_EQ(green(20, 30), green(30, 30)) << "nothing between the lines";
}
} // namespace
