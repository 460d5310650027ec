/*
 * Checks that pressing a column of the chord view sounds the chord it names, lights it when its
 * notes are held, and never leaves a note hanging. Presses go straight to the view's mouse
 * handlers, and the resulting notes reach the engine at the next rendered block. The tests then
 * read the processor's held-note mirror and compare it with the view's column data or with known
 * chords. A render is therefore needed after each press or release before the mirror can be
 * trusted to show it.
 */
#include "PointerEvents.h"
#include "UiFixture.h"

#include "params/MusicalTables.h"
#include "ui/pages/ArpPage.h"
#include "ui/pages/ChordView.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace
{
// One setting of the four chord parameters. The key counts semitones up from C, so 9 is A.
struct KeySetting
{
    const char* label;
    int key;
    int scale;   // 0 major, 1 minor, 2 harmonic minor
    int size;    // 0 triads, 1 sevenths, 2 ninths
    bool whiteKeys;
};

// Tests below pick the first three entries by index, so new settings belong at the end.
const KeySetting kKeys[] = {
    { "C major", 0, 0, 0, false },
    { "A minor", 9, 1, 0, false },
    { "A harmonic minor", 9, 2, 0, false },
    { "A harmonic minor sevenths", 9, 2, 1, false },
    { "D minor, white keys", 2, 1, 0, true },
    { "E major ninths, white keys", 4, 0, 2, true },
};
} // namespace

class ChordColumns : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        setValue("chord_mode", 0.0f);
        view = std::make_unique<ui::ChordView>(*processor);
        view->setBounds(782, 124, 1168 - 796, 520 - 138);
        view->setVisible(true);
    }

    // The view keeps using the processor, so it has to go first.
    void TearDown() override
    {
        view.reset();
        UiFixture::TearDown();
    }

    void apply(const KeySetting& k)
    {
        setValue("chord_key", float(k.key));
        setValue("chord_scale", float(k.scale));
        setValue("chord_size", float(k.size));
        setValue("chord_white", k.whiteKeys ? 1.0f : 0.0f);
    }

    // Repeats the view's layout: 12 pixels of margin on each side and six gaps of 6 between seven
    // columns. At a width of 372, e is 312 / 7 = 44.6, so column 0 is centred at x = 34.3 and
    // column 1 at 84.9. A layout change in the view must be followed here.
    juce::Point<float> columnCentre(int v) const
    {
        const float e = (float(view->getWidth()) - 24.0f - 36.0f) / 7.0f;
        return { 12.0f + (e + 6.0f) * float(v) + e / 2.0f, 90.0f };
    }

    // The notes the engine's voices started for the last press, lowest first.
    std::vector<int> sounding()
    {
        // A press or release takes effect in the engine only when a block is rendered.
        render();
        std::vector<int> notes;
        for (int i = 0; i < processor->heldNoteCount.load(); ++i)
            notes.push_back(processor->heldNotes[i].load());
        // The mirror lists the newest note first, which says nothing about pitch.
        std::sort(notes.begin(), notes.end());
        return notes;
    }

    std::unique_ptr<ui::ChordView> view;
};

TEST_F(ChordColumns, EachColumnNamesAndPlaysTheChordTheEngineBuildsForItsKey)
{
    setValue("chord_on", 1.0f);
    for (const KeySetting& k : kKeys)
    {
        apply(k);
        for (int v = 0; v < 7; ++v)
        {
            SCOPED_TRACE(testing::Message() << k.label << ", degree " << v);
            PointerEvents mouse{ *view };
            mouse.press(columnCentre(v));
            ASSERT_GE(view->getHeldNote(), 0);
            const std::vector<int> played = sounding();
            mouse.release(columnCentre(v), columnCentre(v));
            // Lets the engine handle the release, so the next column starts from silence and the
            // count below can be zero.
            render();
            ASSERT_FALSE(played.empty());

            // The chord the engine played, read back as a root and its intervals.
            std::vector<int> intervals;
            // Measured from the lowest note, which is taken as the root: 60 64 67 becomes 0 4 7.
            for (int n : played)
                intervals.push_back(n - played.front());
            const ui::ChordView::Column column = view->column(v);
            EXPECT_EQ(column.root, played.front() % 12);
            EXPECT_EQ(column.intervals, intervals);
            EXPECT_EQ(column.name.toStdString(), chordName(played.front(), intervals));
            EXPECT_EQ(column.numeral.toStdString(), degreeNumeral(v, intervals));
            EXPECT_EQ(processor->heldNoteCount.load(), 0);
        }
    }
}

// The expected names are written out here, because the test above compares with chordName() itself
// and would not notice a mistake in it.
TEST_F(ChordColumns, KnownKeysReadAsMusiciansExpect)
{
    apply(kKeys[0]);
    EXPECT_EQ(view->column(0).name, "C");
    EXPECT_EQ(view->column(1).name, "Dm");
    EXPECT_EQ(view->column(4).name, "G");
    apply(kKeys[1]);
    EXPECT_EQ(view->column(0).name, "Am");
    EXPECT_EQ(view->column(2).name, "C");
    apply(kKeys[2]);
    EXPECT_EQ(view->column(4).name, "E");   // the raised seventh makes the fifth degree major
}

TEST_F(ChordColumns, ClickingWithChordMemoryOffSwitchesItOnAndSoundsTheChord)
{
    apply(kKeys[0]);
    setValue("chord_on", 0.0f);
    PointerEvents mouse{ *view };
    // Column 5 is the sixth degree, A in C major. The press itself has to switch the parameter on
    // before its note sounds.
    mouse.press(columnCentre(5));
    EXPECT_GT(value("chord_on"), 0.5f);
    EXPECT_EQ(sounding(), (std::vector<int>{ 57, 60, 64 }));   // A minor on the A below middle C
    // Released far outside the view, the note still ends.
    mouse.release(columnCentre(5), { -400.0f, 900.0f });
    EXPECT_EQ(view->getHeldNote(), -1);
    EXPECT_TRUE(sounding().empty());
}

TEST_F(ChordColumns, AClickOutsideTheColumnsOrInFixedShapeSoundsNothing)
{
    PointerEvents mouse{ *view };
    // This point is above the columns, at the x of the first one.
    mouse.press({ columnCentre(0).x, 20.0f });
    EXPECT_EQ(view->getHeldNote(), -1);
    setValue("chord_mode", 1.0f);
    mouse.press(columnCentre(2));
    EXPECT_EQ(view->getHeldNote(), -1);
    // Neither press may switch chord memory on, as a press that sounds a chord does.
    EXPECT_LT(value("chord_on"), 0.5f);
}

// Every way a held column can lose its press ends the note.
TEST_F(ChordColumns, TheSoundingNoteAlwaysEnds)
{
    std::vector<ui::Knob*> knobs;
    auto page = std::make_unique<ui::ArpPage>(*processor, knobs);
    page->setBounds(0, 0, 1168, 520);
    page->setVisible(true);
    // Refers into the page, so it must not be used once the page is reset. It is pressed at points
    // computed from the fixture's own view, which works only while both have the same column
    // layout.
    ui::ChordView& pageView = page->chordView;

    const juce::ModifierKeys savedModifiers = juce::ModifierKeys::currentModifiers;
    // The handlers are called directly, so nothing updates this global button state.
    // checkHeldNote() ends the note when the button is up, so it must read as held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);

    struct Way
    {
        const char* label;
        std::function<void()> end;
    };
    // Hiding ends the note at once; the other ways are noticed only by the next checkHeldNote(),
    // which stands in for a timer tick.
    const Way ways[] = {
        { "page hidden", [&] { page->setVisible(false); } },
        { "view hidden", [&] { pageView.setVisible(false); } },
        { "key changed", [&] { setValue("chord_key", 4.0f); pageView.checkHeldNote(); } },
        { "scale changed", [&] { setValue("chord_scale", 2.0f); pageView.checkHeldNote(); } },
        { "chord memory off", [&] { setValue("chord_on", 0.0f); pageView.checkHeldNote(); } },
        { "white keys on", [&] { setValue("chord_white", 1.0f); pageView.checkHeldNote(); } },
        { "button up elsewhere", [&] { juce::ModifierKeys::currentModifiers = {}; pageView.checkHeldNote(); } },
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.label);
        // Undoes what the previous way changed: key, scale, white keys, chord memory, visibility
        // and the button state.
        apply(kKeys[0]);
        setValue("chord_on", 1.0f);
        page->setVisible(true);
        pageView.setVisible(true);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        PointerEvents{ pageView }.press(columnCentre(3));
        const int note = pageView.getHeldNote();
        ASSERT_GE(note, 0);
        // While nothing changes, a tick keeps the chord sounding.
        pageView.checkHeldNote();
        ASSERT_EQ(pageView.getHeldNote(), note);
        ASSERT_EQ(sounding().size(), size_t(3));

        way.end();
        // The note must be gone in all three places: the view, the keyboard state and, after a
        // render, the engine.
        EXPECT_EQ(pageView.getHeldNote(), -1);
        EXPECT_FALSE(processor->keyboardState.isNoteOn(1, note));
        EXPECT_TRUE(sounding().empty());
    }
    juce::ModifierKeys::currentModifiers = savedModifiers;

    // Closing the editor destroys the page with a column held.
    page->setVisible(true);
    pageView.setVisible(true);
    apply(kKeys[0]);
    PointerEvents{ pageView }.press(columnCentre(1));
    const int note = pageView.getHeldNote();
    ASSERT_GE(note, 0);
    // No tick or release comes before this, so the destructor alone has to end the note.
    page.reset();
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, note));
    EXPECT_TRUE(sounding().empty());
}

TEST_F(ChordColumns, AColumnLightsWhenAllItsPitchClassesAreHeldInAnyOctave)
{
    apply(kKeys[0]);
    // With chord memory off, the notes below sound as played instead of each growing into a chord.
    setValue("chord_on", 0.0f);
    const auto columnFill = [this](int v)
    {
        const juce::Image image = paintToImage(*view);
        const auto c = columnCentre(v);
        return image.getPixelAt(int(c.x) - 12, 128);   // inside the column, away from its text
    };
    // Column 4 is G in C major. Each call paints the view anew, so it shows the notes held at that
    // moment.
    const juce::Colour unlit = columnFill(4);
    playNotes({ 43, 59, 74 });   // G2, B3, D5: G major spread over three octaves
    const juce::Colour lit = columnFill(4);
    // Blue minus green measures a shift in hue, which a merely brighter fill would hardly cause.
    // The C column, which shares only G with the held notes, then serves as the dark reference.
    EXPECT_GT(lit.getFloatBlue() - lit.getFloatGreen(), unlit.getFloatBlue() - unlit.getFloatGreen() + 0.1f);
    // E minor shares two of those notes but not all: it stays dark.
    EXPECT_EQ(columnFill(2), columnFill(0));
}
