/*
 * Draws the chords that the current chord settings give, and lets a click on a column play one
 * through the processor's keyboard state. A press keeps a copy of the settings, and a timer ends
 * the note once they differ from it, the mouse button is up or the view is hidden. Each way of
 * ending a note goes through releaseNote, which does nothing when no press is active. Painting
 * reads the processor's held-note mirror to decide which keys and columns to light.
 */
#include "ui/pages/ChordView.h"

#include "engine/ChordMemory.h"
#include "params/MusicalTables.h"
#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <algorithm>

namespace ui
{
namespace
{
constexpr int kTimerMs = 50;
constexpr int kDegrees = 7;
constexpr float kColumnTop = 34.0f;
constexpr float kColumnHeight = 110.0f;
// Three octaves: 36 notes hold 21 white keys, so these two must change together or the keys no
// longer fill the width of their area.
constexpr int kWhiteKeysShown = 21;
constexpr int kKeysShown = 36;
constexpr int kWhiteKeyOffsets[kDegrees] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr float kVelocity = 0.85f;
constexpr int kChannel = 1;
const juce::Colour kWhiteKeyFill{ 0xff151a2e };
const juce::Colour kBlackKeyFill{ 0xff020308 };

enum ChordParam : int
{
    // Each name is an absolute parameter index counted up from tx::kChordBase, so the order here
    // must match that of the chord parameters; kKey, for one, is the base plus 4.
    kOn = tx::kChordBase,
    kType,
    kSpread,
    kMode,
    kKey,
    kScale,
    kSize,
    kWhite
};

bool isBlackKey(int note)
{
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

juce::String choiceLabel(int descriptor, int index)
{
    // An index outside the list shows the nearest label instead of reading past the end. The
    // parameter must have at least one choice.
    const auto& choices = paramSpecs()[size_t(descriptor)].choices;
    return juce::String(choices[size_t(juce::jlimit(0, int(choices.size()) - 1, index))].label);
}

// A keyboard of 36 notes from `lowest` over the area: white keys, then the black keys over
// them, each given its rectangle and whether it is black.
template <typename KeyPainter>
void forEachKey(int lowest, juce::Rectangle<float> area, float blackHeight, KeyPainter&& paintKey)
{
    const float kw = area.getWidth() / float(kWhiteKeysShown);
    // Two passes over the same notes, because a black key overlaps the white keys on both sides
    // and has to be painted after them.
    for (int pass = 0; pass < 2; ++pass)
    {
        // White keys to the left of the current note, counted in both passes because black keys
        // are placed by it too. Starting from a C, the C sharp has one before it and runs from
        // 0.68 to 1.30 key widths, across the border between C and D.
        int whiteBefore = 0;
        for (int note = lowest; note < lowest + kKeysShown; ++note)
        {
            const bool black = isBlackKey(note);
            if (black && pass == 1)
                paintKey(note, juce::Rectangle<float>(area.getX() + float(whiteBefore) * kw - 0.32f * kw, area.getY(),
                                                      0.62f * kw, blackHeight), true);
            else if (!black && pass == 0)
                paintKey(note, juce::Rectangle<float>(area.getX() + float(whiteBefore) * kw, area.getY(), kw - 2.0f,
                                                      area.getHeight()), false);
            if (!black)
                ++whiteBefore;
        }
    }
}
} // namespace

bool ChordView::Settings::operator==(const Settings& o) const
{
    // A setting left out of this comparison could change during a press without ending the note.
    return on == o.on && mode == o.mode && type == o.type && spread == o.spread && key == o.key && scale == o.scale
        && size == o.size && whiteKeys == o.whiteKeys;
}

ChordView::ChordView(TonnixProcessor& p) : processor(p) { startTimer(kTimerMs); }

ChordView::~ChordView()
{
    stopTimer();
    // The keyboard state belongs to the processor, which outlives the view, so a note still held
    // here would otherwise stay down with nothing left to release it.
    releaseNote();
}

ChordView::Settings ChordView::readSettings() const
{
    auto& params = processor.parameters;
    Settings s;
    // Raw values are floats: switches count as on above one half, and choices are cut to an
    // integer index.
    s.on = rawValueAt(params, kOn) > 0.5f;
    s.type = int(rawValueAt(params, kType));
    s.spread = int(rawValueAt(params, kSpread));
    s.mode = int(rawValueAt(params, kMode));
    s.key = int(rawValueAt(params, kKey));
    s.scale = int(rawValueAt(params, kScale));
    s.size = int(rawValueAt(params, kSize));
    s.whiteKeys = rawValueAt(params, kWhite) > 0.5f;
    return s;
}

ChordView::Column ChordView::column(int degree) const
{
    const Settings s = readSettings();
    Column c;
    c.intervals = scaleChordDegrees(s.scale, degree, s.size);
    c.root = scaleDegreeNote(s.key, s.scale, degree);
    c.name = juce::String::fromUTF8(chordName(c.root, c.intervals).c_str());
    c.numeral = juce::String::fromUTF8(degreeNumeral(degree, c.intervals).c_str());
    return c;
}

int ChordView::columnNote(int degree) const
{
    const Settings s = readSettings();
    const int v = juce::jlimit(0, kDegrees - 1, degree);
    // The white-key setting maps the degrees to C up to B from note 60, so degree 4 presses 67
    // whatever the key. Otherwise the degree's own note is pressed: with key 2 and a scale step of
    // 7 that is 48 + 2 + 7 = 57.
    if (s.whiteKeys)
        return 60 + kWhiteKeyOffsets[v];
    return 48 + s.key + scaleIntervals(s.scale)[size_t(v)];
}

float ChordView::columnWidth() const
{
    // Two margins of 12 and six gaps of 6 come off before dividing: a view 410 wide gives (410 -
    // 24 - 36) / 7 = 50. Both columnAt and paintColumn step by this width plus 6, so clicks land
    // where the columns are drawn.
    return (juce::jmax(0.0f, float(getWidth()) - 24.0f) - 36.0f) / float(kDegrees);
}

int ChordView::columnAt(juce::Point<float> p) const
{
    if (readSettings().mode != tx::kChordInKey || p.y < kColumnTop || p.y >= kColumnTop + kColumnHeight)
        return -1;
    const float e = columnWidth();
    for (int v = 0; v < kDegrees; ++v)
    {
        const float x = 12.0f + (e + 6.0f) * float(v);
        // The gaps belong to no column: at a width of 50, column 1 takes x from 68 to just under
        // 118, and from there to 124 the result is -1.
        if (p.x >= x && p.x < x + e)
            return v;
    }
    return -1;
}

std::vector<int> ChordView::heldPitchClasses() const
{
    std::vector<int> classes;
    // The limit keeps the loop within the slots of the mirror, whatever the count says. A pitch
    // class may appear twice in the result, which does not matter to a search.
    const int count = juce::jlimit(0, tx::kMaxHeldNotesShown, processor.heldNoteCount.load(std::memory_order_relaxed));
    for (int i = 0; i < count; ++i)
        classes.push_back(((processor.heldNotes[i].load(std::memory_order_relaxed) % 12) + 12) % 12);
    return classes;
}

bool ChordView::isHeld(int note) const
{
    // Compares exact notes, unlike heldPitchClasses, so the key strip lights the key itself and
    // not its octaves.
    const int count = juce::jlimit(0, tx::kMaxHeldNotesShown, processor.heldNoteCount.load(std::memory_order_relaxed));
    for (int i = 0; i < count; ++i)
        if (processor.heldNotes[i].load(std::memory_order_relaxed) == note)
            return true;
    return false;
}

// ---- pointer ----

void ChordView::mouseMove(const juce::MouseEvent& e)
{
    const int over = columnAt(e.position);
    if (over != hoveredColumn)
    {
        hoveredColumn = over;
        repaint();
    }
    setMouseCursor(over >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ChordView::mouseExit(const juce::MouseEvent&)
{
    hoveredColumn = -1;
    repaint();
}

void ChordView::mouseDown(const juce::MouseEvent& e)
{
    const int v = columnAt(e.position);
    if (v < 0)
        return;
    // One note at a time: a second press (another finger, a lost release) ends the first.
    releaseNote();
    // A click switches chord memory on if it was off. Only one key is sent below; this view adds
    // no chord notes of its own.
    if (!readSettings().on)
        setParamNotifyingHost(processor.parameters, kOn, 1.0f);
    pressedColumn = v;
    heldNote = columnNote(v);
    // Taken after the switch-on above. An earlier copy would still say off, and checkHeldNote
    // would take the difference for a changed setting and cut the note at the next tick.
    pressedWith = readSettings();
    processor.keyboardState.noteOn(kChannel, heldNote, kVelocity);
    repaint();
}

void ChordView::mouseUp(const juce::MouseEvent&) { releaseNote(); }

void ChordView::releaseNote()
{
    if (heldNote >= 0)
        processor.keyboardState.noteOff(kChannel, heldNote, 0.0f);
    // Worked out before the fields are cleared, so that a call with nothing held or pressed asks
    // for no repaint.
    const bool changed = heldNote >= 0 || pressedColumn >= 0;
    heldNote = -1;
    pressedColumn = -1;
    if (changed)
        repaint();
}

void ChordView::visibilityChanged()
{
    // JUCE calls this for the view's own visibility only; a hidden parent is noticed by the timer,
    // through visibleUpTheTree.
    if (!isVisible())
        releaseNote();
}

bool ChordView::visibleUpTheTree() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void ChordView::checkHeldNote()
{
    if (heldNote < 0)
        return;
    // Asks for the current button state and not for an event, so a release that never reached
    // mouseUp still ends the note at the next tick.
    const bool buttonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    if (!buttonDown || !visibleUpTheTree() || readSettings() != pressedWith)
        releaseNote();
}

void ChordView::timerCallback()
{
    checkHeldNote();
    // Repaints on every tick, because the held notes and parameters are polled and nothing here
    // announces their changes.
    repaint();
}

// ---- painting ----

void ChordView::paint(juce::Graphics& g)
{
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const Settings s = readSettings();
    if (s.mode == tx::kChordInKey)
        paintInKey(g, s);
    else
        paintFixedShape(g, s);
}

void ChordView::paintInKey(juce::Graphics& g, const Settings& s) const
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    const float inner = juce::jmax(0.0f, w - 24.0f);

    g.setColour(s.on ? Palette::text : Palette::dim);
    drawSpacedText(g, "Chords in " + choiceLabel(kKey, s.key) + " " + choiceLabel(kScale, s.scale),
                   { 12.0f, 6.0f, inner, 14.0f }, juce::Justification::centredLeft, 9.5f, 0.2f, juce::Font::bold);

    // Read once for the whole row, so that all seven columns are judged against the same notes.
    const std::vector<int> held = heldPitchClasses();
    for (int v = 0; v < kDegrees; ++v)
        paintColumn(g, s, v, held);

    g.setColour(Palette::dim);
    drawSpacedText(g, "Notes in the key", { 12.0f, 160.0f, inner, 14.0f }, juce::Justification::centredLeft, 8.5f,
                   0.2f, juce::Font::bold);
    // Leaves 30 pixels below the strip for the help line: a view 300 high gives it 92, 304 or more
    // the full 96, and 208 or less nothing.
    paintKeyStrip(g, s, { 12.0f, 178.0f, inner, juce::jlimit(0.0f, 96.0f, h - 208.0f) });

    const char* help = "Click a chord, or switch on and play your keys";
    if (s.on && !s.whiteKeys)
        help = "Every key plays its chord in the key";
    else if (s.on && s.whiteKeys)
        help = "White keys only: C plays chord 1, D chord 2...";
    g.setColour(Palette::dim);
    drawSpacedText(g, help, { 12.0f, h - 22.0f, inner, 16.0f }, juce::Justification::centredLeft, 8.5f, 0.12f);
}

void ChordView::paintColumn(juce::Graphics& g, const Settings& s, int v, const std::vector<int>& held) const
{
    const Column c = column(v);
    const float e = columnWidth();
    const float x = 12.0f + (e + 6.0f) * float(v);
    // Wraps before the search, since a root plus an interval can pass 11: 9 + 4 = 13 is looked up
    // as 1.
    const auto has = [&held](int pc) { return std::find(held.begin(), held.end(), ((pc % 12) + 12) % 12) != held.end(); };
    // A column lights when each of its pitch classes is held, in whatever octave or order. Extra
    // notes do not prevent it: with 0, 4, 7 and 10 held, a chord on root 0 with intervals 0, 4 and
    // 7 lights. With nothing held, none does.
    bool allHeld = !held.empty() && has(c.root);
    for (int interval : c.intervals)
        allHeld = allHeld && has(c.root + interval);
    // The pressed column lights at once, without waiting for its notes to appear in the mirror.
    const bool lit = allHeld || v == pressedColumn;

    const juce::Rectangle<float> body(x, kColumnTop, e, kColumnHeight);
    if (lit)
        g.setColour(Palette::violet.withAlpha(juce::uint8(0x73)));
    else
        g.setColour(juce::Colours::white.withAlpha(v == hoveredColumn ? 0.09f : 0.04f));
    g.fillRoundedRectangle(body, 8.0f);

    const juce::Colour outline = lit ? Palette::violet.brighter(0.6f) : Palette::violet;
    g.setColour(outline.withAlpha(s.on ? 0.8f : 0.35f));
    // The column's rectangle drawn in by half a pixel on each side. The 34.5 and 109 come from
    // kColumnTop and kColumnHeight and must follow them.
    g.drawRoundedRectangle({ x + 0.5f, 34.5f, juce::jmax(0.0f, e - 1.0f), 109.0f }, 8.0f, lit ? 1.5f : 0.8f);

    g.setColour(s.on ? Palette::dim.brighter(0.4f) : Palette::dim);
    g.setFont(makeNumberFont(10.0f));
    g.drawText(c.numeral, juce::Rectangle<float>(x, kColumnTop, e, 24.0f), juce::Justification::centred, true);

    g.setColour(s.on ? juce::Colours::white : Palette::dim);
    g.setFont(makeFont(e < 52.0f ? 13.0f : 15.0f, juce::Font::bold));
    g.drawFittedText(c.name, juce::Rectangle<float>(x + 3.0f, kColumnTop, juce::jmax(0.0f, e - 6.0f), kColumnHeight).toNearestInt(),
                     juce::Justification::centred, 1, 0.7f);

    if (s.whiteKeys)
    {
        // In the same order as kWhiteKeyOffsets, so the letter shown is the key that columnNote
        // presses.
        static const char* const letters[kDegrees] = { "C", "D", "E", "F", "G", "A", "B" };
        g.setColour(Palette::dim);
        g.setFont(makeNumberFont(9.0f));
        g.drawText(juce::String("key ") + letters[v], juce::Rectangle<float>(x, 122.0f, e, 22.0f),
                   juce::Justification::centred, true);
    }
}

void ChordView::paintKeyStrip(juce::Graphics& g, const Settings& s, juce::Rectangle<float> area) const
{
    const std::vector<int>& steps = scaleIntervals(s.scale);
    const auto inKey = [&](int note)
    {
        // Steps above the key's root, brought into 0 to 11: note 61 with key 2 gives 1 - 2 = -1,
        // so 11, and is marked if the scale has a step of 11.
        const int rel = (((note % 12) - s.key) % 12 + 12) % 12;
        return std::find(steps.begin(), steps.end(), rel) != steps.end();
    };
    const float kw = area.getWidth() / float(kWhiteKeysShown);
    const float sh = area.getHeight();
    // Covers notes 48 to 83; a held note outside them lights no key. The 0.6 is repeated in the
    // lit areas and dots below and has to stay equal to it.
    forEachKey(48, area, 0.6f * sh, [&](int note, juce::Rectangle<float> key, bool black)
    {
        const bool held = isHeld(note);
        g.setColour(black ? kBlackKeyFill : kWhiteKeyFill);
        g.fillRoundedRectangle(key, black ? 2.5f : 3.0f);
        if (held)
        {
            if (black)
            {
                g.setColour((s.on ? Palette::magenta : Palette::dim).withAlpha(juce::uint8(0xe6)));
                g.fillRoundedRectangle(key.reduced(2.0f), 2.0f);
            }
            else
            {
                g.setColour((s.on ? Palette::cyan : Palette::dim).withAlpha(juce::uint8(0xcc)));
                // Lights just the part below the black keys, where a white key shows at its full
                // width.
                g.fillRoundedRectangle(key.withTrimmedTop(0.6f * sh), 3.0f);
            }
        }
        else if (inKey(note))
        {
            g.setColour(Palette::violet.withAlpha(juce::uint8(black ? 0xcc : 0xb2)));
            // Centres the dot: a black key is 0.62 kw wide, so its middle is at 0.31 kw, less the
            // dot's radius of 2.
            if (black)
                g.fillEllipse(key.getX() + 0.31f * kw - 2.0f, area.getY() + 0.6f * sh - 9.0f, 4.0f, 4.0f);
            else
                g.fillEllipse(key.getX() + (kw - 2.0f) / 2.0f - 2.5f, area.getY() + sh - 10.0f, 5.0f, 5.0f);
        }
    });
}

void ChordView::paintFixedShape(juce::Graphics& g, const Settings& s) const
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    const float inner = juce::jmax(0.0f, w - 24.0f);
    const std::vector<int>& shape = chordIntervals(s.type);
    std::vector<int> notes;
    juce::String names;
    for (size_t k = 0; k < shape.size(); ++k)
    {
        // Spread lifts every second chord note by whole octaves: the shape 0, 4, 7, 11 with spread
        // 1 becomes 60, 76, 67, 83. The names keep this order, not that of pitch.
        notes.push_back((k % 2 == 1 ? 60 + 12 * s.spread : 60) + shape[k]);
        names << (k > 0 ? "  " : "") << juce::MidiMessage::getMidiNoteName(notes.back(), true, false, 4);
    }

    g.setColour(s.on ? Palette::text : Palette::dim);
    drawSpacedText(g, choiceLabel(kType, s.type) + " on C   " + names, { 12.0f, 6.0f, inner, 18.0f },
                   juce::Justification::centredLeft, 10.0f, 0.15f, juce::Font::bold);

    const float u = juce::jlimit(0.0f, 110.0f, h - 60.0f);
    const auto isChordNote = [&notes](int note) { return std::find(notes.begin(), notes.end(), note) != notes.end(); };
    forEachKey(60, { 12.0f, 34.0f, inner, u }, 0.6f * u, [&](int note, juce::Rectangle<float> key, bool black)
    {
        g.setColour(black ? kBlackKeyFill : kWhiteKeyFill);
        g.fillRoundedRectangle(key, black ? 2.5f : 3.0f);
        // Leaves only the painter for this key; forEachKey goes on with the next one.
        if (!isChordNote(note))
            return;
        if (black)
        {
            g.setColour((s.on ? Palette::magenta : Palette::dim).withAlpha(0.9f));
            // Inset by 2 on each side. The 36 is the keyboard's top of 34 plus that inset, so it
            // must move with the area passed above.
            g.fillRoundedRectangle({ key.getX() + 2.0f, 36.0f, key.getWidth() - 4.0f, 0.6f * u - 4.0f }, 2.0f);
        }
        else
        {
            g.setColour((s.on ? Palette::cyan : Palette::dim).withAlpha(0.8f));
            g.fillRoundedRectangle(key.withTrimmedTop(0.6f * u), 3.0f);
        }
    });

    g.setColour(Palette::dim);
    drawSpacedText(g, "Every key you press plays this same shape", { 12.0f, h - 22.0f, inner, 16.0f },
                   juce::Justification::centredLeft, 8.5f, 0.12f);
}
} // namespace ui
