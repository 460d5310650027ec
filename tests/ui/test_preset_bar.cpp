/*
 * Drives a preset bar on a real processor and checks what its menu, buttons, name area and
 * painting do. A menu choice enters as an item id through generateMenuResult and leaves as a genre
 * and a role through onGenerate, which the fixture records in `generated`; one test swaps in real
 * generation to follow the undo history. Mouse events are sent straight to the components. Text is
 * judged by pixels of the painted bar, so those tests depend on the fixed size given in SetUp.
 */
#include "PresetTestLibrary.h"

#include "generator/Generator.h"
#include "ui/pages/PresetBar.h"

#include <cmath>

namespace
{
// Copies one level of a menu into a vector that tests can index. Item copies own their submenus,
// so a temporary menu may be passed. Separators count as items, and a submenu needs a MenuItems of
// its own.
struct MenuItems
{
    std::vector<juce::PopupMenu::Item> items;

    explicit MenuItems(const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.push_back(it.getItem());
    }
};

// Counts near-white pixels: more than half opaque, with each colour channel above 0xC0 (193 or
// more). Dim text and faint antialiased edges fall below that. The right and bottom edges of the
// area are excluded.
int countWhitePixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() > 0x80 && c.getRed() > 0xC0 && c.getGreen() > 0xC0 && c.getBlue() > 0xC0)
                ++count;
        }
    return count;
}
} // namespace

class PresetBarTest : public PresetLibraryFixture
{
protected:
    void SetUp() override
    {
        PresetLibraryFixture::SetUp();
        bar = std::make_unique<ui::PresetBar>(*processor);
        // The button bounds, mouse points and pixel areas in the tests are written for this size.
        bar->setSize(498, 50);
        bar->onGenerate = [this](const juce::String& genre, const juce::String& role) {
            generated.emplace_back(genre, role);
        };
    }

    // The bar stops listening to the processor as it goes, so it goes first.
    void TearDown() override
    {
        bar.reset();
        PresetLibraryFixture::TearDown();
    }

    // Takes the values in rawValues order; expectSameValues names a failing one by its index in
    // paramSpecs(), so the two lists must run in parallel.
    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (const auto* v : processor->rawValues)
            values.push_back(v->load());
        return values;
    }

    // Undo writes the values back through the host's normalised form, so a skewed value may
    // return one float step away from where it was: the same sound.
    static void expectSameValues(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        // ASSERT returns from this helper alone, which keeps the loop within both vectors; the
        // calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        // The tolerance is relative above 1 and absolute below it: 0.02 for an expected 20000,
        // 1e-6 for an expected 0.25.
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::abs(expected[i]))) << paramSpecs()[i].id;
    }

    void showPreset(const juce::String& name, const juce::String& genre, const juce::String& category)
    {
        ASSERT_TRUE(processor->loadStateJson(presetDocument(name, genre, category)));
    }

    std::unique_ptr<ui::PresetBar> bar;
    std::vector<std::pair<juce::String, juce::String>> generated;
};

// An item id encodes its choice as 1000 + 100 * genre index + role index, which leaves the low ids
// free for "Again" (1).
TEST_F(PresetBarTest, GenerateMenuOffersEveryGenreAndRoleThenAgain)
{
    const auto& genres = genreNames();
    const auto& roles = generatorRoles();
    {
        const MenuItems menu(bar->buildGenerateMenu());
        ASSERT_EQ(menu.items.size(), genres.size());   // no "Again", no separator
        for (size_t i = 0; i < genres.size(); ++i)
        {
            ASSERT_NE(menu.items[i].subMenu, nullptr);
            EXPECT_EQ(menu.items[i].text, juce::String(genres[i]));
            const MenuItems sub(*menu.items[i].subMenu);
            ASSERT_EQ(sub.items.size(), roles.size());
            for (size_t j = 0; j < roles.size(); ++j)
            {
                EXPECT_EQ(sub.items[j].text, juce::String(roles[j]));
                EXPECT_EQ(sub.items[j].itemID, 1000 + 100 * int(i) + int(j));
            }
        }
        // Pins the table sizes: 8810 is 1000 + 100 * 78 + 10, so the last genre has index 78 and
        // the last role index 10.
        EXPECT_EQ(MenuItems(*menu.items.back().subMenu).items.back().itemID, 8810);
    }

    // Id 1302 picks genre 3 and role 2. The bar remembers the pair, so the menu built next starts
    // with "Again" and a separator, hence two more items.
    bar->generateMenuResult(1000 + 100 * 3 + 2);
    const MenuItems menu(bar->buildGenerateMenu());
    ASSERT_EQ(menu.items.size(), genres.size() + 2);
    EXPECT_EQ(menu.items[0].itemID, 1);
    EXPECT_EQ(menu.items[0].text, "Again: " + juce::String(genres[3]) + " / " + juce::String(roles[2]));
    EXPECT_TRUE(menu.items[1].isSeparator);
}

TEST_F(PresetBarTest, MenuResultsCallGenerateOnlyForOfferedItems)
{
    const auto& genres = genreNames();
    const auto& roles = generatorRoles();
    struct Case
    {
        int id;
        bool generates;
        size_t genre;
        size_t role;
    };
    // The rows share one bar and their order matters, because id 1 depends on the last accepted
    // choice. It does nothing in the second row, repeats 78/10 after 8810, and must still do so
    // after 1011 and 8900: a refused id may not overwrite the remembered pair.
    const std::vector<Case> cases = {
        {0, false, 0, 0},      // dismissed
        {1, false, 0, 0},      // "Again" before any choice
        {1000, true, 0, 0},    // first genre, Any
        {2, false, 0, 0},      {999, false, 0, 0},
        {8810, true, 78, 10},  // last genre, FX
        {1, true, 78, 10},     // "Again" repeats the last choice
        {1011, false, 0, 0},   // no twelfth role
        {8900, false, 0, 0},   // no eightieth genre
        {1, true, 78, 10},
        {1000 + 100 * 40 + 4, true, 40, 4},
    };
    for (const auto& c : cases)
    {
        generated.clear();
        bar->generateMenuResult(c.id);
        SCOPED_TRACE(c.id);
        // For a refused id the genre and role columns are just fillers and are not compared.
        if (!c.generates)
        {
            EXPECT_TRUE(generated.empty());
            continue;
        }
        ASSERT_EQ(generated.size(), 1u);
        EXPECT_EQ(generated[0].first, juce::String(genres[c.genre]));
        EXPECT_EQ(generated[0].second, juce::String(roles[c.role]));
        EXPECT_EQ(bar->lastGenre, generated[0].first);
        EXPECT_EQ(bar->lastRole, generated[0].second);
    }
    bar->onGenerate = nullptr;
    bar->generateMenuResult(1000);   // nothing to call: nothing happens
}

TEST_F(PresetBarTest, GenerateChoiceLoadsAPresetOfThatGenreAndRoleAsOneUndoStep)
{
    bar->onGenerate = [this](const juce::String& genre, const juce::String& role) {
        processor->generatePreset(genre, role);
    };
    // Starts from an empty history, so that canUndo() at the end can prove that two generations
    // made exactly two steps.
    processor->undoManager.clearUndoHistory();
    const auto before = parameterValues();
    const auto& genres = genreNames();
    // A missing genre gives an index equal to the list size, which the assertion below catches
    // before an id is built from it.
    const int techno = int(std::find(genres.begin(), genres.end(), "Techno") - genres.begin());
    ASSERT_LT(size_t(techno), genres.size());

    bar->generateMenuResult(1000 + 100 * techno + 1);   // Bass
    const auto info = processor->getPresetInfo();
    EXPECT_EQ(info.genre, "Techno");
    EXPECT_EQ(info.category, "Bass");
    // A generated sound has no place in the library list, so no index is current.
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Generate");

    // Closes the first step so the second generation cannot join it; otherwise one undo could take
    // back both sounds.
    processor->undoManager.beginNewTransaction();
    const auto firstState = processor->saveStateJson();
    const auto first = parameterValues();
    const auto firstName = processor->getPresetInfo().name;
    bar->generateMenuResult(1);   // "Again": a new sound of the same kind
    EXPECT_EQ(processor->getPresetInfo().genre, "Techno");
    EXPECT_EQ(processor->getPresetInfo().category, "Bass");
    // Genre and category are meant to match, so the whole state is compared to show that the sound
    // is a new one.
    EXPECT_NE(processor->saveStateJson(), firstState);

    ASSERT_TRUE(processor->undoManager.undo());
    expectSameValues(parameterValues(), first);
    EXPECT_EQ(processor->getPresetInfo().name, firstName);
    ASSERT_TRUE(processor->undoManager.undo());
    expectSameValues(parameterValues(), before);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(PresetBarTest, ButtonsAndNameAreaCallTheirCallbacks)
{
    std::vector<int> steps;
    int browsed = 0;
    int saved = 0;
    bar->onStep = [&](int step) { steps.push_back(step); };
    bar->onBrowse = [&] { ++browsed; };
    bar->onSave = [&] { ++saved; };

    EXPECT_EQ(bar->prevButton.getBounds(), juce::Rectangle<int>(0, 6, 28, 38));
    EXPECT_EQ(bar->nextButton.getBounds(), juce::Rectangle<int>(334, 6, 28, 38));
    EXPECT_EQ(bar->saveButton.getBounds(), juce::Rectangle<int>(364, 6, 50, 38));
    EXPECT_EQ(bar->generateButton.getBounds(), juce::Rectangle<int>(418, 6, 78, 38));

    clickCentre(bar->prevButton);
    clickCentre(bar->nextButton);
    clickCentre(bar->saveButton);
    EXPECT_EQ(steps, (std::vector<int>{-1, +1}));
    EXPECT_EQ(saved, 1);

    // The name area is (32, 4, 298, 42): its margins do not browse.
    struct Case
    {
        float x, y;
        bool browses;
    };
    // The points sit just inside and just outside the edges: the area spans x 32 to 330 and y 4 to
    // 46, so (329, 45) browses while x 331 and y 46.5 do not.
    const std::vector<Case> cases = {{33.0f, 25.0f, true},  {329.0f, 45.0f, true}, {31.0f, 25.0f, false},
                                     {100.0f, 3.0f, false}, {100.0f, 46.5f, false}, {331.0f, 25.0f, false}};
    for (const auto& c : cases)
    {
        browsed = 0;
        // One event serves for both move and release, so the highlight and the click must agree on
        // the area.
        const auto event = mouseEventAt(*bar, {c.x, c.y});
        bar->mouseMove(event);
        EXPECT_EQ(bar->hover, c.browses) << c.x << ", " << c.y;
        bar->mouseUp(event);
        EXPECT_EQ(browsed, c.browses ? 1 : 0) << c.x << ", " << c.y;
    }
    // Hovers inside first; without that the exit would have nothing to clear.
    bar->mouseMove(mouseEventAt(*bar, {100.0f, 20.0f}));
    bar->mouseExit(mouseEventAt(*bar, {100.0f, 60.0f}));
    EXPECT_FALSE(bar->hover);

    // Unset callbacks are never called.
    bar->onStep = nullptr;
    bar->onSave = nullptr;
    bar->onBrowse = nullptr;
    clickCentre(bar->nextButton);
    clickCentre(bar->saveButton);
    bar->mouseUp(mouseEventAt(*bar, {100.0f, 20.0f}));
}

TEST_F(PresetBarTest, SubLineNamesGenreAndCategoryOrInvitesToBrowse)
{
    // Only this strip is compared. The preset name is the same in each picture, so a difference
    // must come from the genre or category.
    const juce::Rectangle<int> subLine(44, 26, 270, 14);
    auto paintSubLine = [&](const char* genre, const char* category) {
        showPreset("Name", genre, category);
        return UiFixture::paintToImage(*bar).getClippedImage(subLine);
    };
    auto same = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    const auto noGenreBass = paintSubLine("", "Bass");
    const auto noGenreLead = paintSubLine("", "Lead");
    const auto technoBass = paintSubLine("Techno", "Bass");
    const auto technoLead = paintSubLine("Techno", "Lead");
    EXPECT_TRUE(same(noGenreBass, noGenreLead));   // the category is not shown without a genre
    EXPECT_FALSE(same(noGenreBass, technoBass));
    EXPECT_FALSE(same(technoBass, technoLead));
}

TEST_F(PresetBarTest, LongNameStaysInsideTheNameArea)
{
    showPreset(juce::String::repeatedString("Wide Name ", 20), "Techno", "Lead");
    const auto image = UiFixture::paintToImage(*bar);
    // Shows that the name was painted at all; otherwise the zero below would also pass for a blank
    // bar.
    EXPECT_GT(countWhitePixels(image, {44, 7, 100, 20}), 20);
    // Right of the text box (ends at 318) up to the ">" button only the icon is drawn.
    EXPECT_EQ(countWhitePixels(image, {322, 0, 12, 50}), 0);
}

TEST_F(PresetBarTest, MenuAnswerAfterTheBarIsGoneDoesNothing)
{
    // A SafePointer turns null when its component is deleted. The first call shows that the id
    // works while the bar lives, so the unchanged count after the reset is down to the null
    // pointer.
    const juce::Component::SafePointer<ui::PresetBar> pointer(bar.get());
    ui::PresetBar::generateMenuFinished(pointer, 1000);
    EXPECT_EQ(generated.size(), 1u);
    bar.reset();
    ui::PresetBar::generateMenuFinished(pointer, 1000);
    EXPECT_EQ(generated.size(), 1u);
}
