/*
 * Binds each modulation slot to a row of controls, lays the rows out in two columns and paints the
 * panel behind them. The constructor fills and attaches the rows once; from then on the parameters
 * are the shared state, and the attachments carry changes both ways between them and the controls.
 * RowLayout is the one source of row positions, used by layout, the cached background and the live
 * slot numbers alike, so the three stay aligned. Clearing a slot writes parameters only and leaves
 * the controls to follow.
 */
#include "ui/pages/MatrixView.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Modulation.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <algorithm>

namespace ui
{
namespace
{
constexpr int kRowsPerColumn = 16;

// Item ids 1, 2, 3 ... in choice order; a choice without a label keeps its id.
void fillWithChoices(juce::ComboBox& box, int descriptorIndex)
{
    const auto& choices = paramSpecs()[size_t(descriptorIndex)].choices;
    for (size_t i = 0; i < choices.size(); ++i)
        if (!choices[i].label.empty())
            box.addItem(juce::String(choices[i].label), int(i) + 1);
}

juce::String idOf(int descriptorIndex) { return juce::String(paramSpecs()[size_t(descriptorIndex)].id); }

// Where slot i's row sits in a view of w by h.
struct RowLayout
{
    // For w = 800 and h = 500 a column is 380 wide and a row 28 high. Slot 17 is then in column 1,
    // row 1: x0 = 392 + 14 = 406 and y0 = 28 + 38 = 66, and its right edge at 786 leaves the same
    // 14 pixel margin as on the left.
    RowLayout(int w, int h, int i)
        : column((w - 40) / 2), x0((i / kRowsPerColumn) * (column + 12) + 14), height((h - 46) / kRowsPerColumn),
          y0(height * (i % kRowsPerColumn) + 38)
    {
    }

    int column;
    int x0;
    int height;
    int y0;
};
} // namespace

// The rows live in a fixed array, so the controls keep their addresses while the attachments refer
// to them.
MatrixView::MatrixView(juce::AudioProcessorValueTreeState& state) : parameters(state)
{
    for (int j = 0; j < tx::kNumModSlots; ++j)
        buildRow(j);
}

MatrixView::~MatrixView() = default;

// The boxes are filled before the attachments are made, because a ComboBoxAttachment selects the
// parameter's current item as soon as it is constructed.
void MatrixView::buildRow(int j)
{
    Row& r = rows[size_t(j)];
    fillWithChoices(r.source, modSourceParam(j));
    fillWithChoices(r.destination, modDestinationParam(j));

    r.amount.setSliderStyle(juce::Slider::LinearHorizontal);
    r.amount.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    r.amount.getProperties().set("bipolar", true);

    r.clear.setButtonText("CLR");
    r.clear.onClick = [this, j] { clearSlot(j); };

    r.sourceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, idOf(modSourceParam(j)), r.source);
    r.destinationAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, idOf(modDestinationParam(j)), r.destination);
    r.amountAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, idOf(modAmountParam(j)), r.amount);
    // After the attachment, which sets its own return value (the parameter's default).
    r.amount.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);

    addAndMakeVisible(r.source);
    addAndMakeVisible(r.destination);
    addAndMakeVisible(r.amount);
    addAndMakeVisible(r.clear);
}

// Choice 0 is what routed() takes as "nothing chosen", so the slot's number turns dim on the next
// paint.
void MatrixView::clearSlot(int slot)
{
    setParamNotifyingHost(parameters, modSourceParam(slot), 0.0f);
    setParamNotifyingHost(parameters, modDestinationParam(slot), 0.0f);
    setParamNotifyingHost(parameters, modAmountParam(slot), 0.0f);
}

bool MatrixView::routed(int slot) const
{
    return int(rawValueAt(parameters, modSourceParam(slot))) >= 1
           && int(rawValueAt(parameters, modDestinationParam(slot))) >= 1;
}

// Shares out each row from the left, with d as the width still free. In a view 1000 wide the
// column is 480: 32 for the number, 120 + 20 for the source, 196 + 8 for the destination and 40 +
// 8 for CLR leave the amount slider 56.
void MatrixView::resized()
{
    for (int i = 0; i < tx::kNumModSlots; ++i)
    {
        const RowLayout l(getWidth(), getHeight(), i);
        const int b = l.column;
        const int a = std::min(b, 32);
        int d = b - a;
        const int y = l.y0 + (l.height - 24) / 2;
        Row& r = rows[size_t(i)];

        // The box keeps its 120 pixels in a narrow row and is centred on the share it got: with d
        // = 100 it starts 10 pixels further left. Destination and CLR do the same.
        r.source.setBounds(l.x0 + a + (d < 120 ? (d - 120) / 2 : 0), y, 120, 22);
        const int m1 = std::min(d, 120);
        const int g1 = std::min(d - m1, 20);
        d = d - m1 - g1;

        r.destination.setBounds(l.x0 + a + m1 + g1 + (d < 196 ? (d - 196) / 2 : 0), y, 196, 22);
        const int m2 = std::min(d, 196);
        const int g2 = std::min(d - m2, 8);
        d = d - m2 - g2;

        const int m3 = std::min(d, 40);
        r.clear.setBounds(l.x0 + b - m3 + (d < 40 ? (d - 40) / 2 : 0), l.y0 + (l.height - 22) / 2, 40, 20);
        d = d - m3 - 8;

        // In a narrow row d ends below zero, as the 8 pixels are subtracted even when nothing is
        // left; a width must not be negative.
        r.amount.setBounds(l.x0 + 4 + a + m1 + g1 + m2 + g2, l.y0 + 4, std::max(d, 0),
                           l.height > 10 ? l.height - 10 : 0);
    }
}

void MatrixView::paint(juce::Graphics& g)
{
    const float scale = juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::jmax(1, juce::roundToInt(float(getWidth()) * scale));
    const int h = juce::jmax(1, juce::roundToInt(float(getHeight()) * scale));
    // Rebuilt only when the pixel scale or size changes. A view 600 wide at scale 1.5 gets a 900
    // pixel image, which the inverse scale below draws at 600 again.
    if (scale != backgroundScale || background.getWidth() != w || background.getHeight() != h)
    {
        background = juce::Image(juce::Image::ARGB, w, h, true);
        backgroundScale = scale;
        juce::Graphics bg(background);
        bg.addTransform(juce::AffineTransform::scale(scale));
        paintBackground(bg);
    }
    g.setOpacity(1.0f);   // an image is drawn at the context's current opacity
    g.drawImageTransformed(background, juce::AffineTransform::scale(1.0f / backgroundScale));

    // The slot numbers change with the routes: drawn live.
    g.setFont(makeNumberFont(11.0f));
    for (int i = 0; i < tx::kNumModSlots; ++i)
    {
        const RowLayout l(getWidth(), getHeight(), i);
        // A slot with only a source or only a destination stays dim; the source's colour marks a
        // complete route.
        g.setColour(routed(i) ? sourceColour(int(rawValueAt(parameters, modSourceParam(i)))) : Palette::dim);
        g.drawText(juce::String(i + 1).paddedLeft('0', 2),
                   juce::Rectangle<float>(float(l.x0), float(l.y0), 30.0f, float(l.height - 2)),
                   juce::Justification::centred, false);
    }
}

// Works in the view's own coordinates, since paint() has already put the scale on the image's
// context. Anything that depends on parameter values must stay out, as a value change does not
// rebuild the image.
void MatrixView::paintBackground(juce::Graphics& g) const
{
    const float w = float(getWidth());
    drawHudPanel(g, getLocalBounds().toFloat(), Palette::magenta);
    g.setColour(Palette::text);
    drawSpacedText(g, "Modulation Matrix", {18.0f, 10.0f, 400.0f, 20.0f}, juce::Justification::centredLeft, 12.0f,
                   0.3f, juce::Font::bold);
    g.setColour(Palette::dim);
    drawSpacedText(g, "32 slots. Drag sources onto knobs, or route them here", {18.0f, 10.0f, w - 36.0f, 20.0f},
                   juce::Justification::centredRight, 9.0f, 0.15f, juce::Font::plain);

    g.setFont(makeNumberFont(11.0f));
    for (int i = 0; i < tx::kNumModSlots; ++i)
    {
        const RowLayout l(getWidth(), getHeight(), i);
        const juce::Rectangle<float> band(float(l.x0), float(l.y0), float(l.column), float(l.height - 2));
        // Sixteen rows per column is even, so both columns start with the brighter band.
        g.setColour(juce::Colours::white.withAlpha(i % 2 == 0 ? 0.03f : 0.015f));
        g.fillRoundedRectangle(band, 5.0f);
        g.setColour(Palette::dim);
        // In a full-width row the source box ends at 152 and the destination starts at 172, so the
        // arrow at 156 to 172 sits in the gap.
        g.drawText(">", band.withX(band.getX() + 156.0f).withWidth(16.0f), juce::Justification::centred, false);
    }
}
} // namespace ui
