/*
 * Checks that the arpeggio view records and draws the notes that start sounding, and that its page
 * swaps controls with the chord mode. The processor publishes its held notes as an array with a
 * count, newest first, and followPlayedNotes() samples that mirror into a history. One test lets
 * the engine fill the mirror by rendering, another writes it by hand. The view sees a change only
 * when polled, so a test polls after every change it wants recorded.
 */
#include "UiFixture.h"

#include "ui/pages/ArpPage.h"
#include "ui/pages/ArpView.h"

#include <vector>

class ArpPageView : public UiFixture
{
protected:
    // Newest note first: { 64, 60 } means 64 started last. An empty list only zeroes the count and
    // leaves old notes in the array, so readers must go by the count.
    void setMirror(std::initializer_list<int> notes)
    {
        int i = 0;
        for (int n : notes)
            processor->heldNotes[i++].store(n);
        processor->heldNoteCount.store(i);
    }
};

TEST_F(ArpPageView, TheArpViewFollowsTheStepsTheEnginePlays)
{
    setValue("arp_on", 1.0f);
    setValue("arp_mode", 0.0f);   // up
    setValue("arp_octaves", 2.0f);
    ui::ArpView view(*processor);
    view.setBounds(14, 116, 732, 520 - 150);

    playNotes({ 60, 64, 67 });
    // What the engine starts, block by block, as an independent record of the steps.
    std::vector<int> started;
    int last = -1;
    // The record and the view sample the mirror after the same render, so they see identical
    // states. A silent block sets last to -1, which lets a repeat of the same note count as a new
    // step.
    for (int block = 0; block < 1000; ++block)
    {
        render(256);
        const int count = processor->heldNoteCount.load();
        const int newest = count > 0 ? processor->heldNotes[0].load() : -1;
        if (newest >= 0 && newest != last)
            started.push_back(newest);
        last = newest;
        view.followPlayedNotes();
    }
    // With fewer steps, the iterator below would start before the vector.
    ASSERT_GE(started.size(), size_t(ui::ArpView::kHistorySize));
    const std::vector<int> lastSteps(started.end() - ui::ArpView::kHistorySize, started.end());
    EXPECT_EQ(view.getHistory(), lastSteps);
    // Up over two octaves: every step is a chord tone, climbing until it wraps.
    for (size_t i = 1; i < lastSteps.size(); ++i)
    {
        const int pc = lastSteps[i] % 12;
        EXPECT_TRUE(pc == 0 || pc == 4 || pc == 7) << lastSteps[i];
        // Only the wrap may go down: 60 64 67 72 76 79, then 60 again.
        if (lastSteps[i] < lastSteps[i - 1])
        {
            EXPECT_EQ(lastSteps[i], 60);
        }
    }

    // The bars stand where the notes are: higher notes higher up, each bar painted.
    const juce::Image image = paintToImage(view);
    const auto& h = view.getHistory();
    for (int i = 0; i < int(h.size()); ++i)
    {
        const auto bar = view.barBounds(i, float(view.getWidth()), float(view.getHeight()));
        const juce::Colour c = image.getPixelAt(int(bar.getX() + 2.0f), int(bar.getCentreY()));
        // The lowest row (two below the lowest note) never holds a bar.
        const juce::Colour empty = image.getPixelAt(int(bar.getX() + 2.0f), view.getHeight() - 20);
        EXPECT_GT(c.getFloatBlue(), empty.getFloatBlue() + 0.1f) << "bar " << i;
        if (i > 0 && h[size_t(i)] > h[size_t(i - 1)])
        {
            EXPECT_LT(bar.getY(), view.barBounds(i - 1, float(view.getWidth()), float(view.getHeight())).getY());
        }
    }
}

TEST_F(ArpPageView, HistoryRecordsEachNewNewestNoteOnceAndKeepsThirtyTwo)
{
    ui::ArpView view(*processor);
    setMirror({ 60 });
    view.followPlayedNotes();
    view.followPlayedNotes();
    setMirror({ 64, 60 });
    view.followPlayedNotes();
    setMirror({ 60, 64 });
    view.followPlayedNotes();
    EXPECT_EQ(view.getHistory(), (std::vector<int>{ 60, 64, 60 }));
    // The gap makes the next 60 a new step, although 60 was also the last one recorded.
    setMirror({});
    view.followPlayedNotes();
    setMirror({ 60 });
    view.followPlayedNotes();
    EXPECT_EQ(view.getHistory().size(), size_t(4));

    // These notes run from 40 to 79, so the last 32 start at 48 and push out everything earlier.
    for (int i = 0; i < 40; ++i)
    {
        setMirror({ 40 + i });
        view.followPlayedNotes();
    }
    ASSERT_EQ(view.getHistory().size(), size_t(ui::ArpView::kHistorySize));
    EXPECT_EQ(view.getHistory().front(), 48);
    EXPECT_EQ(view.getHistory().back(), 79);
}

TEST_F(ArpPageView, EqualNotesGiveFiveRows)
{
    const float h = 370.0f;
    // Two spare rows on each side of 62 give rows 60 to 64, with 16 pixels free at top and bottom:
    // (370 - 32) / 5 = 67.6 pixels per row.
    const auto row = ui::ArpView::rowSpan(62, 62, 62, h);
    EXPECT_FLOAT_EQ(row.getLength(), (h - 32.0f) / 5.0f);
    EXPECT_FLOAT_EQ(ui::ArpView::rowSpan(64, 62, 62, h).getStart(), 16.0f);   // the top row is note + 2
}

TEST_F(ArpPageView, ChordModeSwapsItsControlsAtTheNextTick)
{
    std::vector<ui::Knob*> knobs;
    ui::ArpPage page(*processor, knobs);
    page.setBounds(0, 0, 1168, 520);
    EXPECT_EQ(knobs.size(), size_t(4));
    EXPECT_TRUE(page.inKey);
    EXPECT_TRUE(page.keyCombo->isVisible());
    EXPECT_FALSE(page.chordTypeCombo->isVisible());

    setValue("chord_mode", 1.0f);   // as automation would
    // The page picks up the mode in its timer callback, called by hand because the test runs no
    // message loop.
    page.timerCallback();
    EXPECT_FALSE(page.inKey);
    for (juce::Component* c : std::initializer_list<juce::Component*>{ page.keyCombo, page.scaleCombo, page.sizeCombo,
                                                                        page.whiteKeysToggle })
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(page.chordTypeCombo->isVisible());
}
