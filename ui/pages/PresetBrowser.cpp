/*
 * Filters the preset library down to a list of entry indices and keeps those indices meaningful
 * while the library is rescanned. The browser holds one snapshot of the library, with a search
 * text and a key per entry built alongside it. Genre rows and category buttons are derived from
 * that snapshot, and every filter control ends in applyFilter, which tests each entry and refills
 * `shown`. Rows are painted and loaded through `shown`, so whenever the snapshot is replaced a
 * refilter must follow before a row is used.
 */
#include "ui/pages/PresetBrowser.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <unordered_set>

namespace ui
{
namespace
{
const juce::String allGenres = "All Genres";
const juce::String allCategories = "All";
const juce::String favouritesOnly = "Favourites";
// Sibling buttons sharing this id switch each other off, so at most one category is lit.
constexpr int categoryRadioGroup = 77;
} // namespace

PresetBrowser::PresetBrowser(TonnixProcessor& p) : processor(p)
{
    searchBox.setTextToShowWhenEmpty("Search presets...", Palette::dim);
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff070912));
    searchBox.setColour(juce::TextEditor::outlineColourId, Palette::cyan.withAlpha(juce::uint8(0x4C)));
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, Palette::cyan);
    searchBox.setColour(juce::TextEditor::textColourId, Palette::text);
    searchBox.setFont(makeFont(14.0f, juce::Font::plain));
    searchBox.onTextChange = [this] { applyFilter(); };
    // Escape must reach the browser while the search box has the focus.
    searchBox.setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(searchBox);

    // The button flips its state before onClick runs, so applyFilter already sees the new
    // ordering.
    topRatedButton.setClickingTogglesState(true);
    topRatedButton.setTooltip("Sort by your star ratings");
    topRatedButton.onClick = [this] { applyFilter(); };
    addAndMakeVisible(topRatedButton);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);

    for (auto* list : {&genreList, &presetList})
    {
        list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setRowHeight(26);
        list->getViewport()->setScrollBarThickness(6);
        addAndMakeVisible(*list);
    }
    genreList.setModel(&genreModel);
    presetList.setModel(&listModel);
    presetList.setRowHeight(30);

    // The models are attached by now, so the genre list has rows to select. rebuildFilters sets
    // the default genre and category, which applyFilter then reads.
    rebuildFilters();
    applyFilter();
    processor.presetChangeBroadcaster.addChangeListener(this);
}

PresetBrowser::~PresetBrowser() { processor.presetChangeBroadcaster.removeChangeListener(this); }

const PresetEntry* PresetBrowser::entryAt(int libraryIndex) const
{
    // The list is null until the first refresh. The returned pointer refers into the held
    // snapshot, so it must not be kept across a call that may reach refreshEntries.
    if (entries == nullptr || libraryIndex < 0 || libraryIndex >= int(entries->size()))
        return nullptr;
    return &(*entries)[size_t(libraryIndex)];
}

bool PresetBrowser::refreshEntries()
{
    auto latest = processor.presetLibrary.snapshot();
    // With an unchanged snapshot the work ends here, which lets applyFilter call this on each
    // keystroke.
    if (latest == entries)
        return false;

    entries = std::move(latest);
    // Both arrays get one string per entry, duplicates included, because they are read with the
    // entry's own index.
    searchTexts.clearQuick();
    keys.clearQuick();
    searchTexts.ensureStorageAllocated(int(entries->size()));
    keys.ensureStorageAllocated(int(entries->size()));
    for (const auto& entry : *entries)
    {
        // Upper-cased once here: a plain search in it then matches as a search ignoring
        // case would, since both compare the characters' capitals.
        searchTexts.add((entry.name + " " + entry.genre + " " + entry.category).toUpperCase());
        keys.add(PresetLibrary::keyFor(entry));
    }
    return true;
}

juce::String PresetBrowser::selectedGenre() const
{
    const int row = genreList.getSelectedRow();
    return row >= 1 && row < genres.size() ? genres[row] : juce::String();
}

juce::String PresetBrowser::selectedCategory() const
{
    // Gives the label as shown, including "All" and "Favourites"; applyFilter tells those apart
    // from real categories.
    for (const auto& button : categoryButtons)
        if (button->getToggleState())
            return button->getButtonText();
    return {};
}

void PresetBrowser::rebuildFilters()
{
    refreshEntries();

    // A new genre sorting before the selected one must not move the filter to another.
    const auto keptGenre = selectedGenre();
    const bool hadSelection = genreList.getSelectedRow() >= 0;

    genres.clearQuick();
    juce::StringArray categories;
    for (const auto& entry : *entries)
    {
        // Case counts here, as it does in applyFilter's comparison: two spellings differing only
        // in case are separate rows, each finding its own entries.
        genres.addIfNotAlreadyThere(entry.genre, false);
        categories.addIfNotAlreadyThere(entry.category, false);
    }
    // Row 0 must stay "All Genres", since selectedGenre reads that row as no filter. The other
    // genres keep the order in which the entries first bring them up.
    genres.insert(0, allGenres);
    categories.sortNatural();

    // Added after the sort, so that the two special labels keep the first and last place.
    categories.insert(0, allCategories);
    categories.add(favouritesOnly);
    buildCategoryButtons(categories);
    // The new buttons have no bounds until they are laid out.
    resized();

    {
        // A shorter list can drop the selection and report it through selectedRowsChanged;
        // applyFilter stays muted until the right row is selected again.
        const juce::ScopedValueSetter<bool> quiet(rebuildingGenres, true);
        genreList.updateContent();
    }
    // Selecting a different row refilters through selectedRowsChanged.
    const int keptRow = keptGenre.isEmpty() ? 0 : std::max(0, genres.indexOf(keptGenre));
    // If "Techno" was on row 2 and a new genre pushes it to row 3, row 3 is selected. A genre that
    // has vanished gives index -1, hence row 0. When the row stays the same nothing refilters
    // here, so the caller runs applyFilter itself, as the constructor does.
    if (!hadSelection || genreList.getSelectedRow() != keptRow)
        genreList.selectRow(keptRow, true);
}

void PresetBrowser::buildCategoryButtons(const juce::StringArray& labels)
{
    // This destroys the old buttons, so it must not run from one of their own clicks.
    categoryButtons.clear();
    for (const auto& label : labels)
    {
        auto button = std::make_unique<juce::TextButton>(label);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(categoryRadioGroup);
        button->onClick = [this] { applyFilter(); };
        // Lit silently: a notification would run applyFilter while the genre rows are still being
        // rebuilt.
        if (label == allCategories && categoryButtons.empty())
            button->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(*button);
        categoryButtons.push_back(std::move(button));
    }
}

void PresetBrowser::applyFilter()
{
    if (rebuildingGenres)
        return;
    refreshEntries();

    const auto genre = selectedGenre();
    auto category = selectedCategory();
    // "All" and "Favourites" are not categories of entries, so both are cleared before entries are
    // compared; the second lives on as a flag.
    if (category == allCategories)
        category.clear();
    const bool favouritesOnlyOn = category == favouritesOnly;
    if (favouritesOnlyOn)
        category.clear();
    const auto search = searchBox.getText().trim().toUpperCase();

    std::unordered_set<juce::String> favourites;
    if (favouritesOnlyOn)
        favourites.insert(processor.presetLibrary.favourites.begin(), processor.presetLibrary.favourites.end());

    shown.clear();
    for (size_t i = 0; i < entries->size(); ++i)
    {
        const auto& entry = (*entries)[i];
        if (genre.isNotEmpty() && entry.genre != genre)
            continue;
        if (category.isNotEmpty() && entry.category != category)
            continue;
        // The search is one piece of text, not separate words: for "GLOW AMBIENT PAD", "ambient p"
        // matches but "pad glow" does not.
        if (search.isNotEmpty() && !searchTexts[int(i)].contains(search))
            continue;
        if (favouritesOnlyOn && favourites.count(keys[int(i)]) == 0)
            continue;
        shown.push_back(int(i));
    }

    if (topRatedButton.getToggleState())
        sortShownByRating();

    // updateContent picks up the new row count; the repaint is needed too, since the same count
    // may now stand for other presets. The last repaint renews the "shown / total" text.
    presetList.updateContent();
    presetList.repaint();
    repaint();
}

void PresetBrowser::sortShownByRating()
{
    // Only entries with a stored rating are asked for it: the lookup by key is slow, and
    // most of a large library is unrated.
    const auto& library = processor.presetLibrary;
    std::unordered_set<juce::String> ratedKeys;
    for (const auto& rating : library.ratings)
        ratedKeys.insert(rating.name.toString());

    // Pairs of rating and library index. Comparing the rating alone in a stable sort keeps library
    // order among equals: entries 4, 7, 9 rated 3, 5, 3 come out as 7, 4, 9.
    std::vector<std::pair<int, int>> rated;
    rated.reserve(shown.size());
    for (const int index : shown)
    {
        const bool stored = ratedKeys.count(keys[index]) != 0;
        rated.emplace_back(stored ? library.getRating((*entries)[size_t(index)]) : 0, index);
    }
    std::stable_sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < rated.size(); ++i)
        shown[i] = rated[i].second;
}

void PresetBrowser::loadRow(int row)
{
    // A row is a position in `shown`, not a library index: with `shown` holding 4 and 7, row 1
    // loads entry 7.
    if (row >= 0 && row < int(shown.size()))
        processor.loadPresetAtIndex(shown[size_t(row)]);
    presetList.repaint();
}

void PresetBrowser::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A save rescans the library: the listed indices are renewed before anyone uses them.
    if (processor.presetLibrary.snapshot() != entries)
        applyFilter();
    presetList.repaint();
}

bool PresetBrowser::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Without a close handler the key is left unhandled and passes on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown()
        && !mods.isAltDown() && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void PresetBrowser::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const int w = getWidth();
    const int h = getHeight();

    g.setColour(Palette::background.withAlpha(juce::uint8(0xEB)));
    g.fillRoundedRectangle(bounds, 10.0f);
    drawHudPanel(g, bounds, Palette::cyan);

    g.setColour(Palette::text);
    drawSpacedText(g, "Preset Library", {18.0f, 12.0f, 300.0f, 22.0f}, juce::Justification::centredLeft, 13.0f,
                   0.3f, juce::Font::bold);

    g.setColour(Palette::dim);
    g.setFont(makeNumberFont(11.0f));
    const auto total = entries != nullptr ? entries->size() : size_t(0);
    g.drawText(juce::String(shown.size()) + " / " + juce::String(total) + " presets",
               juce::Rectangle<int>(110, 14, w - 220, std::min(20, h - 28)), juce::Justification::centredRight, true);
    drawSpacedText(g, "Genre", {18.0f, 52.0f, 200.0f, 16.0f}, juce::Justification::centredLeft, 9.0f, 0.25f,
                   juce::Font::bold);

    // The divider runs from y = 50 to 16 above the bottom edge, so it is left out when that length
    // would not be positive.
    if (h - 16 > 50)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0F)));
        g.fillRect(juce::Rectangle<float>(240.0f, 50.0f, 1.0f, float(h - 66)));
    }
}

void PresetBrowser::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    closeButton.setBounds(w - 96, 12, 80, 26);
    searchBox.setBounds(250, 48, 340, 28);
    topRatedButton.setBounds(600, 49, 100, 26);
    genreList.setBounds(12, 72, 220, h - 84);

    int x = 250;
    for (const auto& button : categoryButtons)
    {
        // The width is estimated from the label's length: "All" gets 8 * 3 + 22 = 46, so the next
        // button starts at 250 + 46 + 4 = 300.
        const int width = 8 * button->getButtonText().length() + 22;
        button->setBounds(x, 84, width, 24);
        x += width + 4;
    }
    // Ends 12 pixels from the right and bottom edges; the genre list shares that bottom margin.
    presetList.setBounds(250, 116, w - 262, h - 128);
}
} // namespace ui
