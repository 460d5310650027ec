/*
 * Paints an animated title bar: each timer tick advances a clock and a glitch countdown, then asks
 * for a repaint that draws from them. The audio side comes in through one atomic peak, which
 * raises the chance that a glitch begins. The logo is halved into a chain of smaller images and
 * used as an alpha mask, and at whole pixel scales the finished mask is kept for later paints.
 */
#include "ui/Header.h"

#include "UiAssets.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>
#include <vector>

namespace ui
{
namespace
{
// About 30 ticks a second, matching the 1/30 s that advance adds per tick; the two have to change
// together.
constexpr int kTimerMs = 33;

// The mark and its halvings (2 x 2 averages), made once per process: the header draws it
// about 14 times smaller than it is stored, and one bilinear step over that distance would
// alias its edges.
const std::vector<juce::Image>& logoLevels()
{
    static const std::vector<juce::Image> levels = [] {
        std::vector<juce::Image> result{Header::loadLogo()};
        // The full image is in the list even when it is invalid, so the list is never empty. A
        // width of 1000 gives 500, 250, 125 and 62, where the halving stops.
        while (result.back().isValid() && result.back().getWidth() >= 64)
        {
            const auto& last = result.back();
            result.push_back(last.rescaled(last.getWidth() / 2, last.getHeight() / 2,
                                           juce::Graphics::mediumResamplingQuality));
        }
        return result;
    }();
    return levels;
}

// The smallest level still at least as wide as the area in physical pixels.
const juce::Image& logoFor(juce::Graphics& g, float width)
{
    const auto& levels = logoLevels();
    const float physical = width * g.getInternalContext().getPhysicalPixelScaleFactor();
    size_t k = 0;
    // Levels run from wide to narrow. An area of 76 at scale 2 needs 152 pixels, so from 1000,
    // 500, 250 and 125 the 250 level is taken. If even the first is too narrow, it is used and
    // enlarged.
    while (k + 1 < levels.size() && float(levels[k + 1].getWidth()) >= physical)
        ++k;
    return levels[k];
}

void drawMask(juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> area)
{
    // The last argument fills the image's alpha with the current colour or gradient, so the logo's
    // own colours do not show.
    if (logo.isValid())
        g.drawImage(logoFor(g, area.getWidth()), area, juce::RectanglePlacement::centred, true);
}

juce::Font titleFont()
{
    return makeFont(21.0f, juce::Font::bold).withExtraKerningFactor(0.2f);
}
} // namespace

juce::Image Header::loadLogo()
{
    return juce::ImageCache::getFromMemory(UiAssets::logo_png, UiAssets::logo_pngSize);
}

Header::Header(TonnixProcessor& p) : processor(p)
{
    // An opaque component gets nothing painted beneath it, so paint has to cover the whole area,
    // hence its opening fillAll.
    setOpaque(true);
    logo = loadLogo();
    startTimer(kTimerMs);
}

Header::~Header()
{
    stopTimer();
    logo = {};
}

void Header::timerCallback()
{
    advance();
    repaint();
}

void Header::advance()
{
    // Time counts ticks, not real time, so late ticks slow the drift instead of making it jump.
    time += 1.0 / 30.0;
    if (glitchFrames <= 0)
    {
        const float peak = processor.peakLeft.load(std::memory_order_relaxed);
        // In silence the chance is 0.012 per idle tick, about one glitch in three seconds; a peak
        // of 1 raises it to 0.062. A peak that is not finite counts as silence.
        if (0.012f + 0.05f * (std::isfinite(peak) ? peak : 0.0f) > random.nextFloat())
        {
            // Gives 2 to 5 frames. The count also sets how far the coloured ghosts stand apart, so
            // they close in as it runs down, and no new glitch starts before it reaches 0.
            glitchFrames = 2 + random.nextInt(4);
            glitchOffset = random.nextFloat();
        }
    }
    else
    {
        --glitchFrames;
    }
}

void Header::paint(juce::Graphics& g)
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    const auto t = float(time);
    const int n = glitchFrames;

    g.fillAll(Palette::background);
    const juce::Colour glowColours[3] = {Palette::cyan, Palette::magenta, Palette::violet};
    for (int i = 0; i < 3; ++i)
    {
        // Each glow has its own speed and phase, so the three do not move in step. The centre
        // stays within 0.08 and 0.92 of the width.
        const float x = (0.42f * std::sin((0.05f * float(i) + 0.13f) * t + 2.1f * float(i)) + 0.5f) * w;
        const float y = (0.6f * std::cos(float(i) + 0.21f * t) + 0.5f) * h;
        g.setGradientFill({glowColours[i].withAlpha(juce::uint8(0x33)), x, y,
                           glowColours[i].withAlpha(juce::uint8(0)), x + 0.28f * w, y, true});
        g.fillAll();
    }

    paintLogo(g, n);
    g.setColour(Palette::dim.withAlpha(juce::uint8(0x99)));
    g.fillRect(96, 14, 1, 34);
    paintTitle(g, h, n);

    g.setColour(Palette::dim);
    drawSpacedText(g, "Ostwyn", {107.0f, h - 22.0f, 150.0f, 14.0f}, juce::Justification::centredLeft, 9.0f, 0.35f, 0);

    juce::ColourGradient hairline(Palette::cyan.withAlpha(juce::uint8(0)), 0.0f, 0.0f,
                                  Palette::cyan.withAlpha(juce::uint8(0)), w, 0.0f, false);
    hairline.addColour(0.3, Palette::cyan.withAlpha(juce::uint8(0xe6)));
    hairline.addColour(0.7, Palette::magenta.withAlpha(juce::uint8(0xe6)));
    g.setGradientFill(hairline);
    g.fillRect(0.0f, h - 1.5f, w, 1.5f);
}

void Header::paintLogo(juce::Graphics& g, int n)
{
    const auto fn = float(n);
    if (n > 0)
    {
        g.setColour(juce::Colour(0xb2ff3355));
        // The ghosts go under the main mark: with n at 5 they sit at x 7 and 21 around its 14.
        // They can share markMask because all three are 76 x 34, and a mask holds neither position
        // nor colour.
        drawLogo(g, markMask, {12.0f - fn, 9.0f, 76.0f, 34.0f});
        g.setColour(juce::Colour(0xb233ccff));
        drawLogo(g, markMask, {16.0f + fn, 9.0f, 76.0f, 34.0f});
    }
    g.setColour(Palette::magenta.withAlpha(juce::uint8(0x40)));
    // drawLogo checks a mask's scale but not its size, so each mask must serve one size only; the
    // 82 x 40 halo therefore has its own.
    drawLogo(g, haloMask, {11.0f, 6.0f, 82.0f, 40.0f});
    g.setGradientFill({Palette::cyan, 14.0f, 0.0f, Palette::magenta, 90.0f, 0.0f, false});
    drawLogo(g, markMask, {14.0f, 9.0f, 76.0f, 34.0f});
}

// Areas sit on whole pixels, so at a whole pixel scale the mask lands on the pixel grid
// without resampling; any other scale draws the mark directly.
void Header::drawLogo(juce::Graphics& g, LogoMask& mask, juce::Rectangle<float> area) const
{
    if (!logo.isValid())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negation so that a NaN scale also takes the direct path, as 0.75 and 1.5 do.
    if (!(scale >= 1.0f) || scale != std::round(scale))
    {
        drawMask(g, logo, area);
        return;
    }
    if (mask.scale != scale || !mask.image.isValid())
    {
        mask.scale = scale;
        mask.image = juce::Image(juce::Image::SingleChannel, juce::roundToInt(area.getWidth() * scale),
                                 juce::roundToInt(area.getHeight() * scale), true);
        juce::Graphics mg(mask.image);
        // With the scale in the transform, the area stays in logical units and logoFor picks its
        // level for the real pixel size. At scale 2 the mark's mask is 152 x 68 pixels.
        mg.addTransform(juce::AffineTransform::scale(scale));
        mg.setColour(juce::Colours::white);
        drawMask(mg, logo, area.withZeroOrigin());
    }
    g.drawImageTransformed(mask.image, juce::AffineTransform::scale(1.0f / scale).translated(area.getX(), area.getY()), true);
}

void Header::paintTitle(juce::Graphics& g, float h, int n) const
{
    const auto fn = float(n);
    const float textHeight = h - 14.0f;
    g.setFont(titleFont());
    const auto draw = [&g, textHeight](float x) {
        g.drawText("MORVANE", juce::Rectangle<float>(x, 0.0f, 156.0f, textHeight), juce::Justification::centredLeft, true);
    };
    if (n > 0)
    {
        g.setColour(juce::Colour(0xccff3355));
        draw(103.0f - fn);
        g.setColour(juce::Colour(0xcc33ccff));
        draw(109.0f + fn);
    }
    g.setGradientFill({Palette::cyan, 106.0f, 0.0f, Palette::magenta, 256.0f, 0.0f, false});
    draw(106.0f);
    if (n > 0)
    {
        // Redraws a 5-unit slice of the title in white, moved sideways by up to 8 units. With a
        // text height of 50, a glitchOffset of 0.75 puts the slice at y 37 and shifts it by 4. The
        // saved state takes the clip off again afterwards.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(106, int(textHeight * glitchOffset), 156, 5);
        g.setColour(juce::Colours::white);
        draw(106.0f + 16.0f * (glitchOffset - 0.5f));
    }
}
} // namespace ui
