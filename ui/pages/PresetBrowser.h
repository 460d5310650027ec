#pragma once

#include "processor/TonnixProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui
{
// The preset library overlay: a genre list, category and favourite filters, a search box,
// "Top Rated" ordering and the preset list with favourite marks, star ratings and an
// audition button per row. Message thread only.
class PresetBrowser : public juce::Component, public juce::ChangeListener
{
public:
    explicit PresetBrowser(TonnixProcessor& processor);
    ~PresetBrowser() override;

    class GenreModel : public juce::ListBoxModel
    {
    public:
        explicit GenreModel(PresetBrowser& owner) : browser(owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged(int lastRowSelected) override;

    private:
        PresetBrowser& browser;
    };

    class ListModel : public juce::ListBoxModel
    {
    public:
        explicit ListModel(PresetBrowser& owner) : browser(owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
        void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;

    private:
        PresetBrowser& browser;
    };

    // Genre and category lists from the library as it stands now; the genre selection
    // follows its genre's name, the category goes back to "All".
    void rebuildFilters();
    // Refills `shown` from the filters, the search text and "Top Rated".
    void applyFilter();
    // Loads the entry listed at the row; out-of-range rows load nothing.
    void loadRow(int row);

    // The library entry of a library index in the list the browser reads, or null.
    const PresetEntry* entryAt(int libraryIndex) const;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onClose;
    TonnixProcessor& processor;
    GenreModel genreModel{*this};
    ListModel listModel{*this};
    juce::StringArray genres;       // "All Genres", then the library's genres
    std::vector<int> shown;         // library entry indices listed now, in display order
    juce::TextEditor searchBox;
    juce::TextButton closeButton{"Close"};
    juce::TextButton topRatedButton{"Top Rated"};
    juce::ListBox genreList;
    juce::ListBox presetList;
    std::vector<std::unique_ptr<juce::TextButton>> categoryButtons;

private:
    // The genre whose row is selected, or empty for none or "All Genres".
    juce::String selectedGenre() const;
    juce::String selectedCategory() const;
    // Takes the library's newest list; true when it differs from the one held.
    bool refreshEntries();
    void buildCategoryButtons(const juce::StringArray& labels);
    // Ratings of the listed entries, highest first; equal ratings keep their order.
    void sortShownByRating();

    // The list `shown` indexes: a rescan publishes a new one, so a half-done rescan is
    // never read and the indices keep meaning what was painted until the next refilter.
    PresetLibrary::Snapshot entries;
    // Per entry of `entries`: name, genre and category joined for the search (in capitals),
    // and its key.
    juce::StringArray searchTexts;
    juce::StringArray keys;
    bool rebuildingGenres = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowser)
};
} // namespace ui
