/*
 * Checks that interface and number text come out in the intended typefaces, in plain and bold. It
 * uses three kinds of evidence: the summed opacity of rendered text for weight, string widths for
 * fixed or varying spacing, and typeface pointers for identity. The pointer checks rely on the
 * typefaces being cached, since two separately loaded copies of one face would compare unequal.
 * The last test also covers the default look-and-feel, which is global state.
 */
#include "ui/Fonts.h"
#include "ui/NeonLookAndFeel.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Total ink of a text drawn in white on transparent.
double inkOf(const juce::Font& font, const juce::String& text)
{
    // Starts fully transparent, so the alpha of a pixel is the share the glyphs cover; a fully
    // covered pixel adds 1.
    juce::Image image(juce::Image::ARGB, 400, 60, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText(text, image.getBounds(), juce::Justification::centredLeft, false);
    }
    double ink = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt(x, y).getFloatAlpha();
    return ink;
}

class Fonts : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(Fonts, BoldInterfaceTextCarriesMoreInkThanPlain)
{
    const double plain = inkOf(ui::makeFont(24.0f), "Wavetable Morph");
    const double bold = inkOf(ui::makeFont(24.0f, juce::Font::bold), "Wavetable Morph");
    EXPECT_GT(plain, 100.0);
    EXPECT_GT(bold, plain * 1.2) << "bold must not fall back to the regular face";
}

TEST_F(Fonts, NumberFontHasFixedWidthAndTheInterfaceFontDoesNot)
{
    const juce::Font number = ui::makeNumberFont(20.0f);
    EXPECT_FLOAT_EQ(number.getStringWidthFloat("iiiiii"), number.getStringWidthFloat("MMMMMM"));
    // Digits, sign and point must share one width too, so a readout keeps its width while its
    // value changes.
    EXPECT_FLOAT_EQ(number.getStringWidthFloat("-12.50"), number.getStringWidthFloat("888888"));
    const juce::Font text = ui::makeFont(20.0f);
    EXPECT_LT(text.getStringWidthFloat("iiiiii"), 0.7f * text.getStringWidthFloat("MMMMMM"));
    EXPECT_GT(inkOf(ui::makeNumberFont(24.0f, juce::Font::bold), "L1 +35%"),
              1.15 * inkOf(ui::makeNumberFont(24.0f), "L1 +35%"));
}

TEST_F(Fonts, TypefacesAreLoadedOnceAndStyledFontsKeepThem)
{
    EXPECT_EQ(ui::interfaceTypeface(false).get(), ui::interfaceTypeface(false).get());
    EXPECT_NE(ui::interfaceTypeface(false).get(), ui::interfaceTypeface(true).get());
    // Changing the kerning makes a modified copy of the font, which must still point to the cached
    // bold face.
    EXPECT_EQ(ui::makeFont(9.5f, juce::Font::bold).withExtraKerningFactor(0.12f).getTypefacePtr().get(),
              ui::interfaceTypeface(true).get());
    EXPECT_EQ(ui::makeNumberFont(10.0f).getTypefacePtr().get(), ui::numberTypeface(false).get());
}

TEST_F(Fonts, LookAndFeelResolvesFrameworkDefaultFontsToOurTypefaces)
{
    ui::NeonLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font(13.0f)).get(), ui::interfaceTypeface(false).get());
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font(13.0f, juce::Font::bold)).get(),
              ui::interfaceTypeface(true).get());
    // A fixed-width family name must lead to the number face, and a proportional one to the
    // interface face.
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font("Consolas", 10.0f, juce::Font::plain)).get(),
              ui::numberTypeface(false).get());
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font("Segoe UI", 10.0f, juce::Font::bold)).get(),
              ui::interfaceTypeface(true).get());
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 10.0f, 0)).get(),
              ui::numberTypeface(false).get());
}
} // namespace

namespace
{
TEST_F(Fonts, FrameworkTextUsesOurTypefacesWhileALookAndFeelLives)
{
    {
        ui::NeonLookAndFeel first;
        {
            ui::NeonLookAndFeel second;
            // The default must stay with the first instance, both while the second lives and after
            // it is gone; the two font checks below run after the second's end.
            EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first);
        }
        // A tooltip's text is a plain default font: it must come out in the interface face.
        EXPECT_EQ(juce::Font(13.0f, juce::Font::bold).getTypefacePtr().get(), ui::interfaceTypeface(true).get());
        EXPECT_EQ(juce::Font(juce::Font::getDefaultMonospacedFontName(), 10.0f, 0).getTypefacePtr().get(),
                  ui::numberTypeface(false).get());
    }
    // Once the last instance is gone, the default must be of another type, for which the cast
    // gives null.
    EXPECT_EQ(dynamic_cast<ui::NeonLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace
