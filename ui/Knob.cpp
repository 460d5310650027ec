/*
 * Joins a slider, a parameter attachment and a list of modulation routes into one rotary control.
 * The slider holds the value and exchanges it with the parameter through the attachment, while
 * updateModulation brings in the routes, the live offset and the active source for painting.
 * Drawing is split by layer: the slider shows its dial from a cached image, paint writes the
 * caption, and paintOverChildren lays the modulation ring and its live dot over the dial. The knob
 * also listens to the slider's mouse events, so hovering and menu presses work over the dial as
 * well as the caption.
 */
#include "ui/Knob.h"

#include "params/ParamTable.h"
#include "ui/DialGeometry.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParamText.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
constexpr int kCaptionHeight = 16;

// The knob's dial. A popup-menu press belongs to the knob's menu: the framework's slider
// would otherwise start a drag on it when its own menu is off and move the value. The
// press decides for the whole gesture, so a drag the slider began always gets its end.
class DialSlider : public juce::Slider
{
public:
    void mouseDown(const juce::MouseEvent& e) override
    {
        menuPress = e.mods.isPopupMenu();
        if (!menuPress)
            juce::Slider::mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!menuPress)
            juce::Slider::mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        if (!menuPress)
            juce::Slider::mouseUp(e);
        // Cleared only after the test, so the release of a menu press is kept from the slider too.
        menuPress = false;
    }
    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        // The framework sends a double click after the mouse up, when menuPress is already
        // cleared, so the event's own modifiers are asked.
        if (!e.mods.isPopupMenu())
            juce::Slider::mouseDoubleClick(e);
    }

    // The look and feel's dial (glow strokes, gradient body, ticks) costs far more than
    // blending one image, and most repaints (the main view's timer, a neighbour's change)
    // leave the dial as it was: it is drawn into an image at the device's pixel scale and
    // drawn again only when something it shows changes.
    void paint(juce::Graphics& g) override
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const DialKey key = keyFor(scale);
        if (!dial.isValid() || !(key == drawnKey))
        {
            renderDial(scale);
            drawnKey = key;
        }
        // The image is in device pixels, so it is scaled back to logical size: 60 units at scale
        // 1.5 are stored as 90 pixels.
        g.drawImageTransformed(dial, juce::AffineTransform::scale(1.0f / scale));
    }

    void colourChanged() override { forgetDial(); }
    void lookAndFeelChanged() override
    {
        juce::Slider::lookAndFeelChanged();
        forgetDial();
    }
    // The enabled state is not part of DialKey, so a change has to drop the image.
    void enablementChanged() override { forgetDial(); }

private:
    // Everything the look and feel's rotary drawing reads; the look and feel itself and the
    // colours are covered by the change callbacks above.
    struct DialKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        double value = 0.0;
        double hot = 0.0;
        bool bipolar = false;
        bool operator==(const DialKey& o) const
        {
            // Exact comparison is intended: the smallest change of value draws the dial again, and
            // an equal value reuses the image.
            return width == o.width && height == o.height && scale == o.scale && value == o.value &&
                   hot == o.hot && bipolar == o.bipolar;
        }
    };

    DialKey keyFor(float scale) const
    {
        const auto& properties = getProperties();
        // A property that has not been set reads as 0 or false, as "hot" does before the first
        // setHot.
        return { getWidth(), getHeight(), scale, getValue(), double(properties["hot"]),
                 bool(properties["bipolar"]) };
    }

    void renderDial(float scale)
    {
        // At least one pixel each way, since an empty image would be invalid and paint would try
        // to render it again every time.
        const int w = juce::jmax(1, juce::roundToInt(float(getWidth()) * scale));
        const int h = juce::jmax(1, juce::roundToInt(float(getHeight()) * scale));
        dial = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(dial);
        g.addTransform(juce::AffineTransform::scale(scale));
        // The qualified call runs the framework's drawing; a plain paint(g) would come back to the
        // cached version and recurse.
        juce::Slider::paint(g);
    }

    void forgetDial()
    {
        // Without a valid image the next paint renders again, even if the key is unchanged.
        dial = {};
        repaint();
    }

    bool menuPress = false;
    juce::Image dial;   // owned by this slider, painted on the message thread only
    DialKey drawnKey;
};

juce::Colour captionColour()
{
    // Moves a channel a fifth of the way to white: 100 becomes 131, 0 becomes 51 and 255 stays.
    // Alpha is passed on as it is.
    const auto lift = [](juce::uint8 c) { return juce::uint8(int(255.0f - 0.8f * (255.0f - float(c)))); };
    const juce::Colour d = Palette::dim;
    return juce::Colour(lift(d.getRed()), lift(d.getGreen()), lift(d.getBlue()), d.getAlpha());
}
} // namespace

Knob::Knob(juce::AudioProcessorValueTreeState& state, int index, const juce::String& caption)
    : parameters(state), descriptorIndex(index), badge(*this), matrix(state),
      destinationPosition(modDestinationPosition(index))
{
    const ParamSpec& spec = getDescriptor();
    label = caption.isNotEmpty() ? caption : juce::String(spec.name);

    slider = std::make_unique<DialSlider>();
    slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider->setRotaryParameters(DialGeometry::startAngle, DialGeometry::endAngle, true);
    // A drag of 220 pixels covers the full range.
    slider->setMouseDragSensitivity(220);
    slider->setPopupMenuEnabled(false);
    // True only for a range with zero strictly inside it: -1 to 1 counts, 0 to 1 does not.
    slider->getProperties().set("bipolar", spec.min < 0.0f && spec.max > 0.0f);
    slider->addListener(this);
    // Passes the dial's mouse events to the knob as well, which would otherwise get only those
    // over its caption.
    slider->addMouseListener(this, false);
    addAndMakeVisible(*slider);
    // Added hidden; updateModulation shows the badge once there are routes.
    addChildComponent(badge);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, juce::String(spec.id), *slider);
    // Has to follow the attachment, whose constructor sets the slider's range and a double-click
    // value of its own. With the modifier given here, a single Alt-click resets too.
    slider->setDoubleClickReturnValue(true, double(spec.defaultValue), juce::ModifierKeys::altModifier);

    updateTooltip();
}

// Only the listeners need removing by hand. The attachment is declared after the slider, so it is
// destroyed first and does not outlive the slider it refers to.
Knob::~Knob()
{
    slider->removeListener(this);
    slider->removeMouseListener(this);
}

const ParamSpec& Knob::getDescriptor() const { return paramSpecs()[size_t(descriptorIndex)]; }

bool Knob::updateModulation(float offset, int source)
{
    std::vector<ModRoute> fresh = matrix.routesTo(destinationPosition);
    const bool changed = fresh != routes;
    // Source 0 means none and so never counts as present. This has to be worked out before fresh
    // is moved into routes below.
    const bool here = source >= 1 && std::any_of(fresh.begin(), fresh.end(),
                                                 [source](const ModRoute& r) { return r.source == source; });
    // Without routes an offset has nothing to show, so it must not cause repaints.
    if (fresh.empty())
        offset = 0.0f;

    if (changed)
    {
        routes = std::move(fresh);
        // If the last route goes away during an amount drag, the drag is ended here so that its
        // gesture is closed.
        if (routes.empty() && badge.isDragging())
            badge.endAmountDrag();
        badge.setVisible(!routes.empty());
        layoutBadge();
        updateTooltip();
    }
    else if (here == sourceHere && std::abs(offset - liveOffset) <= 0.0001f)
    {
        // Nothing visible has changed. liveOffset keeps the value last drawn, so a run of tiny
        // steps still causes a repaint once they add up to more than 0.0001.
        return false;
    }

    sourceHere = here;
    activeSource = source;
    liveOffset = offset;
    repaint();
    badge.repaint();
    return true;
}

void Knob::setLabel(const juce::String& newLabel)
{
    if (newLabel == label)
        return;
    label = newLabel;
    repaint();
}

void Knob::updateTooltip()
{
    // Stays empty for a parameter that cannot be modulated, which clears the tooltips of knob,
    // slider and badge.
    juce::String tip;
    if (getDescriptor().modulatable)
    {
        if (routes.empty())
        {
            tip = "Drag an LFO, envelope or macro here to modulate. Right-click for options.";
        }
        else
        {
            juce::StringArray parts;
            for (const ModRoute& route : routes)
                parts.add(sourceName(route.source) + " (" + formatAmountPercent(route.amount) + ")");
            tip = "Modulated by: " + parts.joinIntoString(", ") +
                  ". Drag the tag to change the amount, right-click for more.";
        }
    }
    setTooltip(tip);
    // The tooltip window asks only the component under the mouse, which over the dial is
    // the slider.
    slider->setTooltip(tip);
    badge.setTooltip(routes.empty() ? juce::String() : tip);
}

void Knob::layoutBadge()
{
    // Reads the slider's bounds, so resized must place the slider first. It also runs when the
    // routes change, because two or more need the wider tag. With a centre at y 30 and a radius of
    // 25 the tag starts at 49.5, and its bounds are rounded outwards to whole pixels.
    const DialGeometry dial = DialGeometry::of(slider->getBounds().toFloat());
    const float width = routes.size() >= 2 ? 32.0f : 22.0f;
    const juce::Rectangle<float> area(dial.cx - width / 2.0f, dial.cy + 0.9f * dial.radius - 3.0f, width, 12.0f);
    badge.setBounds(area.getSmallestIntegerContainer());
    badge.toFront(false);
}

void Knob::setHot(bool on)
{
    hot = on;
    // The property feeds the slider's DialKey but does not repaint by itself, so the slider is
    // told separately; the knob's own repaint updates the caption.
    slider->getProperties().set("hot", on ? 1.0 : 0.0);
    slider->repaint();
    repaint();
}

void Knob::setFlashText(const juce::String& text)
{
    flashText = text;
    repaint();
}

// Crossing from the caption to the dial sends an exit and then an enter, so hot ends up true.
void Knob::mouseEnter(const juce::MouseEvent&) { setHot(true); }
void Knob::mouseExit(const juce::MouseEvent&) { setHot(false); }

void Knob::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showMenu();
}

// The caption and the modulation ring both read the slider's value, so the knob has to repaint
// with it.
void Knob::sliderValueChanged(juce::Slider*) { repaint(); }

void Knob::resized()
{
    const int strip = juce::jmin(getHeight(), kCaptionHeight);
    // The dial is the largest square above the caption: 60 x 96 gives a side of 60 placed at y 10.
    // A knob lower than 16 has a side of 0 and shows only the caption.
    const int side = juce::jmax(0, juce::jmin(getWidth(), getHeight() - kCaptionHeight));
    const int above = getHeight() - strip;
    slider->setBounds((getWidth() - side) / 2, (above - side) / 2, side, side);
    layoutBadge();
}

void Knob::paint(juce::Graphics& g)
{
    const int strip = juce::jmin(getHeight(), kCaptionHeight);
    const juce::Rectangle<int> caption(0, getHeight() - strip, getWidth(), strip);
    if (flashText.isNotEmpty())
    {
        // The text belongs to an amount drag, which edits the last route, hence that route's
        // colour. Magenta covers the case where the routes have gone.
        g.setColour(routes.empty() ? Palette::magenta : sourceColour(routes.back().source));
        g.setFont(makeNumberFont(10.0f));
        g.drawText(flashText, caption, juce::Justification::centred, true);
    }
    else if (hot || slider->isMouseButtonDown())
    {
        g.setColour(Palette::cyan);
        g.setFont(makeNumberFont(10.5f));
        g.drawText(formatParamValue(getDescriptor(), float(slider->getValue())), caption,
                   juce::Justification::centred, true);
    }
    else
    {
        g.setColour(captionColour());
        drawSpacedText(g, label, caption.toFloat(), juce::Justification::centred, 9.5f, 0.12f, juce::Font::bold);
    }
}

void Knob::paintOverChildren(juce::Graphics& g)
{
    const DialGeometry dial = DialGeometry::of(slider->getBounds().toFloat());
    const float R = dial.radius;
    const auto circle = [&dial](float diameter) {
        return juce::Rectangle<float>(diameter, diameter).withCentre({ dial.cx, dial.cy });
    };

    if (dropTarget)
    {
        g.setColour(Palette::magenta.withAlpha(juce::uint8(0x2e)));
        g.fillEllipse(circle(2.0f * R));
        g.setColour(Palette::magenta);
        g.drawEllipse(circle(2.0f * R - 2.0f), 1.5f);
    }
    if (sourceHere)
    {
        g.setColour(sourceColour(activeSource).withAlpha(juce::uint8(0xd9)));
        g.drawEllipse(circle(2.0f * R - 3.0f), 2.0f);
    }
    if (routes.empty())
        return;

    const float base = getDescriptor().toNormalised(float(slider->getValue()));
    float sum = 0.0f;
    for (const ModRoute& route : routes)
        sum += route.amount;
    // The amounts are summed before the limit, so their order does not matter: a base of 0.7 with
    // 0.5 and -0.1 would reach 1.1 and ends at 1.
    const float end = juce::jlimit(0.0f, 1.0f, base + sum);
    const juce::Colour colour = sourceColour(routes.front().source);
    // Halfway between 0.68 R and R - 3: a radius of 30 puts the ring at 23.7.
    const float ringRadius = (0.68f * R + R - 3.0f) / 2.0f;

    juce::Path ring;
    // Sorting the two ends keeps the arc running forwards for negative amounts: a base of 0.6 with
    // -0.2 is drawn from 0.4 to 0.6.
    ring.addCentredArc(dial.cx, dial.cy, ringRadius, ringRadius, 0.0f, DialGeometry::angleFor(juce::jmin(base, end)),
                       DialGeometry::angleFor(juce::jmax(base, end)), true);
    const auto stroke = [](float width) {
        return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };
    g.setColour(colour.withAlpha(juce::uint8(0x40)));
    g.strokePath(ring, stroke(4.0f));
    g.setColour(colour);
    g.strokePath(ring, stroke(1.8f));

    // The dot uses the current offset where the ring uses the full amounts, so it travels along
    // the ring as the modulation moves.
    const auto live = dial.pointAt(DialGeometry::angleFor(juce::jlimit(0.0f, 1.0f, base + liveOffset)), ringRadius);
    g.setColour(colour.withAlpha(juce::uint8(0x66)));
    g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(live));
    g.setColour(juce::Colours::white);
    g.fillEllipse(juce::Rectangle<float>(3.6f, 3.6f).withCentre(live));
}
} // namespace ui
