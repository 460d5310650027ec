/*
 * Builds the controls for envelopes, LFOs and macros, binds them to parameters by computed index
 * and decides which LFO's controls are on screen. Every LFO has its own full set of controls,
 * stacked in the same place, while one editor is shared; selectLfo points the editor at the chosen
 * LFO and updateLfoControls shows the matching set. A timer repeats the latter, so that a sync
 * setting changed elsewhere swaps the rate knob and the division box. Shape buttons act on
 * whichever LFO is selected at the click.
 */
#include "ui/pages/ModPage.h"

#include "engine/Lfo.h"
#include "params/Limits.h"
#include "ui/Drawing.h"
#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"
#include "ui/pages/LfoShapePresets.h"

#include <algorithm>

namespace ui
{
namespace
{
// Offsets of the controls inside one LFO's block of parameters. They have to follow the order of
// the parameter table, since lfoParam() adds them to the block's start.
constexpr int kShape = 0;
constexpr int kRate = 1;
constexpr int kRetrig = 2;
constexpr int kSync = 3;
constexpr int kDivision = 4;
constexpr int kOneShot = 5;

// The macros take consecutive source numbers from here, 17 to 20 for four of them, which is why
// the performance sources in buildMacros jump from 16 to 21.
constexpr int kFirstMacroSource = 17;

int lfoParam(int l, int offset) { return tx::kLfoBase + tx::kLfoStride * l + offset; }

// With names {"Wobble", ""}, macro 0 reads "Wobble", macro 1 "Macro 2" because its name is empty,
// and macro 2 "Macro 3" because the list is too short.
juce::String macroLabel(const juce::StringArray& names, int i)
{
    return i < names.size() && names[i].isNotEmpty() ? names[i] : "Macro " + juce::String(i + 1);
}

// "Rand" draws from one generator per thread, seeded randomly on its first use.
juce::Random& shapeRandom()
{
    thread_local juce::Random random;
    return random;
}
} // namespace

ModPage::ModPage(TonnixProcessor& p, std::vector<Knob*>& knobList) : Page(p, knobList), lfoEditor(p)
{
    for (int e = 0; e < tx::kNumEnvelopes; ++e)
        buildEnvelope(e);
    lfoSection = addSection("LFO", Palette::magenta, 14.0f);
    for (int l = 0; l < tx::kNumLfos; ++l)
        buildLfo(l);
    addAndMakeVisible(lfoEditor);
    buildShapeButtons();
    buildMacros();
    // Needs the tabs, the LFO controls and the editor in place, as it goes through all of them.
    // The timer starts after that for the same reason.
    selectLfo(0);
    startTimer(kTimerMs);
}

ModPage::~ModPage() = default;

void ModPage::buildEnvelope(int e)
{
    EnvelopeControls& env = envelopes[size_t(e)];
    env.section = addSection(e == 0 ? "Env 1  Amp" : "Env " + juce::String(e + 1), Palette::lime, 14.0f);
    env.display = std::make_unique<EnvelopeDisplay>(processor, e);
    env.display->setTooltip("Drag the handles to shape it. Drag the curve onto a knob to modulate it.");
    addAndMakeVisible(*env.display);
    const int base = tx::kEnvBase + tx::kEnvStride * e;
    const char* labels[] = {"A", "D", "S", "R", "Curve"};
    // The knobs take the envelope's parameters in table order, one label each, so kEnvStride must
    // not exceed the five labels.
    for (int k = 0; k < tx::kEnvStride; ++k)
        env.knobs.push_back(addKnob(base + k, labels[k]));
    env.chip = std::make_unique<SourceChip>(e + 1, "Env " + juce::String(e + 1));
    addAndMakeVisible(*env.chip);
}

// Controls of all LFOs are created here and none is hidden yet; selectLfo(0) at the end of the
// constructor leaves only the first set visible.
void ModPage::buildLfo(int l)
{
    tabs[size_t(l)] = std::make_unique<LfoTab>(l);
    tabs[size_t(l)]->onSelect = [this](int i) { selectLfo(i); };
    addAndMakeVisible(*tabs[size_t(l)]);
    LfoControls& c = lfoControls[size_t(l)];
    c.shape = addCombo(lfoParam(l, kShape));
    c.division = addCombo(lfoParam(l, kDivision));
    c.rate = addKnob(lfoParam(l, kRate), "Rate");
    c.sync = addTextToggle(lfoParam(l, kSync), "Sync", "Lock the rate to the song tempo");
    c.retrig = addTextToggle(lfoParam(l, kRetrig), "Retrig", "Restart the LFO on every note");
    c.oneShot = addTextToggle(lfoParam(l, kOneShot), "1-Shot", "Run once per note and stop: an extra envelope");
}

// The names plus "Rand" have to fill all kNumShapeButtons places, because resized() dereferences
// every one of them: five names for six buttons.
void ModPage::buildShapeButtons()
{
    const juce::StringArray& names = lfoShapePresetNames();
    for (int i = 0; i < names.size(); ++i)
    {
        const juce::String name = names[i];
        // The name is captured by copy and the shape looked up at the click, so each press loads a
        // fresh set of points.
        shapeButtons[size_t(i)] = addButton(name, [this, name] { loadCustomShape(lfoShapePreset(name)); },
                                            "Load this shape into the custom editor");
    }
    shapeButtons[size_t(names.size())] = addButton("Rand", [this] { loadCustomShape(randomLfoShape(shapeRandom())); },
                                                   "Random custom shape");
}

// The order of chips matters: resized() and chip() expect the macro chips first and the five
// performance chips directly behind them.
void ModPage::buildMacros()
{
    macroSection = addSection("Macros", Palette::violet, 14.0f);
    for (int i = 0; i < tx::kNumMacros; ++i)
    {
        macroKnobs[size_t(i)] = addKnob(tx::kMacroBase + i, "Macro " + juce::String(i + 1));
        chips.push_back(std::make_unique<SourceChip>(kFirstMacroSource + i, "M" + juce::String(i + 1)));
        addAndMakeVisible(*chips.back());
    }
    const std::pair<int, const char*> performance[] = {{13, "Velo"}, {14, "Note"}, {15, "Wheel"}, {16, "AT"}, {21, "Rand"}};
    for (const auto& [source, label] : performance)
    {
        chips.push_back(std::make_unique<SourceChip>(source, label));
        addAndMakeVisible(*chips.back());
    }
}

void ModPage::setMacroNames(const juce::StringArray& names)
{
    for (int i = 0; i < tx::kNumMacros; ++i)
        macroKnobs[size_t(i)]->setLabel(macroLabel(names, i));
}

// An index out of range is clamped to the nearest LFO. The tabs compare old and new state first,
// so only those that change are repainted.
void ModPage::selectLfo(int lfo)
{
    selectedLfo = std::clamp(lfo, 0, tx::kNumLfos - 1);
    lfoEditor.setLfoIndex(selectedLfo);
    for (auto& t : tabs)
        if (t->selected != (t->index == selectedLfo))
        {
            t->selected = t->index == selectedLfo;
            t->repaint();
        }
    updateLfoControls();
}

void ModPage::updateLfoControls()
{
    for (int l = 0; l < tx::kNumLfos; ++l)
    {
        const LfoControls& c = lfoControls[size_t(l)];
        const bool shown = l == selectedLfo;
        c.shape->setVisible(shown);
        c.sync->setVisible(shown);
        c.retrig->setVisible(shown);
        c.oneShot->setVisible(shown);
        // The toggle is stored as a float, hence the 0.5 threshold. Rate and division exclude each
        // other: a synced LFO shows the division, a free one the rate.
        const bool synced = processor.rawValues[size_t(lfoParam(l, kSync))]->load() > 0.5f;
        c.rate->setVisible(shown && !synced);
        c.division->setVisible(shown && synced);
    }
}

// Switches the shape parameter to custom and then hands over the points, both for the selected
// LFO. The vector is moved on, so points must not be read after that call.
void ModPage::loadCustomShape(std::vector<tx::LfoPoint> points)
{
    setParamNotifyingHost(parameters, lfoParam(selectedLfo, kShape), float(tx::kLfoCustom));
    processor.setLfoShape(selectedLfo, std::move(points));
    lfoEditor.repaint();
}

// Polls every kTimerMs, so a sync change that did not come through selectLfo, such as host
// automation, shows after about a tenth of a second.
void ModPage::timerCallback() { updateLfoControls(); }

void ModPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Four columns with three gaps of 8: for w = 1124 each is 275 wide, and the last starts at 849
    // and ends at 1124.
    const int a = (w - 24) / 4;
    for (int e = 0; e < tx::kNumEnvelopes; ++e)
    {
        EnvelopeControls& env = envelopes[size_t(e)];
        const int x = e * (a + 8);
        section(env.section).bounds = {x, 0, a, 220};
        env.chip->setBounds(x + a - 66, 9, 56, 20);
        env.display->setBounds(x + 10, 36, a - 20, 104);
        layoutRow(std::vector<juce::Component*>(env.knobs.begin(), env.knobs.end()), {x + 6, 144, a - 12, 70});
    }

    section(lfoSection).bounds = {0, 232, 772, h - 232};
    for (int l = 0; l < tx::kNumLfos; ++l)
    {
        tabs[size_t(l)]->setBounds(70 + 60 * l, 240, 56, 22);
        // Each LFO gets the same bounds, and rate and division overlap; this works because
        // updateLfoControls keeps just one set, and one of the two, visible.
        const LfoControls& c = lfoControls[size_t(l)];
        c.shape->setBounds(580, 272, 182, 22);
        c.sync->setBounds(580, 302, 58, 22);
        c.retrig->setBounds(640, 302, 58, 22);
        c.oneShot->setBounds(701, 302, 60, 22);
        c.rate->setBounds(636, 330, 70, 70);
        c.division->setBounds(600, 352, 142, 22);
    }
    lfoEditor.setBounds(10, 270, 560, h - 280);
    // Three buttons to a row: button 4 is in column 1 of row 1, at x = 640 and y = 444.
    for (int i = 0; i < kNumShapeButtons; ++i)
        shapeButtons[size_t(i)]->setBounds(580 + (i % 3) * 60, 416 + (i / 3) * 28, 57, 24);

    section(macroSection).bounds = {780, 232, w - 780, h - 232};
    // The macro section is w - 780 wide, and f leaves 10 pixels free on each side. Each 46 pixel
    // chip is centred under its knob.
    const int f = w - 800;
    const int g = f / 4;
    for (int i = 0; i < tx::kNumMacros; ++i)
    {
        macroKnobs[size_t(i)]->setBounds(790 + g * i, 272, g, 80);
        chips[size_t(i)]->setBounds(790 + g * i + (g - 46) / 2, 360, 46, 20);
    }
    for (int k = 0; k < 5; ++k)
        chips[size_t(tx::kNumMacros + k)]->setBounds(792 + (f / 5) * k, 432, f / 5 - 4, 20);
}

// The base class paints first, or it would cover the caption. The caption's top is at 232 + 176 =
// 408, so it ends at 424, just above the chips at 432.
void ModPage::paint(juce::Graphics& g)
{
    Page::paint(g);
    const juce::Rectangle<int> macros = section(macroSection).bounds;
    g.setColour(Palette::dim);
    drawSpacedText(g, "Sources  drag onto a knob",
                   juce::Rectangle<float>(float(macros.getX() + 14), float(macros.getY() + 176),
                                          float(macros.getWidth() - 28), 16.0f),
                   juce::Justification::centredLeft, 8.5f, 0.2f, juce::Font::plain);
}
} // namespace ui
