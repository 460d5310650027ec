/*
 * Draws an envelope from its live parameters and turns drags on its corners back into parameter
 * values. One geometry calculation serves both painting and hit testing, and dragging inverts its
 * scales, so the two must change together. Pressing a handle opens change gestures, dragging
 * writes within them, and release, a new press or destruction closes them. A press that meets no
 * handle starts a modulation drag instead, and a timer repaints when the parameters change from
 * elsewhere.
 */
#include "ui/pages/EnvelopeDisplay.h"

#include "engine/Envelope.h"
#include "params/Limits.h"
#include "ui/Drawing.h"
#include "ui/ModDragOverlay.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
// Offsets within one envelope's block of parameters, added to tx::kEnvBase and the envelope's
// stride; their order must match that block.
constexpr int kAttack = 0;
constexpr int kDecay = 1;
constexpr int kSustain = 2;
constexpr int kRelease = 3;
constexpr int kCurve = 4;
constexpr int kNumEnvParams = 5;

constexpr float kInset = 10.0f;       // the plot's margin on every side
constexpr float kMaxAttack = 10.0f;   // seconds at a full-length segment
constexpr float kMaxDecay = 10.0f;
constexpr float kMaxRelease = 15.0f;
constexpr float kMinTime = 0.001f;    // decay and release never reach zero from here
constexpr float kSustainWidth = 0.7f; // of a unit
constexpr float kHandleReach = 12.0f;
constexpr int kSegmentSteps = 24;

// The segment from a to b under the engine's own curve law, so the picture bends as the
// envelope sounds.
void addCurvedSegment(juce::Path& path, juce::Point<float> a, juce::Point<float> b, const tx::EnvelopeRates& rates)
{
    // Starts at 1 because the path must already stand at a; the caller's previous segment ends
    // there.
    for (int i = 1; i <= kSegmentSteps; ++i)
    {
        const float t = float(i) / float(kSegmentSteps);
        const float e = tx::curveValue(rates, t);
        path.lineTo(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * e);
    }
}

// t in 0..1 of a drag from origin over a unit; 0 when the plot has no width.
float dragFraction(float pointer, float origin, float unit)
{
    // Written as a negation so that a NaN width is caught along with zero, before the division.
    if (!(unit > 0.0f))
        return 0.0f;
    return std::clamp((pointer - origin) / unit, 0.0f, 1.0f);
}
} // namespace

EnvelopeGeometry envelopeGeometry(float w, float h, float attack, float decay, float sustain, float release)
{
    EnvelopeGeometry g;
    // A quarter each leaves room for the longest envelope, which takes 1 + 1 + 0.7 + 1 = 3.7
    // units. A view 420 wide has a unit of 100.
    g.unit = std::max(w - 2.0f * kInset, 0.0f) * 0.25f;
    g.bottom = std::max(h - 2.0f * kInset, 0.0f) + kInset;
    const float u = g.unit;
    const float ys = g.bottom + (kInset - g.bottom) * sustain;
    // The square root gives short times room to be dragged: with a unit of 100 and a longest time
    // of 10 s, 0.1 s takes 10 pixels instead of 1, and 2.5 s takes 50.
    auto span = [u](float time, float longest) { return std::sqrt(std::max(time, 0.0f) / longest) * u; };
    g.corner[0] = {kInset, g.bottom};
    g.corner[1] = {g.corner[0].x + span(attack, kMaxAttack), kInset};
    g.corner[2] = {g.corner[1].x + span(decay, kMaxDecay), ys};
    g.corner[3] = {g.corner[2].x + kSustainWidth * u, ys};
    g.corner[4] = {g.corner[3].x + span(release, kMaxRelease), g.bottom};
    return g;
}

EnvelopeDisplay::EnvelopeDisplay(TonnixProcessor& p, int index)
    : processor(p), envIndex(std::clamp(index, 0, tx::kNumEnvelopes - 1))
{
    startTimer(kTimerMs);
}

EnvelopeDisplay::~EnvelopeDisplay()
{
    // A drag cut short by closing the editor must not leave the host's gestures open.
    endGestures();
}

float EnvelopeDisplay::param(int offset) const
{
    // The index is clamped in the constructor, which keeps this lookup within the envelope
    // parameters.
    return processor.rawValues[size_t(tx::kEnvBase + tx::kEnvStride * envIndex + offset)]->load(
        std::memory_order_relaxed);
}

EnvelopeGeometry EnvelopeDisplay::geometry() const
{
    return envelopeGeometry(float(getWidth()), float(getHeight()), param(kAttack), param(kDecay), param(kSustain),
                            param(kRelease));
}

juce::Colour EnvelopeDisplay::curveColour() const { return envIndex == 0 ? Palette::cyan : Palette::lime; }

void EnvelopeDisplay::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    drawGridBackdrop(g, bounds);

    const EnvelopeGeometry geo = geometry();
    tx::Envelope shape;
    // Only the curve is set, as the rates serve here just to bend the segments; the times are
    // already in the corners.
    shape.curve = param(kCurve);
    const tx::EnvelopeRates rates = tx::envelopeRates(shape);

    juce::Path curve;
    curve.startNewSubPath(geo.corner[0]);
    addCurvedSegment(curve, geo.corner[0], geo.corner[1], rates);
    addCurvedSegment(curve, geo.corner[1], geo.corner[2], rates);
    curve.lineTo(geo.corner[3]);
    addCurvedSegment(curve, geo.corner[3], geo.corner[4], rates);

    const juce::Colour c = curveColour();
    // A copy, so that closing it along the baseline adds no line to the stroked curve.
    juce::Path fill(curve);
    fill.lineTo(geo.corner[4].x, geo.bottom);
    fill.closeSubPath();
    g.setGradientFill(juce::ColourGradient(c.withAlpha(0.25f), 0.0f, 0.0f, c.withAlpha(0.0f), 0.0f, bounds.getHeight(),
                                           false));
    g.fillPath(fill);
    strokeGlow(g, curve, c, 1.5f, 1.0f);

    // Handle numbers are also corner indices. Corner 3, the end of the sustain, has no handle
    // because it follows the decay corner.
    for (int h : {kAttackHandle, kDecayHandle, kReleaseHandle})
    {
        const bool held = h == handle;
        drawGlowDot(g, geo.corner[size_t(h)], held ? Palette::magenta : c, held ? 3.5f : 2.6f);
    }
}

// Sources are numbered from 1 here, since 0 clears the hover in mouseExit.
void EnvelopeDisplay::mouseEnter(const juce::MouseEvent&) { setHoveredModSource(this, envIndex + 1); }

void EnvelopeDisplay::mouseExit(const juce::MouseEvent&) { setHoveredModSource(this, 0); }

void EnvelopeDisplay::mouseDown(const juce::MouseEvent& e)
{
    // Closes gestures left open by a press whose release never arrived, before new ones begin.
    endGestures();
    handle = kNoHandle;
    const EnvelopeGeometry geo = geometry();
    // There is no early exit, so where handles overlap the last match wins: with a very short
    // decay and full sustain, the decay handle is taken over the attack.
    for (int h : {kAttackHandle, kDecayHandle, kReleaseHandle})
        if (geo.corner[size_t(h)].getDistanceFrom(e.position) < kHandleReach)
            handle = h;
    if (handle != kNoHandle)
        beginGestures();
}

void EnvelopeDisplay::mouseDrag(const juce::MouseEvent& e)
{
    if (handle == kNoHandle)
    {
        updateModDrag(this, envIndex + 1, e);
        return;
    }
    // Each handle measures from the corner before it, whose x its own drag does not change, so
    // reading the geometry again on each event causes no drift.
    const EnvelopeGeometry geo = geometry();
    if (handle == kAttackHandle)
    {
        const float t = dragFraction(e.position.x, geo.corner[0].x, geo.unit);
        // Squaring undoes the square root of the drawing: halfway along the unit gives 0.25 * 10 =
        // 2.5 s.
        setParamInGesture(kAttack, t * t * kMaxAttack);
    }
    else if (handle == kDecayHandle)
    {
        // The height sets the sustain: with the bottom at 110, a pointer at y 35 gives (35 - 110)
        // / (10 - 110) = 0.75.
        const float t = dragFraction(e.position.x, geo.corner[1].x, geo.unit);
        setParamInGesture(kDecay, std::max(t * t * kMaxDecay, kMinTime));
        // A display too low for a plot has no level scale: the sustain stays.
        if (geo.bottom > kInset)
            setParamInGesture(kSustain, std::clamp((e.position.y - geo.bottom) / (kInset - geo.bottom), 0.0f, 1.0f));
    }
    else if (handle == kReleaseHandle)
    {
        const float t = dragFraction(e.position.x, geo.corner[3].x, geo.unit);
        setParamInGesture(kRelease, std::max(t * t * kMaxRelease, kMinTime));
    }
    repaint();
}

void EnvelopeDisplay::mouseUp(const juce::MouseEvent& e)
{
    if (handle == kNoHandle)
        endModDrag(this, e);
    else
        endGestures();
    // Cleared only after the branch above has used it to tell a handle drag from a modulation
    // drag.
    handle = kNoHandle;
    repaint();
}

void EnvelopeDisplay::timerCallback()
{
    float signature = 0.0f;
    for (int k = 0; k < kNumEnvParams; ++k)
        signature = signature * 1.31f + param(k);
    if (signature != lastSignature)
    {
        lastSignature = signature;
        repaint();
    }
}

void EnvelopeDisplay::setParamInGesture(int offset, float value)
{
    auto* p = processor.paramObjects[size_t(tx::kEnvBase + tx::kEnvStride * envIndex + offset)];
    // The host takes a normalised value, so the plain one is first snapped to a legal step and
    // then converted to 0 to 1.
    p->setValueNotifyingHost(p->convertTo0to1(p->getNormalisableRange().snapToLegalValue(value)));
}

void EnvelopeDisplay::beginGestures()
{
    auto gesture = [this](int offset)
    {
        auto* p = processor.paramObjects[size_t(tx::kEnvBase + tx::kEnvStride * envIndex + offset)];
        p->beginChangeGesture();
        // Remembering the parameter itself lets endGestures close exactly what was opened,
        // whatever the handle is by then.
        openGestures.push_back(p);
    };
    if (handle == kAttackHandle)
        gesture(kAttack);
    else if (handle == kDecayHandle)
    {
        gesture(kDecay);
        gesture(kSustain);
    }
    else if (handle == kReleaseHandle)
        gesture(kRelease);
}

void EnvelopeDisplay::endGestures()
{
    for (auto* p : openGestures)
        p->endChangeGesture();
    // Emptying the list makes a second call harmless, so no gesture is ended twice.
    openGestures.clear();
}
} // namespace ui
