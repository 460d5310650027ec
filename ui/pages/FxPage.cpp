/*
 * Builds, lays out and paints the effect panels from one table, and lets a panel be dragged to
 * another place in the signal chain. The panels stay in the order they were built; a separate copy
 * of the processor's effect order decides which grid slot each one gets. A drag or a timer tick
 * that finds a new order refreshes that copy and runs the layout again. The timer also keeps the
 * live pictures in three of the panels moving, with values the audio side publishes as atomics.
 */
#include "ui/pages/FxPage.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
constexpr int kTimerMs = 33;
constexpr int kHeaderHeight = 32;
constexpr int kPictureWidth = 92;   // room the distortion and resonator panels keep for their pictures
constexpr int kMaxKnobWidth = 64;
constexpr int kMaxKnobHeight = 70;
constexpr int kFractureRowRoom = 14;
constexpr int kFractureSteps = 16;
constexpr int kNotesShown = 4;

// Rack indices of the effects that need their own layout or picture. They must agree with the
// order of the entries in panelSpecs().
enum Rack : int
{
    kDistortion = 0,
    kFracture = 1,
    kResonator = 7,
    kDelay = 8
};

struct KnobSpec
{
    const char* id;
    const char* label;
};

// What buildPanel needs to create one panel. Only the first two combos are used, and there must be
// at least one knob because layoutPanel divides by their number.
struct PanelSpec
{
    juce::Colour accent;
    const char* tag;
    std::vector<const char*> combos;
    std::vector<KnobSpec> knobs;
};

// The panels by rack index: accent, tag, combo ids and the knobs with their captions.
const std::vector<PanelSpec>& panelSpecs()
{
    // Built once, at the first call. The position in the list is the rack index, and buildPanel
    // reads it unchecked, so there must be an entry for each of the tx::kNumFx effects.
    static const std::vector<PanelSpec> specs = {
        { Palette::magenta, "", { "dist_mode" }, { { "dist_drive", "Drive" }, { "dist_tone", "Tone" }, { "dist_mix", "Mix" } } },
        { Palette::magenta, "Exp", { "frc_grid", "frc_repeat" },
          { { "frc_chance", "Chance" }, { "frc_reverse", "Reverse" }, { "frc_pitch", "Pitch" }, { "frc_mix", "Mix" } } },
        { Palette::cyan, "", {}, { { "cho_rate", "Rate" }, { "cho_depth", "Depth" }, { "cho_mix", "Mix" } } },
        { Palette::cyan, "", {},
          { { "fla_rate", "Rate" }, { "fla_depth", "Depth" }, { "fla_feedback", "Feedback" }, { "fla_mix", "Mix" } } },
        { Palette::cyan, "", {},
          { { "pha_rate", "Rate" }, { "pha_depth", "Depth" }, { "pha_feedback", "Feedback" }, { "pha_mix", "Mix" } } },
        { Palette::cyan, "", {},
          { { "hyp_detune", "Detune" }, { "hyp_rate", "Rate" }, { "hyp_size", "Dimension" }, { "hyp_mix", "Mix" } } },
        { Palette::violet, "", {}, { { "fsh_shift", "Shift" }, { "fsh_feedback", "Feedback" }, { "fsh_mix", "Mix" } } },
        { Palette::magenta, "Exp", { "res_octave" },
          { { "res_decay", "Decay" }, { "res_bright", "Bright" }, { "res_spread", "Spread" }, { "res_mix", "Mix" } } },
        { Palette::violet, "", { "dly_div" },
          { { "dly_time", "Time" }, { "dly_feedback", "Feedback" }, { "dly_tone", "Tone" }, { "dly_mix", "Mix" } } },
        { Palette::violet, "", {},
          { { "rev_size", "Size" }, { "rev_decay", "Decay" }, { "rev_damp", "Damp" }, { "rev_predelay", "Pre" },
            { "rev_width", "Width" }, { "rev_mix", "Mix" } } },
        { Palette::lime, "", {},
          { { "eq_low", "Low" }, { "eq_mid_freq", "Mid Hz" }, { "eq_mid", "Mid" }, { "eq_high", "High" } } },
        { Palette::lime, "", { "cmp_mode" },
          { { "cmp_amount", "Amount" }, { "cmp_time", "Time" }, { "cmp_gain", "Gain" }, { "cmp_mix", "Mix" } } },
    };
    return specs;
}

int onSwitch(int effect) { return tx::kFxParamBase + fxParamOffset(effect); }

// Transfer curve of the distortion mode at drive g, for an input s in -1..1.
float distortionCurve(int mode, float g, float s)
{
    // Drive spans 36 dB: g = 0.5 gives 18 dB, a factor of about 7.9.
    const float gain = std::pow(10.0f, g * 36.0f / 20.0f);
    // Lowers the output as the drive rises, from 1 at g = 0 to about 0.45 at g = 1.
    const float t = 1.0f / (1.2f * g + 1.0f);
    const float v = s * gain;
    switch (mode)
    {
    case 1: return juce::jlimit(-1.0f, 1.0f, v) * t;
    // The sine folds instead of clipping. At g = 0 an input of 1 just reaches the crest, 0.8; at g
    // = 1 the argument is ten times as large, so the curve turns over several times.
    case 2: return 0.8f * std::sin((9.0f * g + 1.0f) * s * juce::MathConstants<float>::halfPi);
    // The halves are shaped differently: the negative one gets less gain and a higher ceiling.
    case 3: return s > 0.0f ? std::tanh(v) * t : std::tanh(0.45f * v) / 0.7f * t;
    case 4:
    {
        // The number of steps per unit falls from 65536 at g = 0 to 8 at g = 1, where s = 0.3
        // becomes round(2.4) / 8 = 0.25.
        const float levels = std::pow(2.0f, 16.0f - 13.0f * g);
        return std::round(s * levels) / levels;
    }
    // Both signs give the same output, and the offset puts an input of zero at -0.5.
    case 5: return std::abs(std::tanh(v)) * t * 1.6f - 0.5f;
    default: return std::tanh(v) * t;
    }
}
} // namespace

FxPage::FxPage(TonnixProcessor& p, std::vector<Knob*>& knobList) : Page(p, knobList), rackList(p)
{
    addAndMakeVisible(rackList);
    rackSection = addSection("Rack", Palette::cyan, 14.0f);
    // The list reports the effect of the row under the pointer, or -1, and paint() outlines the
    // matching panel.
    rackList.onHover = [this](int effect)
    {
        rackHover = effect;
        repaint();
    };
    for (int e = 0; e < tx::kNumFx; ++e)
        buildPanel(e);
    // These two belong to the delay but are not in its table entry, so layoutPanel places them as
    // a special case. They must exist before the first layout, which uses them without a null
    // check.
    syncToggle = addTextToggle(paramIndex("dly_sync"), "Sync", "Delay time follows the song tempo");
    pingToggle = addTextToggle(paramIndex("dly_pingpong"), "Ping", "Ping-pong between left and right");
    // Has to be filled before the first layout: it starts as all zeros, and resized() would then
    // put effect 0 into every slot.
    order = currentFxOrder(processor);
    startTimer(kTimerMs);
}

FxPage::~FxPage() { stopTimer(); }

void FxPage::buildPanel(int effect)
{
    const PanelSpec& spec = panelSpecs()[size_t(effect)];
    Panel panel;
    panel.effect = effect;
    // Kept as an index into the page's section list, through which the bounds are written in
    // resized() and read back for painting and hit tests.
    panel.section = addSection(fxDisplayName(effect), spec.accent, 38.0f, spec.tag);
    panel.onToggle = addToggle(onSwitch(effect));
    if (!spec.combos.empty())
        panel.firstCombo = addCombo(paramIndex(spec.combos[0]));
    if (spec.combos.size() > 1)
        panel.secondCombo = addCombo(paramIndex(spec.combos[1]));
    for (const KnobSpec& k : spec.knobs)
        panel.knobs.push_back(addKnob(paramIndex(k.id), k.label));
    panels.push_back(std::move(panel));
}

// Searches by effect, so callers need not rely on the order of the panels. The fallback needs a
// list that is not empty.
const FxPage::Panel& FxPage::panelFor(int effect) const
{
    for (const Panel& panel : panels)
        if (panel.effect == effect)
            return panel;
    return panels.front();
}

juce::Rectangle<int> FxPage::sectionBounds(int effect) const
{
    return getSections()[size_t(panelFor(effect).section)].bounds;
}

// Four rows with three gaps of 8 px: a height of 624 gives 150 for each panel.
int FxPage::panelHeight() const { return (getHeight() - 24) / 4; }

void FxPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    section(rackSection).bounds = { 0, 0, 200, h };
    rackList.setBounds(8, 38, 184, h - 46);

    const int c = panelHeight();
    // The 224 px are the list with its gap, 208, and two gaps of 8 between the columns. A width of
    // 1124 gives panels 300 wide at x = 208, 516 and 824.
    const int f = (w - 224) / 3;
    for (int i = 0; i < tx::kNumFx; ++i)
    {
        // Slots run left to right and then down, so slot 4 is the middle panel of the second row.
        const Panel& panel = panelFor(order[size_t(i)]);
        const juce::Rectangle<int> area(208 + (f + 8) * (i % 3), (i / 3) * (c + 8), f, c);
        section(panel.section).bounds = area;
        layoutPanel(panel, area);
    }
}

void FxPage::layoutPanel(const Panel& panel, juce::Rectangle<int> area)
{
    const int x = area.getX();
    const int y = area.getY();
    const int f = area.getWidth();
    // The knobs start 34 px down, and 2 px stay free below them.
    const int kh = juce::jmax(area.getHeight() - 36, 0);

    panel.onToggle->setBounds(x + 8, y + 7, 24, 24);
    if (panel.secondCombo != nullptr)
    {
        panel.firstCombo->setBounds(x + f - 136, y + 8, 62, 22);
        panel.secondCombo->setBounds(x + f - 70, y + 8, 62, 22);
    }
    else if (panel.firstCombo != nullptr)
        panel.firstCombo->setBounds(x + f - 100, y + 8, 92, 22);
    // The buttons fill the header to the left of the single combo, which starts at f - 100; Ping
    // ends at f - 104 and Sync at f - 156, leaving 4 px between neighbours.
    if (panel.effect == kDelay)
    {
        syncToggle->setBounds(x + f - 204, y + 8, 48, 22);
        pingToggle->setBounds(x + f - 152, y + 8, 48, 22);
    }

    int a = juce::jmax(f - 12, 0);
    int r = 0;
    // These two panels give up room on the left for their picture, so the knobs move right by r.
    if (panel.effect == kDistortion || panel.effect == kResonator)
    {
        r = juce::jmin(a, kPictureWidth);
        a -= r;
    }
    const int n = int(panel.knobs.size());
    // For the distortion panel at 300 px, a is 288 - 92 = 196. Three knobs could be 65 wide and
    // are capped at 64, u is 192, and the spare 4 px are halved, so the first knob starts at x + 6
    // + 92 + 2.
    const int kw = juce::jmin(a / n, kMaxKnobWidth);
    const int u = a / n < kMaxKnobWidth ? n * kw : kMaxKnobWidth * n;
    // Keeps the row of step dots at the bottom of this panel clear of the knobs.
    const int room = panel.effect == kFracture ? kh - juce::jmin(kh, kFractureRowRoom) : kh;
    for (int k = 0; k < n; ++k)
        panel.knobs[size_t(k)]->setBounds(x + 6 + r + (a - u) / 2 + k * kw, y + 34, kw, juce::jmin(room, kMaxKnobHeight));
}

int FxPage::panelHeaderAt(juce::Point<int> p) const
{
    for (const Panel& panel : panels)
    {
        const juce::Rectangle<int> b = getSections()[size_t(panel.section)].bounds;
        if (b.withHeight(juce::jmin(b.getHeight(), kHeaderHeight)).contains(p))
            return panel.effect;
    }
    return -1;
}

int FxPage::panelSectionAt(juce::Point<int> p) const
{
    for (const Panel& panel : panels)
        if (getSections()[size_t(panel.section)].bounds.contains(p))
            return panel.effect;
    return -1;
}

void FxPage::mouseMove(const juce::MouseEvent& e)
{
    const int over = panelHeaderAt(e.getPosition());
    if (over != hoveredPanel)
    {
        hoveredPanel = over;
        repaint();
    }
    setMouseCursor(over >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    // Goes through the list's own callback to clear rackHover, so no panel stays outlined once the
    // pointer moves over the page itself.
    if (rackList.onHover)
        rackList.onHover(-1);
}

void FxPage::mouseExit(const juce::MouseEvent&)
{
    hoveredPanel = -1;
    repaint();
}

void FxPage::mouseDown(const juce::MouseEvent& e)
{
    // Holds an effect, not a slot, so it stays valid while the order changes during the drag. A
    // press outside every header gives -1, which turns the drag into nothing.
    draggedPanel = panelHeaderAt(e.getPosition());
    repaint();
}

void FxPage::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedPanel < 0)
        return;
    // A panel is grabbed by its header, but its whole area counts as a target. Over the dragged
    // panel itself nothing happens, so a finished move is not repeated at each mouse event.
    const int target = panelSectionAt(e.getPosition());
    if (target < 0 || target == draggedPanel)
        return;
    // Moved within the processor's order as it stands now, so a change made elsewhere since
    // the last tick is not undone by this drag.
    const FxOrder now = currentFxOrder(processor);
    // Turns an effect into its present slot, because the move is given in slots.
    const auto position = [&now](int effect) { return int(std::find(now.begin(), now.end(), effect) - now.begin()); };
    const FxOrder moved = movedFxOrder(now, position(draggedPanel), position(target));
    processor.setFxOrder(moved.data());
    // Read back from the processor, so the copy holds the order in force there and the next tick
    // sees no change.
    order = currentFxOrder(processor);
    // The page's size has not changed, so the layout has to be run by hand to move the panels.
    resized();
    repaint();
}

void FxPage::mouseUp(const juce::MouseEvent&)
{
    draggedPanel = -1;
    repaint();
}

void FxPage::timerCallback()
{
    const FxOrder now = currentFxOrder(processor);
    // Catches orders set elsewhere, such as by dragging a row in the rack list.
    if (now != order)
    {
        order = now;
        resized();
        repaint();
    }
    // These pictures follow the signal, the step and the held notes, so they are redrawn at every
    // tick. For the fracture panel the bottom 20 px are enough, as its dots sit 10 px above the
    // edge.
    repaint(sectionBounds(kDistortion));
    const juce::Rectangle<int> fracture = sectionBounds(kFracture);
    repaint(fracture.withTop(fracture.getBottom() - 20));
    repaint(sectionBounds(kResonator));
}

void FxPage::paint(juce::Graphics& g)
{
    // The base class paints first, so the outlines, grips and pictures end up on top.
    Page::paint(g);
    // Without the range check an index of -1 would reach panelFor's fallback and outline the first
    // panel.
    if (rackHover >= 0 && rackHover < tx::kNumFx)
    {
        g.setColour(Palette::cyan.withAlpha(0.6f));
        g.drawRoundedRectangle(sectionBounds(rackHover).toFloat().expanded(2.0f), 11.0f, 2.0f);
    }
    for (const Panel& panel : panels)
        paintGrip(g, panel);
    paintDistortionCurve(g, sectionBounds(kDistortion));
    paintFractureSteps(g, sectionBounds(kFracture));
    paintResonatorNotes(g, sectionBounds(kResonator));
}

void FxPage::paintGrip(juce::Graphics& g, const Panel& panel) const
{
    const juce::Rectangle<int> b = getSections()[size_t(panel.section)].bounds;
    const bool dragged = panel.effect == draggedPanel;
    const bool lit = dragged || panel.effect == hoveredPanel;
    g.setColour(lit ? Palette::cyan.withAlpha(0.9f) : Palette::dim.withAlpha(0.45f));
    const float cx = b.toFloat().getCentreX();
    // Six dots of 2 px, three across and two down, centred in the top of the header.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            g.fillEllipse(cx - 6.0f + 5.0f * float(i) - 1.0f, float(b.getY()) + 5.0f + 4.0f * float(j) - 1.0f, 2.0f, 2.0f);
    if (dragged)
    {
        g.setColour(Palette::cyan);
        g.drawRoundedRectangle(b.toFloat().expanded(2.0f), 11.0f, 2.0f);
    }
}

void FxPage::paintDistortionCurve(juce::Graphics& g, juce::Rectangle<int> area) const
{
    // The picture starts 40 px down and leaves 6 px below it; a panel too low for that shows none.
    const int hh = juce::jmax(area.getHeight() - 46, 0);
    if (hh <= 0)
        return;
    const float x = float(area.getX());
    const float y = float(area.getY());
    drawGridBackdrop(g, { x + 8.0f, y + 40.0f, 86.0f, float(hh) });

    const int mode = int(rawValueAt(processor.parameters, paramIndex("dist_mode")));
    const float drive = rawValueAt(processor.parameters, paramIndex("dist_drive"));
    const float mid = y + 40.0f + float(hh) / 2.0f;
    juce::Path curve;
    for (int i = 0; i <= 60; ++i)
    {
        const float s = 2.0f * float(i) / 60.0f - 1.0f;
        // With the factor 0.4 below, a value of 1.2 reaches 0.48 of the height from the middle, so
        // the line stays inside the box.
        const float w = juce::jlimit(-1.2f, 1.2f, distortionCurve(mode, drive, s));
        const juce::Point<float> point(x + 13.0f + float(i) * 76.0f / 60.0f, mid - 0.4f * float(hh) * w);
        if (i == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }
    if (fxSwitchOn(processor, kDistortion))
    {
        // The glow follows the left output peak: 0.6 in silence, rising to 1.4 at a peak of 0.5
        // and above.
        const float peak = processor.peakLeft.load(std::memory_order_relaxed);
        strokeGlow(g, curve, Palette::magenta, 1.4f, 0.6f + 0.8f * juce::jmin(2.0f * peak, 1.0f));
    }
    else
    {
        g.setColour(Palette::dim);
        g.strokePath(curve, juce::PathStrokeType(1.2f));
    }
}

void FxPage::paintFractureSteps(juce::Graphics& g, juce::Rectangle<int> area) const
{
    const bool on = fxSwitchOn(processor, kFracture);
    // The rack publishes its step and replay flag as atomics after every chunk.
    const tx::FxRack& rack = processor.engine.fx;
    const int current = rack.fractureStep.load(std::memory_order_relaxed);
    const bool replaying = rack.fractureActive.load(std::memory_order_relaxed);
    const float y = float(area.getBottom() - 10);
    const float span = float(area.getWidth() - 40);
    for (int j = 0; j < kFractureSteps; ++j)
    {
        const juce::Point<float> centre(float(area.getX()) + 20.0f + (float(j) + 0.5f) * span / float(kFractureSteps), y);
        // A step outside 0..15 matches no dot, so the row is then drawn without a lit one.
        if (on && j == current)
        {
            drawGlowDot(g, centre, replaying ? Palette::magenta : Palette::cyan, replaying ? 3.2f : 2.3f);
            continue;
        }
        g.setColour((on ? Palette::cyan : Palette::dim).withAlpha(0.25f));
        g.fillEllipse(centre.x - 1.8f, centre.y - 1.8f, 3.6f, 3.6f);
    }
}

void FxPage::paintResonatorNotes(juce::Graphics& g, juce::Rectangle<int> area) const
{
    const int hh = juce::jmax(area.getHeight() - 46, 0);
    if (hh <= 0)
        return;
    const juce::Rectangle<float> box(float(area.getX()) + 8.0f, float(area.getY()) + 40.0f, 86.0f, float(hh));
    drawGridBackdrop(g, box);

    // The clamp bounds the index into heldNotes whatever the count holds. Relaxed loads are
    // enough, since the next tick draws the picture anew.
    const int count = juce::jlimit(0, tx::kMaxHeldNotesShown, processor.heldNoteCount.load(std::memory_order_relaxed));
    g.setColour(fxSwitchOn(processor, kResonator) ? Palette::magenta : Palette::dim);
    g.setFont(makeNumberFont(count > 0 ? 11.0f : 9.0f));
    if (count == 0)
    {
        g.drawText("PLAY NOTES", box, juce::Justification::centred, true);
        return;
    }
    const int row = (hh - 8) / 4;
    // Multiplying before dividing spreads the rounding: for hh = 103 the rows start at 0, 23, 47
    // and 71. The row height is kept from going negative in a box lower than 8 px.
    for (int k = 0; k < juce::jmin(count, kNotesShown); ++k)
    {
        const int note = processor.heldNotes[k].load(std::memory_order_relaxed);
        // The last argument sets the octave of middle C, so note 60 reads C4.
        g.drawText(juce::MidiMessage::getMidiNoteName(note, true, true, 4),
                   juce::Rectangle<int>(area.getX() + 14, area.getY() + 44 + k * (hh - 8) / 4, 74, juce::jmax(row, 0)),
                   juce::Justification::centredLeft, true);
    }
}
} // namespace ui
