/*
 * Builds and lays out the editor, caches its static background as an image and refreshes the live
 * parts from a timer. The constructor creates the children and connects their actions before it
 * sets the size and starts the timer. From then on each tick passes modulation offsets to the
 * knobs, updates the undo buttons and separates undo steps. Preset change messages refresh the
 * macro names.
 */
#include "ui/pages/MainView.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Knob.h"
#include "ui/Palette.h"

#include <cmath>

namespace ui
{
namespace
{
constexpr int kTabRadioGroup = 1;
constexpr int kMasterParam = 0;
constexpr int kVoiceModeParam = 2;
constexpr int kGlideParam = 3;
const char* const kTabNames[MainView::kNumPages] = {"Osc", "Mod", "FX", "Arp", "Matrix"};

// Chips in a group take consecutive source numbers from firstSource, so E3 is source 3 and M4 is
// source 20.
struct ChipSpec
{
    const char* prefix;
    int count;
    int firstSource;
};
// L1..L8, E1..E4, M1..M4: LFOs, envelopes, macros.
constexpr ChipSpec kChipGroups[] = {{"L", 8, 5}, {"E", 4, 1}, {"M", 4, 17}};

juce::Rectangle<int> chipBounds(int i)
{
    // Chips sit 38 apart, with 8 more between groups: chip 7 ends at x 861 and chip 8 starts at
    // 872, a gap of 11 instead of 3.
    const int x = 38 * i + (i < 8 ? 560 : i < 12 ? 568 : 576);
    return {x, 73, 35, 22};
}
} // namespace

MainView::MainView(TonnixProcessor& p)
    : processor(p),
      parameters(p.parameters),
      header(p),
      oscPage(p, knobs),
      modPage(p, knobs),
      fxPage(p, knobs),
      arpPage(p, knobs),
      matrixView(p.parameters),
      visualizer(p),
      keyboard(p.keyboardState),
      presetBar(p),
      browser(p),
      wavetableEditor(p)
{
    buildChildren();
    wireActions();
    processor.presetChangeBroadcaster.addChangeListener(this);
    // The listener hears only later changes, so the names of the current preset are applied once
    // here.
    applyMacroNames();
    // Calls resized() at once, which uses the knob pointers and the chips, so buildChildren() must
    // have run before this.
    setSize(kDesignWidth, kDesignHeight);
    startTimer(kTimerMs);
}

MainView::~MainView()
{
    stopTimer();
    // The broadcaster belongs to the processor and would otherwise go on calling a destroyed view.
    processor.presetChangeBroadcaster.removeChangeListener(this);
    // Closing the window hides the browser too: its audition must not play on unseen.
    if (browser.isVisible())
        processor.stopPreview();
}

// Children added later lie in front, so the order here is the stacking order: the header goes
// under the controls that share its strip, and the browser, wavetable editor and overlay go on
// top.
void MainView::buildChildren()
{
    addAndMakeVisible(header);
    for (int i = 0; i < kNumPages; ++i)
    {
        tabs[i].setButtonText(kTabNames[i]);
        tabs[i].setClickingTogglesState(true);
        tabs[i].setRadioGroupId(kTabRadioGroup);
        addAndMakeVisible(tabs[i]);
    }
    // Lights the tab without a notification; the matching page is made visible separately below.
    tabs[0].setToggleState(true, juce::dontSendNotification);

    for (const auto& group : kChipGroups)
        for (int k = 0; k < group.count; ++k)
        {
            chips.push_back(std::make_unique<SourceChip>(group.firstSource + k, group.prefix + juce::String(k + 1)));
            addAndMakeVisible(*chips.back());
        }

    for (int i = 0; i < kNumPages; ++i)
        addChildComponent(page(i));
    oscPage.setVisible(true);
    addAndMakeVisible(presetBar);

    abButtons[0].setButtonText("A");
    abButtons[1].setButtonText("B");
    for (auto& b : abButtons)
    {
        b.setTooltip("A/B compare: switch between two versions of the sound");
        addAndMakeVisible(b);
    }
    copyButton.setTooltip("Copy this version into the other slot");
    addAndMakeVisible(copyButton);
    addAndMakeVisible(undoButton);
    addAndMakeVisible(redoButton);
    updateAbButtons();

    masterKnob = std::make_unique<Knob>(parameters, kMasterParam, "Master");
    glideKnob = std::make_unique<Knob>(parameters, kGlideParam, "Glide");
    for (auto* k : {masterKnob.get(), glideKnob.get()})
    {
        // tick() walks this list, so a knob missing from it gets no live modulation. The pointers
        // do not own the knobs.
        knobs.push_back(k);
        addAndMakeVisible(k);
    }

    const auto& modeSpec = paramSpecs()[size_t(kVoiceModeParam)];
    // Item ids start at 1 because juce::ComboBox keeps 0 for no selection.
    for (size_t c = 0; c < modeSpec.choices.size(); ++c)
        if (!modeSpec.choices[c].label.empty())
            voiceMode.addItem(juce::String(modeSpec.choices[c].label), int(c) + 1);
    // Made after the items are added, because the attachment selects the parameter's current
    // choice as it is constructed.
    voiceModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, juce::String(modeSpec.id), voiceMode);
    voiceMode.setTooltip("Poly: chords. Mono: one note, retriggers. Legato: one note, slides without retriggering");
    addAndMakeVisible(voiceMode);

    addAndMakeVisible(visualizer);
    keyboard.setAvailableRange(24, 96);
    keyboard.setKeyWidth(27.0f);
    keyboard.setScrollButtonsVisible(false);
    addAndMakeVisible(keyboard);

    addChildComponent(browser);
    addChildComponent(wavetableEditor);
    // The overlay covers the whole view and would otherwise take the clicks meant for the controls
    // below it.
    overlay.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(overlay);
}

juce::Component* MainView::page(int index)
{
    // The position in this array is the page number, so its order must match kTabNames and the
    // array in visiblePage(). An index out of range gives a null pointer.
    juce::Component* pages[kNumPages] = {&oscPage, &modPage, &fxPage, &arpPage, &matrixView};
    return index >= 0 && index < kNumPages ? pages[index] : nullptr;
}

// Reads the pages' own visible flags instead of a stored index, and returns the first match, or -1
// when all are hidden.
int MainView::visiblePage() const
{
    const juce::Component* pages[kNumPages] = {&oscPage, &modPage, &fxPage, &arpPage, &matrixView};
    for (int i = 0; i < kNumPages; ++i)
        if (pages[i]->isVisible())
            return i;
    return -1;
}

void MainView::resized()
{
    header.setBounds(0, 0, 1200, 64);
    presetBar.setBounds(262, 8, 498, 50);
    abButtons[0].setBounds(768, 20, 28, 26);
    abButtons[1].setBounds(798, 20, 28, 26);
    copyButton.setBounds(828, 20, 42, 26);
    undoButton.setBounds(876, 20, 44, 26);
    redoButton.setBounds(922, 20, 44, 26);
    voiceMode.setBounds(972, 21, 74, 24);
    glideKnob->setBounds(1050, 2, 62, 62);
    masterKnob->setBounds(1114, 2, 68, 62);
    for (int i = 0; i < kNumPages; ++i)
    {
        tabs[i].setBounds(16 + 90 * i, 70, 84, 28);
        page(i)->setBounds(16, 104, 1168, 520);
    }
    for (size_t i = 0; i < chips.size(); ++i)
        chips[i]->setBounds(chipBounds(int(i)));
    wavetableEditor.setBounds(16, 104, 1168, 520);
    // Reaches down to y 728, so the open browser covers the visualizer as well as the page and
    // stops above the keyboard at 736.
    browser.setBounds(16, 104, 1168, 624);
    visualizer.setBounds(16, 632, 1168, 96);
    keyboard.setBounds(16, 736, 1168, 92);
    overlay.setBounds(getLocalBounds());
    // paint() compares only the scale, so a new size must drop the cached image here to have it
    // redrawn.
    background = {};
}

void MainView::drawBackground(juce::Graphics& g) const
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    g.setGradientFill({Palette::background, 0.0f, 0.0f, juce::Colour(0xff0a0718), 0.0f, h, false});
    g.fillAll();

    struct Glow
    {
        juce::Colour colour;
        juce::uint8 alpha;
        float x, y, radius;
    };
    const Glow glows[] = {{Palette::cyan, 0x1a, 160.0f, 120.0f, 600.0f},
                          {Palette::magenta, 0x17, 1060.0f, 660.0f, 540.0f},
                          {Palette::violet, 0x14, 600.0f, 420.0f, 300.0f}};
    for (const auto& glow : glows)
    {
        g.setGradientFill({glow.colour.withAlpha(glow.alpha), glow.x, glow.y, glow.colour.withAlpha(juce::uint8(0)),
                           glow.x + glow.radius, 120.0f, true});
        g.fillAll();
    }

    // Seeded, so the star field is the same at every redraw.
    juce::Random random(42);
    for (int i = 0; i < 240; ++i)
    {
        const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
        const float r4 = random.nextFloat(), r5 = random.nextFloat();
        const float size = r3 < 0.1f ? 1.6f : 1.0f;
        // Multiplying two draws favours faint stars: two draws of 0.5 give an alpha of 0.1125, and
        // the range runs from 0.05 to just under 0.3.
        g.setColour(juce::Colours::white.withAlpha(0.05f + 0.25f * r1 * r2));
        g.fillEllipse(w * r5, h * r4, size, size);
    }

    g.setColour(Palette::cyan.withAlpha(juce::uint8(0x06)));
    for (int x = 0; x < getWidth(); x += 40)
        g.fillRect(float(x), 64.0f, 1.0f, h - 64.0f);
    for (int y = 64; y < getHeight(); y += 40)
        g.fillRect(0.0f, float(y), w, 1.0f);

    g.setColour(Palette::dim);
    drawSpacedText(g, "Drag to modulate", {446.0f, 73.0f, 106.0f, 22.0f}, juce::Justification::centredRight, 8.5f,
                   0.15f, juce::Font::plain);

    // Both ends are transparent, so the line fades in up to about x 250 (16 + 0.2 * 1168) and
    // fades out from about x 950.
    juce::ColourGradient line(Palette::cyan.withAlpha(juce::uint8(0)), 16.0f, 0.0f, Palette::cyan.withAlpha(juce::uint8(0)),
                              1184.0f, 0.0f, false);
    line.addColour(0.2, Palette::cyan.withAlpha(juce::uint8(0x40)));
    line.addColour(0.8, Palette::magenta.withAlpha(juce::uint8(0x40)));
    g.setGradientFill(line);
    g.fillRect(16.0f, 99.0f, 1168.0f, 1.0f);
}

void MainView::paint(juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!background.isValid() || s != backgroundScale)
    {
        // The cache is drawn in physical pixels: at scale 1.5 a 1200 x 840 view needs 1800 x 1260.
        // The minimum of 1 keeps the image valid when the view has no size.
        background = juce::Image(juce::Image::ARGB, std::max(1, int(s * float(getWidth()))),
                                 std::max(1, int(s * float(getHeight()))), true);
        juce::Graphics cache(background);
        cache.addTransform(juce::AffineTransform::scale(s));
        drawBackground(cache);
        backgroundScale = s;
    }
    // Undoes the scale built into the cache, so its pixels map one to one onto the screen.
    if (!g.getClipBounds().isEmpty())
        g.drawImageTransformed(background, juce::AffineTransform::scale(1.0f / s));
}

void MainView::paintOverChildren(juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x21)));
    // Starts on a multiple of 3 at or above the clip, so the lines meet whichever part is
    // repainted. A clip top of 10 starts at 9. Division truncates towards zero, so a negative top
    // needs one step more: -4 starts at -6, not -3.
    for (int y = 3 * (clip.getY() / 3 - (clip.getY() < 0 && clip.getY() % 3 != 0 ? 1 : 0)); y < clip.getBottom(); y += 3)
        g.fillRect(clip.getX(), y, clip.getWidth(), 1);
}

void MainView::timerCallback() { tick(); }

void MainView::tick()
{
    // A source being dragged takes precedence over one that is only hovered.
    const int active = overlay.dragSource > 0 ? overlay.dragSource : overlay.hoveredSource;
    for (auto* knob : knobs)
        knob->updateModulation(processor.modulationOffsets[size_t(knob->getDescriptorIndex())].load(std::memory_order_relaxed),
                               active);
    if (matrixView.isVisible())
        matrixView.repaint();
    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());
    // No transaction starts while a mouse button is held, so a whole drag stays one undo step.
    if (!juce::Desktop::getInstance().getMainMouseSource().isDragging())
    {
        // The parameter tree records changes into the undo history only on its own timer,
        // which slows to half a second when idle: without this flush two quick clicks
        // would land in one transaction and undo together.
        if (parametersMovedSinceLastLook())
            parameters.copyState();
        // Must follow the flush, or the late changes would fall into the next step. It only marks
        // where the next change starts, so idle ticks add no empty steps.
        processor.undoManager.beginNewTransaction();
    }
}

bool MainView::parametersMovedSinceLastLook()
{
    const size_t n = processor.rawValues.size();
    if (seenValues.size() != n)
        seenValues.assign(n, 0.0f);
    bool moved = false;
    // Runs on after the first difference so that all values are noted; stopping early would report
    // the remaining ones as moved on the next tick.
    for (size_t i = 0; i < n; ++i)
    {
        const float v = processor.rawValues[i]->load(std::memory_order_relaxed);
        if (v != seenValues[i])
        {
            seenValues[i] = v;
            moved = true;
        }
    }
    return moved;
}

void MainView::changeListenerCallback(juce::ChangeBroadcaster*) { applyMacroNames(); }

void MainView::applyMacroNames() { modPage.setMacroNames(processor.getPresetInfo().macroNames); }
} // namespace ui
