/*
 * Shows one LFO's wave with a moving playhead and lets the points of the custom shape be edited
 * with the mouse. Grid, wave and points are cached in an image together with the key they were
 * drawn from; paint() renders it again only when a fresh key differs, then adds the playhead and
 * the texts. The timer makes the same comparison to choose between repainting everything and
 * repainting just the playhead's strip. An edit takes a copy of the point list from the processor,
 * changes it and hands the whole list back, so only the picked index lives here.
 */
#include "ui/pages/LfoEditor.h"

#include "engine/Lfo.h"
#include "params/Limits.h"
#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/ModDragOverlay.h"
#include "ui/Palette.h"
#include "ui/ParamText.h"
#include "ui/pages/LfoPointEdit.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
// Offsets inside one LFO's block of parameters; param() adds the block's start.
constexpr int kShape = 0;
constexpr int kRate = 1;
constexpr int kSync = 3;
constexpr int kDivision = 4;

constexpr int kCurvePoints = 240;
// A position of 0.26 becomes round(8.32) / 32 = 0.25.
constexpr float kPointSnap = 32.0f;   // x steps per cycle without Alt
constexpr float kValueSnap = 8.0f;    // y steps per unit while a point is dragged
// Sample-and-hold draws a fixed picture: its real values are random per note.
constexpr float kSampleHoldSteps[8] = {0.6f, -0.3f, 0.9f, -0.8f, 0.1f, -0.5f, 0.75f, -0.1f};

float snapped(float v, float steps, bool free) { return free ? v : std::round(v * steps) / steps; }

// The position 1.0 would index one past the end, so it takes the last entry.
int tableEntry(float x) { return std::clamp(int(float(tx::kLfoTableSize) * x), 0, tx::kLfoTableSize - 1); }
} // namespace

// The plot is inset by 14 px at the sides and 20 px above and below, and never gets a negative
// size: 228 by 140 gives 200 by 100 with mid at 70. As mid is computed from height, height must be
// declared before it.
LfoPlot::LfoPlot(float w, float h)
    : width(std::max(w - 28.0f, 0.0f)), height(std::max(h - 40.0f, 0.0f)), mid(20.0f + height * 0.5f)
{
}

// Divides by the width, as valueAt does by the height, so callers check for an empty plot first.
// Positions beyond the edges take the nearest end.
float LfoPlot::phaseAt(float px) const { return std::clamp((px - 14.0f) / width, 0.0f, 1.0f); }

// Up is positive: with mid at 70 and a height of 100, y = 45 gives 0.5.
float LfoPlot::valueAt(float py) const { return std::clamp((mid - py) / (height * 0.5f), -1.0f, 1.0f); }

LfoEditor::LfoEditor(TonnixProcessor& p) : processor(p)
{
    // Fills the header text and the phase before the first paint; the returned area is not needed
    // yet.
    advanceFrame();
    startTimer(kTimerMs);
}

LfoEditor::~LfoEditor() = default;

void LfoEditor::setLfoIndex(int lfo)
{
    lfoIndex = std::clamp(lfo, 0, tx::kNumLfos - 1);
    // The picks are indices into the point list of the LFO shown until now and mean nothing in
    // another one.
    pickedPoint = pickedSegment = -1;
    advanceFrame();
    repaint();
}

float LfoEditor::param(int offset) const
{
    return processor.rawValues[size_t(tx::kLfoBase + tx::kLfoStride * lfoIndex + offset)]->load(
        std::memory_order_relaxed);
}

int LfoEditor::shape() const { return int(param(kShape)); }

LfoPlot LfoEditor::plot() const { return LfoPlot(float(getWidth()), float(getHeight())); }

float LfoEditor::shapeValue(int shapeIndex, float x) const
{
    switch (shapeIndex)
    {
    case tx::kLfoSampleHold:
        // Each step covers an eighth of the cycle: x = 0.3 falls into step 2, which is 0.9.
        return kSampleHoldSteps[std::clamp(int(8.0f * x), 0, 7)];
    case tx::kLfoCustom:
        return processor.engine.lfoTables[lfoIndex].live()[tableEntry(x)].load(std::memory_order_relaxed);
    default:
        // A shape number outside the known range draws a flat line at zero instead of reaching the
        // waveform function.
        return shapeIndex >= tx::kLfoSine && shapeIndex < tx::kLfoSampleHold
                   ? tx::lfoWaveform(shapeIndex, x, 0.0f, nullptr)
                   : 0.0f;
    }
}

void LfoEditor::paint(juce::Graphics& g)
{
    const int s = shape();
    // The image is rendered at the display's pixel density, so it stays sharp when it is scaled
    // back below.
    const float scale = juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    Layer key = layerKey(scale, s);
    if (!(key == layer))
        paintLayer(key);
    g.setOpacity(1.0f);   // an image is drawn at the context's current opacity
    g.drawImageTransformed(layer.image, juce::AffineTransform::scale(1.0f / layer.scale));
    paintPlayhead(g, plot(), s);
    paintTexts(g, s);
}

// The image is left out on purpose: a key fresh from layerKey has none and would otherwise never
// match.
bool LfoEditor::Layer::operator==(const Layer& other) const
{
    return scale == other.scale && width == other.width && height == other.height && shape == other.shape
           && points == other.points && table == other.table && pickedPoint == other.pickedPoint
           && pickedSegment == other.pickedSegment;
}

LfoEditor::Layer LfoEditor::layerKey(float scale, int shapeIndex) const
{
    Layer key;
    key.scale = scale;
    key.width = getWidth();
    key.height = getHeight();
    key.shape = shapeIndex;
    // For other shapes these fields keep their defaults, so changes to the custom shape that is
    // not on show cause no redraw. The dots come from the points and the wave from the table,
    // which is why both are part of the key.
    if (shapeIndex == tx::kLfoCustom)
    {
        key.points = processor.getLfoShape(lfoIndex);
        const std::atomic<float>* live = processor.engine.lfoTables[lfoIndex].live();
        for (int i = 0; i < tx::kLfoTableSize; ++i)
            key.table[size_t(i)] = live[i].load(std::memory_order_relaxed);
        key.pickedPoint = pickedPoint;
        key.pickedSegment = pickedSegment;
    }
    return key;
}

void LfoEditor::paintLayer(const Layer& key)
{
    // Taking over the whole key makes the next comparison match until something it covers changes.
    layer = key;
    // At least one pixel each way, so a component without size still gets an image to draw into.
    layer.image = juce::Image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt(float(key.width) * key.scale)),
                              juce::jmax(1, juce::roundToInt(float(key.height) * key.scale)), true);
    juce::Graphics g(layer.image);
    // From here on the drawing uses the component's own coordinates, whatever the scale.
    g.addTransform(juce::AffineTransform::scale(key.scale));
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const LfoPlot p = plot();
    paintGrid(g, p);
    paintWave(g, p, key);
    if (key.shape == tx::kLfoCustom)
        paintPoints(g, p, key.points);
}

void LfoEditor::paintGrid(juce::Graphics& g, const LfoPlot& p) const
{
    g.setColour(Palette::magenta.withAlpha(0.06f));
    // Lines every sixteenth of a cycle, cut to whole pixels so that each stays one pixel wide and
    // crisp.
    if (p.height > 0.0f)
        for (int i = 1; i < 16; ++i)
            g.fillRect(float(int(14.0f + float(i) * p.width / 16.0f)), 20.0f, 1.0f, p.height);
    if (p.width > 0.0f)
        for (int i = 1; i < 4; ++i)
            g.fillRect(14.0f, float(int(20.0f + float(i) * p.height / 4.0f)), p.width, 1.0f);
    g.setColour(Palette::magenta.withAlpha(0.15f));
    g.fillRect(14.0f, float(int(p.mid)), p.width, 1.0f);
}

void LfoEditor::paintWave(juce::Graphics& g, const LfoPlot& p, const Layer& key) const
{
    juce::Path wave;
    for (int i = 0; i <= kCurvePoints; ++i)
    {
        const float x = float(i) / float(kCurvePoints);
        // The custom wave from the table the layer was keyed on, so the two cannot differ.
        const float v = key.shape == tx::kLfoCustom ? key.table[size_t(tableEntry(x))] : shapeValue(key.shape, x);
        const juce::Point<float> point(p.x(x), p.y(v));
        if (i == 0)
            wave.startNewSubPath(point);
        else
            wave.lineTo(point);
    }
    juce::Path fill(wave);
    // Closing the path along the middle line fills the space between the wave and zero on both
    // sides.
    fill.lineTo(14.0f + p.width, p.mid);
    fill.lineTo(14.0f, p.mid);
    fill.closeSubPath();
    g.setColour(Palette::magenta.withAlpha(0.1f));
    g.fillPath(fill);
    strokeGlow(g, wave, Palette::magenta, 1.6f, 0.9f);
}

void LfoEditor::paintPoints(juce::Graphics& g, const LfoPlot& p, const std::vector<tx::LfoPoint>& points) const
{
    for (size_t j = 0; j < points.size(); ++j)
        drawGlowDot(g, {p.x(points[j].x), p.y(points[j].y)}, int(j) == pickedPoint ? juce::Colours::white : Palette::magenta,
                    3.2f);
    // A segment is named by the index of its right-hand point, so valid numbers start at 1. Its
    // circle sits halfway across at the curve's own height there, the same spot segmentUnder
    // tests.
    for (size_t j = 1; j < points.size(); ++j)
    {
        const juce::Point<float> centre(p.x((points[j - 1].x + points[j].x) * 0.5f),
                                        p.y(lfoSegmentMidValue(points[j - 1], points[j])));
        g.setColour(int(j) == pickedSegment ? Palette::cyan : Palette::cyan.withAlpha(0.5f));
        g.drawEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(centre), 1.2f);
    }
}

void LfoEditor::paintPlayhead(juce::Graphics& g, const LfoPlot& p, int shapeIndex) const
{
    const float phase = shownPhase;
    const float x = p.x(phase);
    // The trail covers the last fifth of the plot's width and is cut at the left edge. The
    // gradient still starts at the uncut position, so the fade keeps its slope: with a width of
    // 200 and x = 34 it starts at -6 and the fill at 14.
    const float left = std::max(14.0f, x - 0.2f * p.width);
    const float right = std::min(14.0f + p.width, x);
    if (right - left >= 0.0f)
    {
        g.setGradientFill(juce::ColourGradient(Palette::magenta.withAlpha(0.0f), x - 0.2f * p.width, 0.0f,
                                               Palette::magenta.withAlpha(0.2f), x, 0.0f, false));
        g.fillRect(left, 20.0f, right - left, p.height);
    }
    drawGlowDot(g, {x, p.y(shapeValue(shapeIndex, phase))}, juce::Colours::white, 3.0f);
}

juce::String LfoEditor::headerText() const
{
    const auto& specs = paramSpecs();
    const int base = tx::kLfoBase + tx::kLfoStride * lfoIndex;
    // With sync on, the speed comes from the note division and the free rate is not shown.
    const juce::String rate = param(kSync) > 0.5f
                                  ? formatParamValue(specs[size_t(base + kDivision)], param(kDivision)) + " SYNC"
                                  : formatParamValue(specs[size_t(base + kRate)], param(kRate));
    return "LFO " + juce::String(lfoIndex + 1) + "  " + rate;
}

void LfoEditor::paintTexts(juce::Graphics& g, int shapeIndex) const
{
    const juce::Rectangle<float> area(8.0f, 5.0f, std::max(float(getWidth()) - 16.0f, 0.0f),
                                      std::max(float(getHeight()) - 10.0f, 0.0f));
    g.setFont(makeNumberFont(9.5f));
    g.setColour(Palette::dim.brighter(0.3f));
    // Draws the stored text, which advanceFrame compares against to notice a change of the header.
    g.drawText(shownText, area, juce::Justification::topLeft, true);
    if (shapeIndex == tx::kLfoCustom)
    {
        g.setColour(Palette::cyan.withAlpha(0.8f));
        g.drawText("CLICK: ADD  DRAG: MOVE  RIGHT-CLICK: DELETE  CIRCLES: CURVE", area,
                   juce::Justification::bottomRight, true);
    }
    else
    {
        g.setColour(Palette::magenta.withAlpha(0.7f));
        g.drawText("SET SHAPE TO CUSTOM TO DRAW  -  DRAG TO A KNOB TO MODULATE", area,
                   juce::Justification::bottomRight, true);
    }
}

int LfoEditor::pointUnder(const std::vector<tx::LfoPoint>& points, juce::Point<float> position) const
{
    const LfoPlot p = plot();
    int found = -1;
    for (size_t j = 0; j < points.size(); ++j)
        if (juce::Point<float>(p.x(points[j].x), p.y(points[j].y)).getDistanceFrom(position) < kPointReach)
            found = int(j);
    // Where points overlap the last match wins, which is also the one painted on top.
    return found;
}

int LfoEditor::segmentUnder(const std::vector<tx::LfoPoint>& points, juce::Point<float> position) const
{
    const LfoPlot p = plot();
    int found = -1;
    for (size_t j = 1; j < points.size(); ++j)
    {
        const juce::Point<float> centre(p.x((points[j - 1].x + points[j].x) * 0.5f),
                                        p.y(lfoSegmentMidValue(points[j - 1], points[j])));
        if (centre.getDistanceFrom(position) < kSegmentReach)
            found = int(j);
    }
    return found;
}

void LfoEditor::mouseDown(const juce::MouseEvent& e)
{
    // Cleared before the shape is checked, so no earlier pick survives a press on another shape.
    pickedPoint = pickedSegment = -1;
    if (shape() != tx::kLfoCustom)
        return;
    pressOnCustomShape(e);
    repaint();
}

void LfoEditor::pressOnCustomShape(const juce::MouseEvent& e)
{
    std::vector<tx::LfoPoint> points = processor.getLfoShape(lfoIndex);
    // Points come before segment circles, so a point close to a circle can still be grabbed.
    pickedPoint = pointUnder(points, e.position);
    if (pickedPoint < 0 && points.size() >= 2)
        pickedSegment = segmentUnder(points, e.position);

    if (e.mods.isRightButtonDown())
    {
        // The list goes back to the processor only if a point was in fact removed. The pick is
        // dropped either way, because its index may now belong to another point.
        if (deleteLfoPoint(points, pickedPoint))
            processor.setLfoShape(lfoIndex, points);
        pickedPoint = -1;
        return;
    }
    const LfoPlot p = plot();
    // A plot without area has no positions to place a point at.
    if (pickedPoint < 0 && pickedSegment < 0 && !p.empty())
    {
        // A new point snaps in time only and keeps the height of the click; dragging it later
        // snaps both.
        const float x = snapped(p.phaseAt(e.position.x), kPointSnap, e.mods.isAltDown());
        if (addLfoPoint(points, x, p.valueAt(e.position.y)) >= 0)
        {
            processor.setLfoShape(lfoIndex, points);
            // Found again by position in the list the processor now holds, so the index fits that
            // list and the same press can go on to drag the point.
            pickedPoint = pointUnder(processor.getLfoShape(lfoIndex), e.position);
        }
    }
    // The starting height for bending a segment, which works with differences between events.
    lastDragY = e.position.y;
}

void LfoEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (shape() != tx::kLfoCustom)
    {
        updateModDrag(this, lfoIndex + 5, e);
        return;
    }
    // Read anew at each event, so a change made elsewhere during the drag is built upon and not
    // overwritten with an old copy.
    std::vector<tx::LfoPoint> points = processor.getLfoShape(lfoIndex);
    if (dragOnCustomShape(e, points))
        processor.setLfoShape(lfoIndex, points);
    repaint();
}

bool LfoEditor::dragOnCustomShape(const juce::MouseEvent& e, std::vector<tx::LfoPoint>& points)
{
    const LfoPlot p = plot();
    if (p.empty())
        return false;
    const bool free = e.mods.isAltDown();
    // The list may have changed since the press (a preset load): a pick past its end is gone.
    if (pickedPoint >= 0)
        return moveLfoPoint(points, pickedPoint, snapped(p.phaseAt(e.position.x), kPointSnap, free),
                            snapped(p.valueAt(e.position.y), kValueSnap, free));
    if (pickedSegment >= 1)
    {
        // A drag over the full plot height counts as 2, the span from -1 to 1; 25 px up in a plot
        // 100 high bends by 0.5. The height is then stored, so the next event adds only its own
        // part.
        const bool bent = bendLfoSegment(points, pickedSegment, (lastDragY - e.position.y) / p.height * 2.0f);
        lastDragY = e.position.y;
        return bent;
    }
    return false;
}

void LfoEditor::mouseUp(const juce::MouseEvent& e)
{
    endModDrag(this, e);
    pickedPoint = pickedSegment = -1;
    repaint();
}

void LfoEditor::mouseEnter(const juce::MouseEvent&) { setHoveredModSource(this, lfoIndex + 5); }

void LfoEditor::mouseExit(const juce::MouseEvent&) { setHoveredModSource(this, 0); }

juce::Rectangle<int> LfoEditor::playheadArea(float phase) const
{
    const LfoPlot p = plot();
    const float x = p.x(phase);
    const float halo = 13.0f;   // the dot's glow reaches four radii out
    // Must enclose all that paintPlayhead draws, the trail to the left and the dot's glow around
    // it, or remains of it would stay on screen. The result is rounded outwards to whole pixels.
    return juce::Rectangle<float>::leftTopRightBottom(x - 0.2f * p.width - 1.0f, 20.0f - halo, x + halo,
                                                      20.0f + p.height + halo)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> LfoEditor::advanceFrame()
{
    const float previous = shownPhase;
    const float phase = processor.lfoPhases[lfoIndex].load(std::memory_order_relaxed);
    shownPhase = phase >= 0.0f ? std::min(phase, 1.0f) : 0.0f;   // NaN too gives 0
    const juce::String text = headerText();
    // The key is built with the layer's own scale, so a change of display scale does not count
    // here; paint() notices that one.
    if (text != shownText || !(layerKey(layer.scale, shape()) == layer))
    {
        shownText = text;
        return getLocalBounds();
    }
    // The old area is included so the previous playhead is wiped. When the phase wraps from the
    // end to the start, the union spans the whole width.
    return playheadArea(previous).getUnion(playheadArea(shownPhase));
}

void LfoEditor::timerCallback() { repaint(advanceFrame()); }
} // namespace ui
