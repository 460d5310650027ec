/*
 * Drives a preset browser over libraries prepared by the fixture and checks its filters, row
 * clicks, keys and closing. The filters reduce and order `shown`, a list of indices into the
 * processor's preset list, and the helpers turn those indices into names or row numbers. A test
 * prepares the library first and then calls build(), since the browser takes its genres and
 * categories from it. Clicks go through the list's own row components; their effects are read from
 * the library, the processor and the `closed` counter.
 */
#include "PresetTestLibrary.h"

#include "ui/pages/PresetBrowser.h"

namespace
{
// Library order (genre, category, name): Ambient/Pad, House/Bass, House/Pad, Techno/Bass,
// Techno/Lead.
const std::vector<PresetLibraryFixture::Preset> smallLibrary = {
    {"Techno", "Bass", "Acid Bass"}, {"Techno", "Lead", "Steel Lead"}, {"House", "Bass", "Deep Bass"},
    {"House", "Pad", "Warm Pad"},    {"Ambient", "Pad", "Bass Cloud"},
};

// Uses the vertical middle of the row, so that x alone decides which column is hit.
juce::MouseEvent rowEvent(juce::Component& row, float x, int clicks)
{
    return mouseEventAt(row, {x, float(row.getHeight()) / 2.0f}, clicks);
}

// What the framework sends a row for one click, or for a double-click (two presses, the
// second counted as two clicks, then the double-click itself).
// The framework's own row component, which turns presses into the model's click calls.
juce::Component* rowComponent(juce::ListBox& list, int row)
{
    // Looks rows up by position, because a ListBox reuses its row components while scrolling and
    // child order says nothing about row order. Row 2 is the visible child at twice the row
    // height.
    auto* content = list.getViewport()->getViewedComponent();
    for (auto* child : content->getChildren())
        if (child->isVisible() && child->getY() == row * list.getRowHeight())
            return child;
    // Reached when no visible child stands at that height, for instance for a row scrolled far out
    // of view; clickRow turns the null into a test failure.
    return nullptr;
}

void clickRow(juce::ListBox& list, int row, float x, bool doubleClick)
{
    auto* component = rowComponent(list, row);
    ASSERT_NE(component, nullptr);
    // A double-click delivers two full presses before the double-click event, so code that acted
    // on both presses would undo its own toggle.
    for (int clicks = 1; clicks <= (doubleClick ? 2 : 1); ++clicks)
    {
        const auto event = rowEvent(*component, x, clicks);
        component->mouseDown(event);
        component->mouseUp(event);
    }
    if (doubleClick)
        component->mouseDoubleClick(rowEvent(*component, x, 2));
}

// A key pressed while `focused` has the focus: offered to it, then to each parent in turn.
bool deliverKey(juce::Component& focused, const juce::KeyPress& key)
{
    // Stops at the first component that takes the key, so a key handled by the child never reaches
    // its parents. Registered key listeners are not asked.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed(key))
            return true;
    return false;
}
} // namespace

class PresetBrowserTest : public PresetLibraryFixture
{
protected:
    // Kept out of SetUp so that a test can fill the library and set marks before the browser reads
    // them.
    void build()
    {
        browser = std::make_unique<ui::PresetBrowser>(*processor);
        browser->setSize(1168, 624);
        browser->onClose = [this] { ++closed; };
    }

    // The browser stops listening to the processor as it goes, so it goes first.
    void TearDown() override
    {
        browser.reset();
        PresetLibraryFixture::TearDown();
    }

    // Gives the names in display order. The checked at() throws on an index left over from an
    // older, longer list instead of reading past the end.
    std::vector<juce::String> shownNames() const
    {
        std::vector<juce::String> names;
        for (const int i : browser->shown)
            names.push_back(processor->presetLibrary.presets.at(size_t(i)).name);
        return names;
    }

    juce::StringArray categoryLabels() const
    {
        juce::StringArray labels;
        for (const auto& button : browser->categoryButtons)
            labels.add(button->getButtonText());
        return labels;
    }

    void selectGenre(const juce::String& genre)
    {
        // An empty genre stands for row 0, "All Genres". An unknown name gives -1 and fails on the
        // next line.
        const int row = genre.isEmpty() ? 0 : browser->genres.indexOf(genre);
        ASSERT_GE(row, 0) << genre;
        browser->genreList.selectRow(row);
    }

    void clickCategory(const juce::String& label)
    {
        for (const auto& button : browser->categoryButtons)
            if (button->getButtonText() == label)
            {
                clickCentre(*button);
                return;
            }
        // A missing label must fail here, or the test would go on with the previous category still
        // in force.
        FAIL() << "no category button " << label;
    }

    // Turns a preset into its row in the filtered list, which differs from its library index once
    // a filter or sorting applies. Gives -1 when the preset is filtered out.
    int rowOf(const char* genre, const char* name) const
    {
        const auto it = std::find(browser->shown.begin(), browser->shown.end(), indexOf(genre, name));
        return it == browser->shown.end() ? -1 : int(it - browser->shown.begin());
    }

    std::unique_ptr<ui::PresetBrowser> browser;
    int closed = 0;
};

TEST_F(PresetBrowserTest, FiltersByGenreCategoryFavouritesSearchAndRating)
{
    useOnly(smallLibrary);
    auto& library = processor->presetLibrary;
    library.setFavourite(entry("House", "Warm Pad"), true);
    library.setFavourite(entry("Techno", "Steel Lead"), true);
    library.setRating(entry("House", "Deep Bass"), 3);
    library.setRating(entry("Techno", "Acid Bass"), 3);
    library.setRating(entry("Techno", "Steel Lead"), 5);
    library.setRating(entry("House", "Warm Pad"), 1);
    build();

    const std::vector<juce::String> all = {"Bass Cloud", "Deep Bass", "Warm Pad", "Acid Bass", "Steel Lead"};
    struct Case
    {
        const char* genre;
        const char* category;
        const char* search;
        bool topRated;
        std::vector<juce::String> expected;
    };
    // Every search word must be found, ignoring case, but each may match a different field: "bass
    // techno" finds Acid Bass by name and genre, and "pad" finds Bass Cloud through its category
    // alone. A search of blanks filters nothing. With ratings 3 and 3, Deep Bass precedes Acid
    // Bass because House comes before Techno in the library.
    const std::vector<Case> cases = {
        {"", "All", "", false, all},
        {"House", "All", "", false, {"Deep Bass", "Warm Pad"}},
        {"", "Bass", "", false, {"Deep Bass", "Acid Bass"}},
        {"Techno", "Bass", "", false, {"Acid Bass"}},
        {"", "Favourites", "", false, {"Warm Pad", "Steel Lead"}},
        {"Techno", "Favourites", "", false, {"Steel Lead"}},
        {"", "Favourites", "pad", false, {"Warm Pad"}},
        {"", "All", "   ", false, all},
        {"", "All", "bass techno", false, {"Acid Bass"}},
        {"", "All", "  BASS ", false, {"Bass Cloud", "Deep Bass", "Acid Bass"}},
        {"", "All", "house pad", false, {"Warm Pad"}},
        {"", "All", "pad", false, {"Bass Cloud", "Warm Pad"}},
        {"", "All", "no such sound", false, {}},
        // Ties keep library order; unrated comes last.
        {"", "All", "", true, {"Steel Lead", "Deep Bass", "Acid Bass", "Warm Pad", "Bass Cloud"}},
        {"", "Bass", "", true, {"Deep Bass", "Acid Bass"}},
        {"", "Favourites", "", true, {"Steel Lead", "Warm Pad"}},
    };
    for (const auto& c : cases)
    {
        // One browser serves all rows, so each row sets all four filters and inherits nothing from
        // the row before.
        selectGenre(c.genre);
        clickCategory(c.category);
        browser->searchBox.setText(c.search, true);
        browser->topRatedButton.setToggleState(c.topRated, juce::sendNotificationSync);
        // Filters directly, because the text box reports its change later through the message
        // loop, which does not run here.
        browser->applyFilter();
        EXPECT_EQ(shownNames(), c.expected)
            << "genre '" << c.genre << "' category " << c.category << " search '" << c.search << "' top "
            << c.topRated;
    }
}

TEST_F(PresetBrowserTest, EveryFilterChangeRefiltersAtOnce)
{
    useOnly(smallLibrary);
    build();
    browser->searchBox.setText("lead", true);
    // A TextEditor posts its change notice as a message, so the list is still the old one until
    // the loop has run.
    pumpMessages(20);
    EXPECT_EQ(shownNames(), std::vector<juce::String>{"Steel Lead"});
    // The search must be emptied before the genre check: Ambient has no preset matching "lead", so
    // the list would come out empty.
    browser->searchBox.clear();
    browser->searchBox.setText("", true);
    pumpMessages(20);
    selectGenre("Ambient");
    EXPECT_EQ(shownNames(), std::vector<juce::String>{"Bass Cloud"});
    selectGenre("");
    clickCategory("Lead");
    EXPECT_EQ(shownNames(), std::vector<juce::String>{"Steel Lead"});
}

TEST_F(PresetBrowserTest, EmptyLibraryListsNothing)
{
    rescan(false);
    build();
    EXPECT_TRUE(browser->shown.empty());
    EXPECT_EQ(browser->genres, juce::StringArray("All Genres"));
    EXPECT_EQ(categoryLabels(), juce::StringArray("All", "Favourites"));
    EXPECT_EQ(browser->presetList.getModel()->getNumRows(), 0);
    // With no rows there is no preset behind row 0, so the call must leave the current index at
    // -1.
    browser->loadRow(0);
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    UiFixture::paintToImage(*browser);   // nothing to read past
}

TEST_F(PresetBrowserTest, FilterListsComeFromTheLibrary)
{
    useOnly(smallLibrary);
    build();
    // Five presets give three genres, sorted and without repeats. "Pad" occurs under both House
    // and Ambient but gets one button, placed between the fixed "All" and "Favourites".
    EXPECT_EQ(browser->genres, juce::StringArray("All Genres", "Ambient", "House", "Techno"));
    EXPECT_EQ(categoryLabels(), juce::StringArray("All", "Bass", "Lead", "Pad", "Favourites"));
    EXPECT_TRUE(browser->categoryButtons.front()->getToggleState());
    EXPECT_EQ(browser->genreList.getSelectedRow(), 0);
}

TEST_F(PresetBrowserTest, GenreSelectionFollowsItsNameWhenGenresAreAdded)
{
    rescan(true);
    build();
    const auto genre = browser->genres[5];
    selectGenre(genre);
    // Chosen so that the reset to "All" can be seen: a filter still on "Favourites" would hide the
    // unmarked presets of the genre.
    clickCategory("Favourites");

    // A save brings a genre that is listed first: the row number of the old one moves.
    ASSERT_TRUE(processor->savePreset("First Of All", "!First", "Bass").isNotEmpty());
    browser->rebuildFilters();
    browser->applyFilter();
    // "!" sorts before letters, so the new genre takes row 1 and the selected one moves from row 5
    // to row 6. A selection kept by number would now show a different genre.
    ASSERT_EQ(browser->genres[1], "!First");
    EXPECT_EQ(browser->genres[browser->genreList.getSelectedRow()], genre);
    EXPECT_FALSE(browser->shown.empty());
    for (const int i : browser->shown)
        EXPECT_EQ(processor->presetLibrary.presets[size_t(i)].genre, genre);
    // Each rebuild puts the category back to "All".
    EXPECT_EQ(categoryLabels()[0], "All");
    EXPECT_TRUE(browser->categoryButtons.front()->getToggleState());

    // A genre that disappears leaves "All Genres".
    selectGenre("!First");
    juce::File(processor->presetLibrary.presets[size_t(indexOf("!First", "First Of All"))].file).deleteFile();
    // The list in memory follows the deleted file only after a rescan. The genre had a single
    // preset, so it disappears as well.
    rescan(true);
    browser->rebuildFilters();
    browser->applyFilter();
    EXPECT_EQ(browser->genreList.getSelectedRow(), 0);
    // Equal counts show that neither a genre nor a category filter is left over.
    EXPECT_EQ(browser->shown.size(), processor->presetLibrary.presets.size());
}

TEST_F(PresetBrowserTest, ListedIndicesAreRenewedWhenTheLibraryIsRescanned)
{
    useOnly(smallLibrary);
    build();
    const auto before = processor->presetLibrary.snapshot();
    // "AAA" sorts first and shifts every index by one: Deep Bass moves from 1 to 2. An index kept
    // from before would now point at Bass Cloud.
    writePreset({"AAA", "Bass", "Earliest"});
    rescan(false);
    // The list taken before the rescan is left as it was.
    EXPECT_EQ(before->size(), smallLibrary.size());

    // Calls the listener directly rather than waiting for the broadcaster, which delivers its
    // change messages asynchronously.
    browser->changeListenerCallback(&processor->presetChangeBroadcaster);
    ASSERT_EQ(browser->shown.size(), smallLibrary.size() + 1);
    EXPECT_EQ(shownNames().front(), "Earliest");
    const int row = rowOf("House", "Deep Bass");
    // Loading by row checks the whole path from row through `shown` to the renewed library, which
    // the names alone would not.
    browser->loadRow(row);
    EXPECT_EQ(processor->getPresetInfo().name, "Deep Bass");
}

TEST_F(PresetBrowserTest, RowClicksActByPosition)
{
    useOnly(smallLibrary);
    build();
    auto& library = processor->presetLibrary;
    // The column positions are derived from the list width: c is the right-hand reference, 10 px
    // short of the edge, and the stars begin at d, 60% of c.
    const float c = float(browser->presetList.getWidth() - 10);
    const float d = 0.6f * c;
    // Stars are 16 px wide and this gives the centre of star k: star 4 is at d + 48 + 8 = d + 56.
    // Five stars end at d + 80, so d + 79.9 still hits the fifth.
    auto starX = [d](int k) { return d + 16.0f * float(k - 1) + 8.0f; };

    struct Case
    {
        const char* what;
        float x;
        bool doubleClick;
        bool favourite;
        int rating;
        bool loads;
        bool auditions;
        int closes;
    };
    // Each row starts unmarked, with rating 2 and another preset loaded. Clicking star 2 therefore
    // clears the rating to 0, and a double-click must leave it at 0 instead of setting 2 again.
    // Likewise a double-clicked mark stays on. Double-clicks close the browser only where a single
    // click loads.
    const std::vector<Case> cases = {
        {"favourite", 10.0f, false, true, 2, false, false, 0},
        {"favourite, double", 10.0f, true, true, 2, false, false, 0},
        {"star 4", starX(4), false, false, 4, false, false, 0},
        {"star 4, double", starX(4), true, false, 4, false, false, 0},
        {"star 5 at its right edge", d + 79.9f, false, false, 5, false, false, 0},
        {"star equal to the rating", starX(2), false, false, 0, false, false, 0},
        {"star equal to the rating, double", starX(2), true, false, 0, false, false, 0},
        {"audition", c - 105.0f, false, false, 2, true, true, 0},
        {"audition, double", c - 105.0f, true, false, 2, true, true, 1},
        {"name", 200.0f, false, false, 2, true, false, 0},
        {"name, double", 200.0f, true, false, 2, true, false, 1},
        {"between stars and audition", d + 100.0f, false, false, 2, true, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto& e = entry("House", "Warm Pad");
        library.setFavourite(e, false);
        library.setRating(e, 2);
        // Loads a different preset first, so that a load by the click shows in the current index,
        // and then empties the history, so that the click's own step is the only one to undo.
        processor->loadPresetAtIndex(indexOf("Techno", "Acid Bass"));
        processor->undoManager.clearUndoHistory();
        processor->undoManager.beginNewTransaction();
        // Clears any audition left by the row before, so a pending count can only come from this
        // click.
        processor->stopPreview();
        processor->previewRestart = false;
        closed = 0;

        clickRow(browser->presetList, rowOf("House", "Warm Pad"), c.x, c.doubleClick);

        EXPECT_EQ(library.isFavourite(e), c.favourite);
        EXPECT_EQ(library.getRating(e), c.rating);
        EXPECT_EQ(processor->getCurrentPresetIndex() == indexOf("House", "Warm Pad"), c.loads);
        EXPECT_EQ(processor->previewPendingCount > 0, c.auditions);
        EXPECT_EQ(closed, c.closes);
        if (c.loads)
        {
            // Loaded once: one undo step brings the earlier preset back.
            EXPECT_TRUE(processor->undoManager.undo());
            EXPECT_EQ(processor->getPresetInfo().name, "Acid Bass");
            EXPECT_FALSE(processor->undoManager.canUndo());
        }
    }
    // Marks and ratings reach "library.json".
    PresetLibrary reread(folder);
    // A second library object on the same folder has to get the rating from disk. The 2 is the
    // value set at the start of the last row, whose click on the name leaves ratings alone.
    reread.loadLibrary();
    EXPECT_EQ(reread.getRating(entry("House", "Warm Pad")), 2);
}

TEST_F(PresetBrowserTest, AuditionPlaysThePhraseOfTheLoadedPreset)
{
    useOnly(smallLibrary);
    build();
    clickRow(browser->presetList, rowOf("House", "Deep Bass"), float(browser->presetList.getWidth() - 10) - 105.0f,
             false);
    EXPECT_EQ(processor->getPresetInfo().name, "Deep Bass");
    float peak = 0.0f;
    // Takes the loudest sample of eight blocks on channel 0, so a note that starts late or swells
    // slowly is still heard.
    for (int block = 0; block < 8; ++block)
        peak = std::max(peak, render().getMagnitude(0, 0, kBlock));
    EXPECT_GT(peak, 0.001f);
}

TEST_F(PresetBrowserTest, EscapeClosesAlsoFromTheSearchBox)
{
    useOnly(smallLibrary);
    build();
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    // It does not matter whether the box or one of its parents takes the key, as long as it is
    // taken and closes the browser exactly once.
    EXPECT_TRUE(deliverKey(browser->searchBox, escape));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(deliverKey(*browser, escape));
    EXPECT_EQ(closed, 2);

    // Escape counts only without modifiers; with Shift or Alt the key stays unhandled and is left
    // to others.
    EXPECT_FALSE(deliverKey(browser->searchBox, juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(browser->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE(browser->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(closed, 2);
    browser->onClose = nullptr;
    // With nobody to tell, the key must be reported as not taken, so that a parent may still use
    // it.
    EXPECT_FALSE(browser->keyPressed(escape));
}

TEST_F(PresetBrowserTest, CloseButtonCloses)
{
    useOnly(smallLibrary);
    build();
    clickCentre(browser->closeButton);
    EXPECT_EQ(closed, 1);
}
