/*
 * Shows the current preset's name and turns clicks into requests for the bar's owner. Stepping,
 * saving, browsing and generating go out through callbacks that may be unset, so the bar itself
 * never changes the preset. The processor's change broadcaster triggers a repaint, and painting
 * reads the preset info afresh, so no copy of it is kept here. The Generate menu answers later:
 * the chosen id is split into genre and role, the pair is remembered for the "Again" item, and
 * both names go to the owner.
 */
#include "ui/pages/PresetBar.h"

#include "generator/Generator.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace ui
{
PresetBar::PresetBar(TonnixProcessor& p) : processor(p)
{
    generateButton.setTooltip("Invent a brand-new preset for a genre and role");
    prevButton.onClick = [this] {
        if (onStep)
            onStep(-1);
    };
    nextButton.onClick = [this] {
        if (onStep)
            onStep(+1);
    };
    saveButton.onClick = [this] {
        if (onSave)
            onSave();
    };
    generateButton.onClick = [this] { showGenerateMenu(); };
    for (auto* button : {&prevButton, &nextButton, &saveButton, &generateButton})
        addAndMakeVisible(*button);

    processor.presetChangeBroadcaster.addChangeListener(this);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The broadcaster holds a plain pointer to the bar, so it must be removed here; the processor has
// to outlive the bar for this call.
PresetBar::~PresetBar() { processor.presetChangeBroadcaster.removeChangeListener(this); }

juce::PopupMenu PresetBar::buildGenerateMenu() const
{
    juce::PopupMenu menu;
    // "Again" is offered only once a pair is remembered, so a first-time menu starts directly with
    // the genres.
    if (lastGenre.isNotEmpty())
    {
        menu.addItem(againItemId, "Again: " + lastGenre + " / " + lastRole);
        menu.addSeparator();
    }

    const auto& genreList = genreNames();
    const auto& roles = generatorRoles();
    for (size_t i = 0; i < genreList.size(); ++i)
    {
        juce::PopupMenu roleMenu;
        // Genre 2 with role 3 gets id 1000 + 200 + 3 = 1203. A genre has room for 100 roles; one
        // more would share its id with the next genre's first role.
        for (size_t j = 0; j < roles.size(); ++j)
            roleMenu.addItem(firstGenerateItemId + genreItemStride * int(i) + int(j), juce::String(roles[j]));
        menu.addSubMenu(juce::String(genreList[i]), roleMenu);
    }
    return menu;
}

void PresetBar::showGenerateMenu()
{
    buildGenerateMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&generateButton),
        [bar = juce::Component::SafePointer<PresetBar>(this)](int result) { generateMenuFinished(bar, result); });
}

void PresetBar::generateMenuFinished(const juce::Component::SafePointer<PresetBar>& bar, int result)
{
    // The menu may answer after the editor has closed.
    if (bar != nullptr)
        bar->generateMenuResult(result);
}

void PresetBar::generateMenuResult(int result)
{
    if (result >= firstGenerateItemId)
    {
        const auto& genreList = genreNames();
        const auto& roles = generatorRoles();
        // Undoes the menu's numbering: 1203 - 1000 = 203, and 203 / 100 gives genre 2 with
        // remainder 3 for the role.
        const auto genre = size_t((result - firstGenerateItemId) / genreItemStride);
        const auto role = size_t((result - firstGenerateItemId) % genreItemStride);
        // Ids the menu never offers are ignored rather than read past the tables.
        if (genre >= genreList.size() || role >= roles.size())
            return;
        lastGenre = juce::String(genreList[genre]);
        lastRole = juce::String(roles[role]);
    }
    else if (result != againItemId || lastGenre.isEmpty())
    {
        // A dismissed menu ends here, as does "Again" with nothing remembered. A valid "Again"
        // passes both branches and reuses the stored pair.
        return;
    }

    if (onGenerate)
        onGenerate(lastGenre, lastRole);
}

juce::Rectangle<int> PresetBar::nameArea() const
{
    // Fits between the buttons that resized() places: in a bar 600 wide it spans 32 to 432, and
    // the next button starts at 436. In a very narrow bar the size stops at zero, and an empty
    // area contains no point, so it takes no clicks.
    return {32, 4, std::max(0, getWidth() - 200), std::max(0, getHeight() - 8)};
}

void PresetBar::changeListenerCallback(juce::ChangeBroadcaster*) { repaint(); }

void PresetBar::mouseMove(const juce::MouseEvent& event)
{
    const bool over = nameArea().contains(event.getPosition());
    // Repaints only when the pointer crosses the area's edge, not on each move.
    if (over != hover)
    {
        hover = over;
        repaint();
    }
}

void PresetBar::mouseExit(const juce::MouseEvent&)
{
    // Leaving the bar brings no further mouseMove, so the highlight has to be cleared here.
    if (hover)
    {
        hover = false;
        repaint();
    }
}

void PresetBar::mouseUp(const juce::MouseEvent& event)
{
    if (nameArea().contains(event.getPosition()) && onBrowse)
        onBrowse();
}

void PresetBar::paint(juce::Graphics& g)
{
    const auto info = processor.getPresetInfo();
    const auto area = nameArea().toFloat();
    const float nw = area.getWidth();
    const float nh = area.getHeight();

    g.setColour(juce::Colour(0xd9070912));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(Palette::cyan.withAlpha(hover ? 0.7f : 0.3f));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    g.setColour(juce::Colours::white);
    g.setFont(makeFont(15.0f, juce::Font::bold));
    g.drawText(info.name, juce::Rectangle<float>(44.0f, 7.0f, nw - 24.0f, nh - 14.0f),
               juce::Justification::centredLeft, true);

    g.setColour(Palette::cyan.withAlpha(juce::uint8(0xCC)));
    const auto subLine = info.genre.isNotEmpty() ? info.genre + "  /  " + info.category
                                                 : juce::String("Click to browse presets");
    drawSpacedText(g, subLine, {44.0f, 21.0f, nw - 24.0f, nh - 20.0f}, juce::Justification::centredLeft, 8.5f,
                   0.2f, juce::Font::plain);

    g.setColour(Palette::cyan.withAlpha(juce::uint8(0xB2)));
    // Nine dots of 3 pixels at a pitch of 5, starting 22 pixels inside the right edge of the name
    // area.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            g.fillRect(32.0f + nw - 22.0f + 5.0f * float(i), 4.0f + nh / 2.0f - 7.0f + 5.0f * float(j), 3.0f, 3.0f);
}

void PresetBar::resized()
{
    auto area = juce::Rectangle<int>(0, 6, getWidth(), getHeight() - 12);
    prevButton.setBounds(area.removeFromLeft(28));
    // Each removal shrinks what is left, so the right-hand buttons are placed from the outside in:
    // Generate, Save, then next.
    generateButton.setBounds(area.removeFromRight(82).reduced(2, 0));
    saveButton.setBounds(area.removeFromRight(54).reduced(2, 0));
    nextButton.setBounds(area.removeFromRight(28));
}
} // namespace ui
