// The browser's two list models: the genre rows and the preset rows with their click zones.
#include "ui/pages/PresetBrowser.h"

#include "ui/pages/PresetRowZones.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>

namespace ui
{
namespace
{
const juce::Colour favouriteGold{0xffffd24d};

// Five points reaching to `outer`, with the notches between them at `inner`; angle 0 puts the
// first point at the top.
juce::Path star(juce::Point<float> centre, float inner, float outer)
{
    juce::Path path;
    path.addStar(centre, 5, inner, outer, 0.0f);
    return path;
}
} // namespace

int PresetBrowser::GenreModel::getNumRows() { return browser.genres.size(); }

void PresetBrowser::GenreModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list box also calls this for the empty space below the last row, so the row may lie past
    // the end.
    if (row < 0 || row >= browser.genres.size())
        return;
    const float w = float(width);
    const float h = float(height);

    if (selected)
    {
        g.setColour(Palette::cyan.withAlpha(juce::uint8(0x29)));
        g.fillRoundedRectangle(4.0f, 2.0f, w - 8.0f, h - 4.0f, 5.0f);
        g.setColour(Palette::cyan);
        g.fillRoundedRectangle(4.0f, 2.0f, 3.0f, h - 4.0f, 1.5f);
        g.setColour(juce::Colours::white);
    }
    else
    {
        g.setColour(Palette::text.withAlpha(juce::uint8(0xCC)));
    }
    g.setFont(makeFont(13.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText(browser.genres[row], juce::Rectangle<float>(16.0f, 2.0f, w - 20.0f, h - 4.0f),
               juce::Justification::centredLeft, true);
}

// Reached by a user's click as well as by selectRow in rebuildFilters; applyFilter itself ignores
// the call while the genre rows are being replaced.
void PresetBrowser::GenreModel::selectedRowsChanged(int) { browser.applyFilter(); }

int PresetBrowser::ListModel::getNumRows() { return int(browser.shown.size()); }

void PresetBrowser::ListModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= int(browser.shown.size()))
        return;
    // The row leads to a library index and that to an entry in the held snapshot; an index outside
    // the snapshot paints nothing.
    const int index = browser.shown[size_t(row)];
    const auto* entry = browser.entryAt(index);
    if (entry == nullptr)
        return;

    const auto& library = browser.processor.presetLibrary;
    const bool current = index == browser.processor.getCurrentPresetIndex();
    // Size of the card inside the row's margins, from which the columns below are measured. A row
    // 30 high gives H = 26 and cy = 15, the middle of the row. Clicks are matched separately by
    // presetRowZoneAt, so moving a mark here needs the same move there.
    const float W = float(std::max(0, width - 6));
    const float H = float(std::max(0, height - 4));
    const float cy = H / 2.0f + 2.0f;

    // Card, with the current preset marked by a glowing edge.
    if (current)
        g.setColour(Palette::cyan.withAlpha(juce::uint8(0x2E)));
    else
        g.setColour(juce::Colours::white.withAlpha(row % 2 != 0 ? 0.015f : 0.035f));
    g.fillRoundedRectangle(3.0f, 2.0f, W, H, 5.0f);
    if (current)
    {
        juce::Path edge;
        edge.startNewSubPath(5.0f, 6.0f);
        edge.lineTo(5.0f, H - 2.0f);
        strokeGlow(g, edge, Palette::cyan, 2.0f, 1.0f);
    }

    const auto favouriteMark = star({18.0f, cy}, 3.2f, 7.5f);
    if (library.isFavourite(*entry))
    {
        g.setColour(favouriteGold);
        g.fillPath(favouriteMark);
    }
    else
    {
        g.setColour(Palette::dim.withAlpha(juce::uint8(0x80)));
        g.strokePath(favouriteMark, juce::PathStrokeType(1.0f));
    }

    g.setColour(current || selected ? juce::Colours::white : Palette::text);
    g.setFont(makeFont(14.0f, current ? juce::Font::bold : juce::Font::plain));
    g.drawText(entry->name, juce::Rectangle<float>(35.0f, 2.0f, 0.34f * W, H), juce::Justification::centredLeft,
               true);

    g.setColour(Palette::dim.brighter(0.3f));
    g.setFont(makeFont(12.0f, juce::Font::plain));
    g.drawText(entry->genre, juce::Rectangle<float>(3.0f + 0.39f * W, 2.0f, 0.2f * W, H),
               juce::Justification::centredLeft, true);

    const int rating = library.getRating(*entry);
    for (int i = 0; i < 5; ++i)
    {
        // Star centres are 16 pixels apart: with W = 600 they lie at 371, 387 and so on up to 435.
        // A rating of 3 fills i = 0 to 2 and outlines the other two.
        const auto mark = star({0.6f * W + 11.0f + 16.0f * float(i), cy}, 2.4f, 5.6f);
        if (i < rating)
        {
            g.setColour(Palette::cyan);
            g.fillPath(mark);
        }
        else
        {
            g.setColour(Palette::dim.withAlpha(juce::uint8(0x59)));
            g.strokePath(mark, juce::PathStrokeType(0.8f));
        }
    }

    g.setColour(Palette::cyan.withAlpha(juce::uint8(0x26)));
    g.fillRoundedRectangle(W - 115.0f, cy - 9.0f, 26.0f, 18.0f, 9.0f);
    juce::Path play;
    play.addTriangle(W - 105.0f, cy - 5.0f, W - 105.0f, cy + 5.0f, W - 97.0f, cy);
    g.setColour(Palette::cyan);
    g.fillPath(play);

    // Stops at zero for very low rows. With H = 26 the pill is 16 high from y = 7, so it is
    // centred on cy, and a corner radius of half the height rounds its ends fully.
    const float pillHeight = std::max(0.0f, H - 10.0f);
    const juce::Rectangle<float> pill(0.75f * W + 3.0f, 7.0f, 84.0f, pillHeight);
    g.setColour(Palette::violet.withAlpha(juce::uint8(0x2E)));
    g.fillRoundedRectangle(pill, pillHeight / 2.0f);
    g.setColour(Palette::violet.brighter(0.4f));
    drawSpacedText(g, entry->category, pill, juce::Justification::centred, 9.0f, 0.15f, juce::Font::bold);

    if (!entry->isFactory)
    {
        g.setColour(Palette::lime);
        g.setFont(makeNumberFont(10.0f));
        g.drawText("USER", juce::Rectangle<float>(3.0f, 2.0f, std::max(0.0f, W - 12.0f), H),
                   juce::Justification::centredRight, true);
    }
}

void PresetBrowser::ListModel::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    // The second click of a double-click is the double-click's: a mark toggled by the first
    // click must not toggle back, and the preset is loaded once.
    if (row < 0 || row >= int(browser.shown.size()) || event.getNumberOfClicks() > 1)
        return;
    const int index = browser.shown[size_t(row)];
    const auto* entry = browser.entryAt(index);
    if (entry == nullptr)
        return;

    auto& library = browser.processor.presetLibrary;
    // Only the horizontal position decides the zone, so a mark responds over the full height of
    // its row.
    const auto hit = presetRowZoneAt(event.position.x, browser.presetList.getWidth());
    switch (hit.zone)
    {
        case PresetRowZone::favourite:
            // Marks change the library and return without loading the preset. The list is
            // repainted, not refiltered, so a preset unmarked under "Favourites" keeps its row
            // until the next refilter, and rows do not move under the pointer.
            library.setFavourite(*entry, !library.isFavourite(*entry));
            browser.presetList.repaint();
            return;
        case PresetRowZone::star:
            // Clicking the star that equals the present rating clears it: at rating 3, star 3
            // gives 0 while star 4 gives 4.
            library.setRating(*entry, hit.star == library.getRating(*entry) ? 0 : hit.star);
            browser.presetList.repaint();
            return;
        case PresetRowZone::audition:
        case PresetRowZone::body:
            break;
    }

    // The entry is copied: loading may reach code that renews the browser's list.
    const auto category = entry->category;
    browser.loadRow(row);
    // Comes after the load, so that the audition is of the clicked preset and not of the one
    // before it.
    if (hit.zone == PresetRowZone::audition)
        browser.processor.startPreview(category);
}

void PresetBrowser::ListModel::listBoxItemDoubleClicked(int row, const juce::MouseEvent& event)
{
    // Fast clicks on a mark count as a double-click too, and they must neither load the preset nor
    // close the browser.
    const auto zone = presetRowZoneAt(event.position.x, browser.presetList.getWidth()).zone;
    if (zone == PresetRowZone::favourite || zone == PresetRowZone::star)
        return;

    // The first click of the double-click loaded the row already; a second load would only
    // add an undo step that restores the same sound.
    const bool loaded = row >= 0 && row < int(browser.shown.size())
                        && browser.shown[size_t(row)] == browser.processor.getCurrentPresetIndex();
    // Covers a row whose preset is not the current one despite the first click. An out-of-range
    // row also gets here, and loadRow ignores it.
    if (!loaded)
        browser.loadRow(row);
    // Kept last, because the handler belongs to the owner and may take the browser down; nothing
    // after it should touch the browser.
    if (browser.onClose)
        browser.onClose();
}
} // namespace ui
