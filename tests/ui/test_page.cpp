/*
 * Builds a small page from the section and control helpers of ui::Page and checks the placement,
 * the two-way link between controls and parameters, the release of that link on destruction, and
 * the painted panels. The sample page creates its controls in the constructor, where setSize then
 * runs resized to place them. Each test makes its own page on the fixture's processor. Controls
 * are changed with a synchronous notification, so the parameter can be read on the next line.
 */
#include "KitProbes.h"
#include "UiFixture.h"

#include "ui/NeonLookAndFeel.h"
#include "ui/Page.h"
#include "ui/Palette.h"

namespace
{
// A page as the real pages are written: sections and controls declared in the
// constructor, placed in resized.
class SamplePage : public ui::Page
{
public:
    SamplePage(TonnixProcessor& p, std::vector<ui::Knob*>& list) : ui::Page(p, list)
    {
        // The indent of 38 px keeps the title clear of the power button, which ends at x = 32 (10
        // + 22).
        oscSection = addSection("OSC A", ui::Palette::cyan, 38.0f, "WT");
        filterSection = addSection("FILTER", ui::Palette::violet);
        power = addToggle(paramIndex("osc_a_on"));
        level = addKnob(paramIndex("osc_a_level"), "Level");
        position = addKnob(paramIndex("osc_a_pos"));
        pan = addKnob(paramIndex("osc_a_pan"));
        table = addCombo(paramIndex("osc_a_table"));
        sub = addTextToggle(paramIndex("sub_on"), "Sub", "Sub oscillator on or off");
        // Must come last: the change of size calls resized, which uses every section and control
        // made above.
        setSize(1168, 520);
    }

    void resized() override
    {
        section(oscSection).bounds = { 0, 0, 400, 200 };
        section(filterSection).bounds = { 420, 0, 300, 200 };
        power->setBounds(10, 8, 22, 22);
        // The width of 300 is shared equally, so the knobs are 100 wide and start at 10, 110 and
        // 210.
        ui::layoutRow({ level, position, pan }, { 10, 40, 300, 96 });
        table->setBounds(10, 150, 160, 24);
        sub->setBounds(200, 150, 60, 24);
    }

    int oscSection = -1, filterSection = -1;
    juce::ToggleButton* power = nullptr;
    ui::Knob *level = nullptr, *position = nullptr, *pan = nullptr;
    juce::ComboBox* table = nullptr;
    juce::TextButton* sub = nullptr;
};

class PageTest : public UiFixture
{
protected:
    // Both members outlive a page, which is a local of the test body; a component must not outlast
    // the look and feel set on it.
    std::vector<ui::Knob*> knobList;
    ui::NeonLookAndFeel lookAndFeel;
};

TEST_F(PageTest, SectionsAndControlsSitWhereThePagePutsThem)
{
    SamplePage page(*processor, knobList);
    EXPECT_EQ(page.oscSection, 0);
    EXPECT_EQ(page.filterSection, 1);
    ASSERT_EQ(knobList.size(), 3u);
    EXPECT_EQ(knobList[0], page.level);
    EXPECT_EQ(knobList[2], page.pan);
    // This knob was added without a label, so the text comes from the parameter.
    EXPECT_EQ(page.position->getLabel(), "Osc A Position");

    EXPECT_EQ(page.level->getBounds(), juce::Rectangle<int>(10, 40, 100, 96));
    EXPECT_EQ(page.position->getBounds(), juce::Rectangle<int>(110, 40, 100, 96));
    EXPECT_EQ(page.pan->getBounds(), juce::Rectangle<int>(210, 40, 100, 96));
    EXPECT_TRUE(page.level->isVisible() && page.table->isVisible() && page.power->isVisible());
    EXPECT_EQ(page.getSections()[0].bounds, juce::Rectangle<int>(0, 0, 400, 200));

    // Three over a width of 100: 33 each, the last pixel empty.
    juce::Component a, b, c;
    ui::layoutRow({ &a, &b, &c }, { 5, 7, 100, 20 });
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(5, 7, 33, 20));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(38, 7, 33, 20));
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(71, 7, 33, 20));
    // A row without components must do nothing, though there is no count to share the width by.
    ui::layoutRow({}, { 0, 0, 10, 10 });
}

TEST_F(PageTest, ControlsAndParametersFollowEachOther)
{
    SamplePage page(*processor, knobList);

    setValue("osc_a_pos", 0.25f);
    EXPECT_NEAR(page.position->getSlider().getValue(), 0.25, 1e-6);
    page.position->getSlider().setValue(0.75, juce::sendNotificationSync);
    EXPECT_NEAR(value("osc_a_pos"), 0.75f, 1e-6f);

    setValue("osc_a_on", 0.0f);
    EXPECT_FALSE(page.power->getToggleState());
    page.power->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(value("osc_a_on"), 1.0f);

    ASSERT_EQ(page.table->getNumItems(), 6);
    // Item ids are the parameter value plus 1, as a combo box uses id 0 for no selection: id 3
    // writes 2, and value 4 selects id 5.
    EXPECT_EQ(page.table->getItemId(0), 1);
    EXPECT_EQ(page.table->getItemId(5), 6);
    EXPECT_EQ(page.table->getItemText(3), "Vowels");
    page.table->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(value("osc_a_table"), 2.0f);
    setValue("osc_a_table", 4.0f);
    EXPECT_EQ(page.table->getSelectedId(), 5);

    EXPECT_TRUE(page.sub->getClickingTogglesState());
    EXPECT_EQ(page.sub->getTooltip(), "Sub oscillator on or off");
    page.sub->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(value("sub_on"), 1.0f);
    setValue("sub_on", 0.0f);
    EXPECT_FALSE(page.sub->getToggleState());
}

TEST_F(PageTest, DestroyedPageLeavesNoAttachmentBehind)
{
    {
        // The page dies here while the processor lives on; a listener still registered would touch
        // a deleted control in the calls below.
        SamplePage page(*processor, knobList);
    }
    setValue("osc_a_table", 3.0f);
    setValue("osc_a_on", 0.0f);
    setValue("osc_a_pos", 0.5f);
    EXPECT_EQ(value("osc_a_table"), 3.0f);
}

TEST_F(PageTest, SectionsDrawPanelsBracketsAndTagsByTitleLength)
{
    SamplePage page(*processor, knobList);
    page.setLookAndFeel(&lookAndFeel);
    const juce::Image image = UiFixture::paintToImage(page);

    // Corner bracket of the first section in its cyan accent, 3 px inside the corner.
    const juce::Colour bracket = kitprobe::pixelAt(image, 3.0f, 8.0f);
    EXPECT_GT(bracket.getBlue(), 150);
    EXPECT_GT(bracket.getGreen(), 150);
    // Panel body: translucent dark fill inside, nothing outside.
    EXPECT_GT(kitprobe::pixelAt(image, 200.0f, 190.0f).getAlpha(), 120);
    // x = 410 lies in the gap between the first section's right edge at 400 and the second's left
    // edge at 420.
    EXPECT_EQ(kitprobe::pixelAt(image, 410.0f, 100.0f).getAlpha(), 0);

    // The tag box starts at indent + 11 px per title character + 14: 38 + 55 + 14 = 107.
    const auto tagTint = [&image](float x, float y) {
        // Red minus green: clearly positive on the tag's fill, near zero or below on the panel
        // around it.
        const juce::Colour c = kitprobe::pixelAt(image, x, y);
        return int(c.getRed()) - int(c.getGreen());
    };
    // One sample 2 px inside the box's left edge at 107 and one 3 px outside it pin down where the
    // box starts.
    EXPECT_GT(tagTint(109.0f, 14.0f), 25) << "tag box fill";
    EXPECT_LT(tagTint(104.0f, 14.0f), 10) << "left of the box";
    // The untagged section draws no box where a tag would go (420 + 14 + 66 + 14 = 514).
    EXPECT_LT(tagTint(520.0f, 14.0f), 10);
}
} // namespace
