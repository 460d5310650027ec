/*
 * Draws the editor's buttons, combo boxes, menus, sliders and message boxes, and answers the
 * framework's font and typeface requests. The constructor fills the colour table and enters the
 * object in a shared list, which the destructor uses to hand the framework's default look to a
 * survivor. The drawing methods keep no state of their own: what they show comes from the
 * arguments, the component's state and, for sliders, the properties "bipolar" and "hot". The
 * helpers above the class build arcs and strokes for the dial and the icon of a message box.
 */
#include "ui/NeonLookAndFeel.h"

#include "ui/DialGeometry.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <vector>

namespace ui
{
namespace
{
// Alpha 0xf0 leaves menus and tooltips about 94 percent opaque.
const juce::Colour kMenuBackground { 0xf00a0d1a };

// The live look-and-feel objects, newest last. The framework resolves every font's
// typeface through the default look and feel, so one of ours stays the default while any
// lives; otherwise framework text (tooltips, menu headers, labels) would fall back to a
// platform face without the weights and widths the drawing assumes.
std::vector<NeonLookAndFeel*>& liveLooks()
{
    // Created on the first call, so it exists before any constructor registers in it. The pointers
    // do not own the objects; each destructor takes its own out. There is no lock, so create and
    // destroy these objects on one thread.
    static std::vector<NeonLookAndFeel*> looks;
    return looks;
}

// Null hands the default back to the framework's own look. The cache is cleared because typefaces
// already resolved through the previous default would otherwise stay in use.
void makeDefault(juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel(look);
    juce::Typeface::clearTypefaceCache();
}

// Angles are in radians, clockwise from twelve o'clock.
juce::Path arc(const DialGeometry& dial, float radius, float from, float to)
{
    juce::Path path;
    path.addCentredArc(dial.cx, dial.cy, radius, radius, 0.0f, from, to, true);
    return path;
}

juce::PathStrokeType roundStroke(float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// A message box with an icon lays its text out beside a column of this width; the text's
// first line starts this far down.
constexpr float kAlertIconColumn = 80.0f;
constexpr float kAlertTextTop = 30.0f;
constexpr float kAlertIconSize = 48.0f;

// The icon's square: centred in the icon column, level with the title, and always inside
// the box, however low the box is.
juce::Rectangle<float> alertIconArea(juce::Rectangle<float> box, float buttonRow)
{
    // With a button row of 48, a box 100 high leaves 100 - 30 - 48 = 22 for the icon, a box 200
    // high is capped at 48, and a box under 78 gives 0 instead of a negative size.
    const float size = juce::jlimit(0.0f, kAlertIconSize, box.getHeight() - kAlertTextTop - buttonRow);
    return { box.getX() + (kAlertIconColumn - size) / 2.0f, box.getY() + kAlertTextTop - 4.0f, size, size };
}

// A warning triangle, or a disc for information and questions, with its sign cut out.
void drawAlertIcon(juce::Graphics& g, juce::Rectangle<float> area, juce::MessageBoxIconType type)
{
    const bool warning = type == juce::MessageBoxIconType::WarningIcon;
    juce::Path icon;
    if (warning)
    {
        icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                         area.getBottom());
        // Rounded before the sign is added, so only the triangle's corners change and not the
        // glyph's.
        icon = icon.createPathWithRoundedCorners(4.0f);
    }
    else
        icon.addEllipse(area);
    // Every type other than warning and information gets the question mark; the caller has already
    // ruled out the type without an icon.
    const juce::String sign = warning ? "!" : type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
    // The triangle's sign sits low, where the triangle is wide enough for it.
    const auto signArea = warning ? area.withTrimmedTop(area.getHeight() * 0.3f) : area;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(makeFont(area.getHeight() * 0.62f, juce::Font::bold), sign, signArea.getX(),
                         signArea.getY(), signArea.getWidth(), signArea.getHeight(), juce::Justification::centred, 1);
    // The glyph outline joins the same path as the shape. Even-odd filling then leaves the overlap
    // empty, so the box background shows through the sign; with non-zero winding the sign could
    // vanish into the filled shape.
    glyphs.createPath(icon);
    icon.setUsingNonZeroWinding(false);
    g.setColour(warning ? Palette::magenta.withAlpha(0.6f) : Palette::cyan.withAlpha(0.4f));
    g.fillPath(icon);
}
} // namespace

NeonLookAndFeel::NeonLookAndFeel()
{
    setColour(juce::ComboBox::backgroundColourId, Palette::background);
    setColour(juce::ComboBox::textColourId, Palette::text);
    // The uint8 cast selects the overload that takes 0 to 255 rather than a 0 to 1 fraction; 0x59
    // is 89 of 255, about 35 percent.
    setColour(juce::ComboBox::outlineColourId, Palette::cyan.withAlpha(juce::uint8(0x59)));
    setColour(juce::ComboBox::arrowColourId, Palette::cyan);
    setColour(juce::PopupMenu::backgroundColourId, kMenuBackground);
    setColour(juce::PopupMenu::textColourId, Palette::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Palette::cyan.withAlpha(juce::uint8(0x2e)));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour(juce::PopupMenu::headerTextColourId, Palette::cyan);
    setColour(juce::TooltipWindow::backgroundColourId, kMenuBackground);
    setColour(juce::TooltipWindow::textColourId, Palette::text);
    setColour(juce::TooltipWindow::outlineColourId, Palette::cyan.withAlpha(juce::uint8(0x66)));

    liveLooks().push_back(this);
    // Tested after the push, so a size of 1 means no other object was alive. Later objects leave
    // the default alone.
    if (liveLooks().size() == 1)
        makeDefault(this);
}

NeonLookAndFeel::~NeonLookAndFeel()
{
    auto& looks = liveLooks();
    // Must come before the successor is picked, or back() could return the object being destroyed.
    // With A, B and C made in that order, destroying A makes C the default, while destroying B
    // changes nothing.
    looks.erase(std::remove(looks.begin(), looks.end(), this), looks.end());
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        makeDefault(looks.empty() ? nullptr : looks.back());
}

void NeonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isHighlighted, bool isDown)
{
    const float w = float(juce::jmax(button.getWidth() - 2, 0));
    const float h = float(juce::jmax(button.getHeight() - 2, 0));
    const juce::Rectangle<float> body(1.0f, 1.0f, w, h);
    // A button that is on looks the same whether hovered, pressed or neither.
    if (button.getToggleState())
    {
        g.setGradientFill(juce::ColourGradient(Palette::cyan.withAlpha(juce::uint8(0x38)), 1.0f, 1.0f,
                                               Palette::violet.withAlpha(juce::uint8(0x38)), w + 1.0f, 1.0f, false));
        g.fillRoundedRectangle(body, 4.0f);
        juce::Path underline;
        // The body spans 1 to w + 1, so the line is inset 6 pixels at both ends and lies 1 pixel
        // above the bottom edge.
        underline.startNewSubPath(7.0f, h);
        underline.lineTo(w - 5.0f, h);
        strokeGlow(g, underline, Palette::cyan, 1.5f, 1.0f);
        return;
    }
    g.setColour(juce::Colours::white.withAlpha(isDown ? 0.12f : isHighlighted ? 0.07f : 0.02f));
    g.fillRoundedRectangle(body, 4.0f);
}

void NeonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool)
{
    g.setColour(button.getToggleState() ? juce::Colours::white : isHighlighted ? Palette::text : Palette::dim);
    drawSpacedText(g, button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred,
                   12.0f, 0.25f, juce::Font::bold);
}

void NeonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const float w = float(juce::jmax(button.getWidth() - 4, 0));
    const float h = float(juce::jmax(button.getHeight() - 4, 0));
    const float cx = w / 2.0f + 2.0f, cy = h / 2.0f + 2.0f;
    // A 24 by 24 button gives w = h = 20, a centre of 12, 12 and a radius of 6.4.
    const float r = 0.32f * juce::jmin(w, h);

    juce::Path power;
    // Starting and ending 0.7 radians from the top leaves a gap of 1.4 radians, through which the
    // stem passes.
    power.addCentredArc(cx, cy, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    power.startNewSubPath(cx, cy - r - 1.5f);
    power.lineTo(cx, cy - 0.15f * r);

    if (button.getToggleState())
    {
        strokeGlow(g, power, Palette::cyan, 1.6f, isHighlighted ? 1.2f : 0.9f);
        return;
    }
    g.setColour(Palette::dim.withAlpha(isHighlighted ? 0.9f : 0.6f));
    g.strokePath(power, roundStroke(1.6f));
}

void NeonLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const float w = float(juce::jmax(width - 1, 0));
    const float h = float(juce::jmax(height - 1, 0));
    // The half-pixel offset centres the 1 pixel outline on whole pixels, which keeps it sharp.
    const juce::Rectangle<float> pill(0.5f, 0.5f, w, h);
    g.setColour(juce::Colour(0xe6070912));
    g.fillRoundedRectangle(pill, h / 2.0f);
    // Passing true counts the children too, so the pill stays lit while the pointer is over the
    // text label.
    g.setColour(Palette::cyan.withAlpha(box.isMouseOver(true) ? 0.6f : 0.25f));
    g.drawRoundedRectangle(pill, h / 2.0f, 1.0f);

    juce::Path chevron;
    chevron.startNewSubPath(w - 15.0f, h / 2.0f - 1.0f);
    chevron.lineTo(w - 11.5f, h / 2.0f + 2.5f);
    chevron.lineTo(w - 8.0f, h / 2.0f - 1.0f);
    strokeGlow(g, chevron, Palette::cyan, 1.2f, 0.6f);
}

juce::Font NeonLookAndFeel::getComboBoxFont(juce::ComboBox&) { return makeFont(12.5f, juce::Font::bold); }

void NeonLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 16, where the chevron in drawComboBox begins (w - 15 with w =
    // width - 1). In a box 100 wide the text has 10 to 84 and the chevron 84 to 91, so change both
    // together.
    label.setBounds(10, 0, box.getWidth() - 26, box.getHeight());
    label.setFont(getComboBoxFont(box));
}

void NeonLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(Palette::cyan.withAlpha(juce::uint8(0x59)));
    g.drawRect(0, 0, width, height, 1);
}

juce::Font NeonLookAndFeel::getPopupMenuFont() { return makeFont(13.0f); }

void NeonLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // A slider without this property reads as false and fills from the left.
    const bool bipolar = bool(slider.getProperties()["bipolar"]);
    const float cy = float(y) + float(height) / 2.0f;
    g.setColour(Palette::track);
    g.fillRoundedRectangle(float(x), cy - 2.0f, float(width), 4.0f, 2.0f);

    // For x = 0 and width = 100, a bipolar slider at 30 gets a magenta bar from 30 to 50, and one
    // at 70 a cyan bar from 50 to 70.
    const float origin = bipolar ? float(x) + float(width) / 2.0f : float(x);
    const juce::Colour colour = sliderPos >= origin ? Palette::cyan : Palette::magenta;
    if (std::abs(sliderPos - origin) > 0.5f)
    {
        juce::Path bar;
        bar.startNewSubPath(origin, cy);
        bar.lineTo(sliderPos, cy);
        strokeGlow(g, bar, colour, 2.5f, 0.8f);
    }
    drawGlowDot(g, { sliderPos, cy }, colour, 3.2f);

    if (bipolar)
    {
        g.setColour(Palette::dim);
        g.drawVerticalLine(int(float(x) + float(width) / 2.0f), cy - 5.0f, cy + 5.0f);
    }
}

void NeonLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    const DialGeometry dial = DialGeometry::of({ float(x), float(y), float(width), float(height) });
    const float R = dial.radius;
    // Raises the glow and the ring opacity; a slider that never sets it reads as 0.
    const float hot = float(double(slider.getProperties()["hot"]));
    const bool bipolar = bool(slider.getProperties()["bipolar"]);
    const float angle = startAngle + pos * (endAngle - startAngle);

    // One path for all 21 tick dots: one rasterisation instead of 21.
    juce::Path ticks;
    for (int i = 0; i <= 20; ++i)
    {
        // Dividing by 20 puts the first and last of the dots exactly on the two end angles.
        const auto p = dial.pointAt(startAngle + (endAngle - startAngle) * float(i) / 20.0f, R + 3.5f);
        ticks.addEllipse(p.x - 0.7f, p.y - 0.7f, 1.4f, 1.4f);
    }
    g.setColour(Palette::dim.withAlpha(juce::uint8(0x59)));
    g.fillPath(ticks);

    g.setColour(Palette::track);
    // A stroke 3 wide centred on R - 1.5 has its outer edge at R, clear of the tick dots.
    g.strokePath(arc(dial, R - 1.5f, startAngle, endAngle), roundStroke(3.0f));

    // With angles from 4 to 8, pos 0.25 gives angle 5; a bipolar dial fills from 5 to its centre
    // 6, a plain one from 4 to 5. The min and max below keep the arc running forwards on either
    // side of the centre.
    const float origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    if (std::abs(angle - origin) > 0.01f)
        strokeGlow(g, arc(dial, R - 1.5f, juce::jmin(angle, origin), juce::jmax(angle, origin)),
                   Palette::cyan.interpolatedWith(Palette::violet, 0.8f * pos), 2.6f, 0.75f + 0.5f * hot);

    const float r = 0.68f * R;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff252b45), dial.cx - 0.4f * r, dial.cy - 0.6f * r,
                                           juce::Colour(0xff080a14), dial.cx + 0.5f * r, dial.cy + 0.8f * r, true));
    g.fillEllipse(dial.cx - r, dial.cy - r, 2.0f * r, 2.0f * r);

    g.setColour(juce::Colours::white.withAlpha(0.09f + 0.08f * hot));
    g.drawEllipse(dial.cx - r, dial.cy - r, 2.0f * r, 2.0f * r, 1.0f);
    g.setColour(Palette::cyan.withAlpha(0.08f + 0.18f * hot));
    g.drawEllipse(dial.cx - r - 2.0f, dial.cy - r - 2.0f, 2.0f * r + 4.0f, 2.0f * r + 4.0f, 1.0f);

    juce::Path pointer;
    pointer.startNewSubPath(dial.pointAt(angle, 0.25f * r));
    pointer.lineTo(dial.pointAt(angle, 0.86f * r));
    strokeGlow(g, pointer, Palette::cyan, 1.8f, 0.7f + 0.4f * hot);
}

void NeonLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    const auto box = alert.getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(box, 4.0f, 1.0f);

    // The height kept free for the buttons limits both the icon's size and the text's area.
    const float buttonRow = float(getAlertWindowButtonHeight()) + 20.0f;
    float textLeft = box.getX();
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        drawAlertIcon(g, alertIconArea(box, buttonRow), alert.getAlertType());
        // The same column width centres the icon in alertIconArea, so text and icon stay apart
        // only while both use it.
        textLeft += kAlertIconColumn;
    }
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, { textLeft, kAlertTextTop, box.getWidth(), box.getHeight() - buttonRow });
}

// The lookup in our own faces comes first; a null result falls through to the base class.
juce::Typeface::Ptr NeonLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (auto face = typefaceForFont(font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}
} // namespace ui
