/*
 * Creates the arpeggiator and chord controls through the base class, then keeps the chord half in
 * step with the chord mode parameter. A timer compares that parameter with the cached inKey flag,
 * and a difference swaps the visible controls and repaints. Painting reads the same flag, so
 * captions and controls change together. Hiding or destroying the page releases the chord view's
 * note.
 */
#include "ui/pages/ArpPage.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

namespace ui
{
namespace
{
// Eight checks a second, so a mode change from the host or the combo box shows after about an
// eighth of a second.
constexpr int kTimerMs = 125;
} // namespace

ArpPage::ArpPage(TonnixProcessor& p, std::vector<Knob*>& knobList)
    : Page(p, knobList), arpView(p), chordView(p)
{
    // The indent of 38 leaves room for the on/off toggle, which covers x = 8 to 32.
    arpSection = addSection("Arpeggiator", Palette::cyan, 38.0f);
    arpOnToggle = addToggle(paramIndex("arp_on"));
    arpModeCombo = addCombo(paramIndex("arp_mode"));
    arpRateCombo = addCombo(paramIndex("arp_div"));
    latchToggle = addTextToggle(paramIndex("arp_latch"), "Latch",
                                "Keep playing after you let go; the next chord replaces it");
    // The order here is the left-to-right order in which resized lays the knobs out.
    arpKnobs = { addKnob(paramIndex("arp_octaves"), "Octaves"), addKnob(paramIndex("arp_gate"), "Gate"),
                 addKnob(paramIndex("arp_swing"), "Swing") };
    addAndMakeVisible(arpView);

    chordSection = addSection("Chord Memory", Palette::violet, 38.0f);
    chordOnToggle = addToggle(paramIndex("chord_on"));
    chordModeCombo = addCombo(paramIndex("chord_mode"));
    chordModeCombo->setTooltip("In Key: every key plays the right chord for your key. "
                               "Fixed Shape: every key plays the same chord shape");
    keyCombo = addCombo(paramIndex("chord_key"));
    scaleCombo = addCombo(paramIndex("chord_scale"));
    sizeCombo = addCombo(paramIndex("chord_size"));
    whiteKeysToggle = addTextToggle(paramIndex("chord_white"), "White Keys",
                                    "Play only white keys: C, D, E... play chords 1-7 of your key");
    chordTypeCombo = addCombo(paramIndex("chord_type"));
    spreadKnob = addKnob(paramIndex("chord_spread"), "Spread");
    addAndMakeVisible(chordView);

    // Needs every chord control to exist, since it uses their pointers unchecked. Running it now
    // makes the page match the current mode before the first timer tick.
    updateChordModeControls();
    startTimer(kTimerMs);
}

ArpPage::~ArpPage()
{
    // The timer base outlives this class's own members during destruction, so the timer is stopped
    // before they go.
    stopTimer();
    chordView.releaseNote();
}

bool ArpPage::chordModeIsInKey() const
{
    // Choice 0 is In Key. It is also the result when the raw value cannot be found.
    return int(rawValueAt(processor.parameters, paramIndex("chord_mode"))) == 0;
}

void ArpPage::updateChordModeControls()
{
    inKey = chordModeIsInKey();
    for (juce::Component* c : std::initializer_list<juce::Component*>{ keyCombo, scaleCombo, sizeCombo, whiteKeysToggle })
        c->setVisible(inKey);
    chordTypeCombo->setVisible(!inKey);
    // The captions belong to the page, not to the controls, so changing visibility alone would not
    // redraw them all.
    repaint();
}

void ArpPage::timerCallback()
{
    // Acting only on a change avoids a full repaint on each tick.
    if (chordModeIsInKey() != inKey)
        updateChordModeControls();
}

void ArpPage::visibilityChanged()
{
    // A chord clicked on this page must not keep sounding once the page is gone.
    if (!isVisible())
        chordView.releaseNote();
}

void ArpPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The arpeggiator panel has a fixed width; the chord panel starts after an 8 pixel gap and
    // takes whatever is left.
    section(arpSection).bounds = { 0, 0, 760, h };
    arpOnToggle->setBounds(8, 7, 24, 24);
    arpModeCombo->setBounds(14, 58, 160, 24);
    arpRateCombo->setBounds(184, 58, 110, 24);
    latchToggle->setBounds(304, 58, 70, 24);
    layoutRow({ arpKnobs.begin(), arpKnobs.end() }, { 400, 30, 340, 76 });
    // Ends 34 pixels above the bottom, clear of the hint line that paint draws 24 pixels above it.
    arpView.setBounds(14, 116, 732, h - 150);

    section(chordSection).bounds = { 768, 0, w - 768, h };
    chordOnToggle->setBounds(776, 7, 24, 24);
    chordModeCombo->setBounds(w - 128, 8, 120, 22);
    keyCombo->setBounds(782, 58, 64, 24);
    scaleCombo->setBounds(854, 58, 140, 24);
    sizeCombo->setBounds(1002, 58, 80, 24);
    // Shares its place with the key and scale boxes, which works because updateChordModeControls
    // never shows both sets.
    chordTypeCombo->setBounds(782, 58, 170, 24);
    whiteKeysToggle->setBounds(782, 92, 104, 24);
    spreadKnob->setBounds(w - 78, 34, 66, 76);
    // Leaves a margin of 14 pixels at the right and bottom.
    chordView.setBounds(782, 124, w - 796, h - 138);
}

void ArpPage::paint(juce::Graphics& g)
{
    // The base fills the panels, so it must run before the captions are drawn over them.
    Page::paint(g);
    const juce::Rectangle<float> a = section(arpSection).bounds.toFloat();
    const juce::Point<float> c = section(chordSection).bounds.toFloat().getPosition();
    const auto caption = [&g](const char* text, float x, float y, float width)
    {
        drawSpacedText(g, text, { x, y, width, 14.0f }, juce::Justification::centredLeft, 8.5f, 0.2f, juce::Font::bold);
    };

    g.setColour(Palette::dim);
    caption("Mode", a.getX() + 14.0f, a.getY() + 40.0f, 160.0f);
    caption("Rate", a.getX() + 184.0f, a.getY() + 40.0f, 160.0f);
    drawSpacedText(g, "Arp runs after chord memory, so one key can arpeggiate a whole chord",
                   { a.getX() + 14.0f, a.getBottom() - 24.0f, a.getWidth() - 28.0f, 16.0f },
                   juce::Justification::centredLeft, 8.5f, 0.15f);
    // The offsets repeat the positions in resized: the chord panel starts at 768, so 14, 86 and
    // 234 land on the boxes at 782, 854 and 1002. Move both together.
    if (inKey)
    {
        caption("Key", c.x + 14.0f, c.y + 40.0f, 140.0f);
        caption("Scale", c.x + 86.0f, c.y + 40.0f, 140.0f);
        caption("Chords", c.x + 234.0f, c.y + 40.0f, 140.0f);
    }
    else
        caption("Shape", c.x + 14.0f, c.y + 40.0f, 140.0f);
}
} // namespace ui
