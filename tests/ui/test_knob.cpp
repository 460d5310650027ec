/*
 * Drives the knob through its paint, modulation, menu and mouse paths and checks the pixels, texts
 * and parameter writes that result. Tests build a knob on a parameter, set values and routes
 * through the processor, and call updateModulation so that the knob takes up the routes before it
 * is painted or queried. Writes are watched by a host recorder that is created after the setup, so
 * it sees only what the knob does. An edit must open and close exactly one gesture on the
 * parameter it changes.
 */
#include "KitProbes.h"
#include "UiFixture.h"

#include "params/Limits.h"
#include "ui/DialGeometry.h"
#include "ui/Knob.h"
#include "ui/NeonLookAndFeel.h"

#include <vector>

namespace
{
using kitprobe::isCyanish;
using kitprobe::isMagenta;
using kitprobe::pixelAt;
using kitprobe::polar;

// An 80 x 96 knob: its dial is the top 80 x 80 square, centre (40, 40), radius 34.
class KnobTest : public UiFixture
{
protected:
    // The probe points derive from these three numbers, which hold only for the bounds set in
    // makeKnob.
    static constexpr float kCx = 40.0f, kCy = 40.0f, kR = 34.0f;

    // With an empty label the knob takes its name from the parameter, as flt_cutoff gives "Cutoff"
    // in the tag test.
    std::unique_ptr<ui::Knob> makeKnob(const char* id, const juce::String& label = {})
    {
        auto knob = std::make_unique<ui::Knob>(processor->parameters, paramIndex(id), label);
        knob->setLookAndFeel(&lookAndFeel);
        knob->setBounds(0, 0, 80, 96);
        return knob;
    }

    // Slots count from 0 here but from 1 in the parameter names, so slot 3 writes mod4_src,
    // mod4_dst and mod4_amt. The destination is stored as a position in the list of modulation
    // targets, not as a parameter index, hence the conversion. Source 0 means no route.
    void route(int slot, int source, const char* destination, float amount)
    {
        const std::string n = std::to_string(slot + 1);
        setValue(("mod" + n + "_src").c_str(), float(source));
        setValue(("mod" + n + "_dst").c_str(), float(ui::modDestinationPosition(paramIndex(destination))));
        setValue(("mod" + n + "_amt").c_str(), amount);
    }

    float slotValue(int slot, const char* part)
    {
        return value(("mod" + std::to_string(slot + 1) + "_" + part).c_str());
    }

    // Takes a normalised position on the sweep, so the spans in the test tables can be compared
    // directly with the probed fraction.
    static juce::Colour atFraction(const juce::Image& image, float fraction, float radius)
    {
        const auto p = polar(kCx, kCy, ui::DialGeometry::angleFor(fraction), radius);
        return pixelAt(image, p.x, p.y);
    }

    // The knobs refer to it without owning it. They are locals of the test bodies, so they are
    // gone before it is destroyed.
    ui::NeonLookAndFeel lookAndFeel;
};

struct ArcCase
{
    const char* id;
    float value;
    float litFrom;   // normalised span the value arc must cover (empty when equal)
    float litTo;
};

TEST_F(KnobTest, ValueArcCoversTheSpanFromItsOriginToTheValue)
{
    const std::vector<ArcCase> cases = {
        { "sub_level", 0.0f, 0.0f, 0.0f },  { "sub_level", 0.6f, 0.0f, 0.6f }, // 0.6 is the default
        { "sub_level", 1.0f, 0.0f, 1.0f },  { "sub_pan", 0.0f, 0.5f, 0.5f },   // bipolar: from the centre
        { "sub_pan", -1.0f, 0.0f, 0.5f },   { "sub_pan", 0.5f, 0.5f, 0.75f },
        { "flt_cutoff", 1000.0f, 0.0f, 0.5f }, // the skew centre sits at half the sweep
    };
    // 32.5 px from the centre, outside the modulation ring, which ends at kR - 3 = 31.
    const float arcRadius = kR - 1.5f;
    for (const ArcCase& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " = " + juce::String(c.value));
        auto knob = makeKnob(c.id);
        setValue(c.id, c.value);
        const juce::Image image = UiFixture::paintToImage(*knob);
        for (float f = 0.02f; f < 0.99f; f += 0.02f)
        {
            const bool empty = c.litFrom == c.litTo;
            // Probes within 0.03 of an end of the span are not judged, because the arc's edge
            // makes them ambiguous. For the span 0 to 0.6, probes between 0.03 and 0.57 must be
            // lit and those above 0.63 dark. An empty span makes the probes dark all the way
            // round.
            const bool inside = !empty && f > c.litFrom + 0.03f && f < c.litTo - 0.03f;
            const bool outside = empty || f < c.litFrom - 0.03f || f > c.litTo + 0.03f;
            const juce::Colour pixel = atFraction(image, f, arcRadius);
            if (inside)
            {
                EXPECT_TRUE(isCyanish(pixel)) << "unlit at " << f << ": " << pixel.toString();
            }
            else if (outside)
            {
                EXPECT_FALSE(isCyanish(pixel)) << "lit at " << f << ": " << pixel.toString();
            }
        }
    }
}

TEST_F(KnobTest, ModulationRingCoversTheModulatedSpanAndMarksTheLiveValue)
{
    struct RingCase
    {
        float value;
        float amount;
        float from, to;
    };
    // The middle of the ring: it runs from 0.68 * 34 = 23.12 to 31, which gives about 27.06.
    const float ringRadius = (0.68f * kR + kR - 3.0f) / 2.0f;
    // The second case has a negative amount, so the span runs down from the value: 0.5 - 0.2 =
    // 0.3. In the third, 0.8 + 1.0 must stop at the end of the sweep.
    for (const RingCase& c : { RingCase { 0.3f, 0.3f, 0.3f, 0.6f }, RingCase { 0.5f, -0.2f, 0.3f, 0.5f },
                               RingCase { 0.8f, 1.0f, 0.8f, 1.0f } })
    {
        SCOPED_TRACE(juce::String(c.value) + " + " + juce::String(c.amount));
        auto knob = makeKnob("sub_level");
        setValue("sub_level", c.value);
        route(3, 5, "sub_level", c.amount);   // LFO 1: magenta
        knob->updateModulation(0.0f, 0);
        const juce::Image image = UiFixture::paintToImage(*knob);
        for (float f = 0.02f; f < 0.99f; f += 0.02f)
        {
            const juce::Colour pixel = atFraction(image, f, ringRadius);
            // For the span 0.3 to 0.6, probes between 0.32 and 0.58 must be magenta, and those
            // below 0.25 or above 0.65 must not be.
            if (f > c.from + 0.02f && f < c.to - 0.02f)
            {
                EXPECT_TRUE(isMagenta(pixel)) << "ring missing at " << f << ": " << pixel.toString();
            }
            if (f < c.from - 0.05f || f > c.to + 0.05f)
            {
                EXPECT_FALSE(isMagenta(pixel)) << "ring outside the span at " << f << ": " << pixel.toString();
            }
        }
    }

    // The live marker's white centre sits at base + live offset.
    auto knob = makeKnob("sub_level");
    setValue("sub_level", 0.3f);
    route(3, 5, "sub_level", 0.3f);
    knob->updateModulation(0.2f, 0);
    const juce::Image image = UiFixture::paintToImage(*knob);
    // The marker is expected at 0.3 + 0.2 = 0.5. Green tells it from the ring: white has a high
    // green value and magenta a low one, so 0.4, still inside the ring, must stay low.
    EXPECT_GT(atFraction(image, 0.5f, ringRadius).getGreen(), 200);
    EXPECT_LT(atFraction(image, 0.4f, ringRadius).getGreen(), 110);
}

TEST_F(KnobTest, UpdateModulationRepaintsOnlyWhenSomethingShownChanged)
{
    auto knob = makeKnob("sub_level");
    EXPECT_FALSE(knob->updateModulation(0.5f, 0)) << "no routes: the offset counts as 0";
    route(0, 5, "sub_level", 0.3f);
    EXPECT_TRUE(knob->updateModulation(0.1f, 0));
    EXPECT_TRUE(knob->getBadge().isVisible());
    // A change of 0.00005 is too small to see, so no repaint is due.
    EXPECT_FALSE(knob->updateModulation(0.10005f, 0));
    EXPECT_TRUE(knob->updateModulation(0.2f, 0));
    // Only the second argument, the selected source, changes. The route comes from source 5, so
    // the knob must now mark itself as a target; repeating the call changes nothing more.
    EXPECT_TRUE(knob->updateModulation(0.2f, 5));
    EXPECT_TRUE(knob->sourceHere);
    EXPECT_FALSE(knob->updateModulation(0.2f, 5));
    // Clearing the source alone ends the route, although destination and amount stay set. The tag
    // disappears, and the offset of 0.2 passed in counts as 0.
    route(0, 0, "sub_level", 0.3f);
    EXPECT_TRUE(knob->updateModulation(0.2f, 5));
    EXPECT_FALSE(knob->getBadge().isVisible());
    EXPECT_EQ(knob->liveOffset, 0.0f);
}

TEST_F(KnobTest, TagAndTooltipNameTheRoutes)
{
    auto knob = makeKnob("flt_cutoff", {});
    EXPECT_EQ(knob->getLabel(), "Cutoff");
    EXPECT_EQ(knob->getTooltip(), "Drag an LFO, envelope or macro here to modulate. Right-click for options.");

    route(2, 5, "flt_cutoff", 0.25f);
    knob->updateModulation(0.0f, 0);
    EXPECT_EQ(knob->getBadge().text(), "L1");
    EXPECT_EQ(knob->getBadge().getWidth(), 22);

    // Slot 7 comes after slot 2, and the tag and the tooltip list the routes in that order.
    route(7, 2, "flt_cutoff", -0.5f);
    knob->updateModulation(0.0f, 0);
    EXPECT_EQ(knob->getBadge().text(), "L1 E2");
    EXPECT_EQ(knob->getBadge().getWidth(), 32);
    EXPECT_EQ(knob->getTooltip(), "Modulated by: LFO 1 (+25%), Env 2 (-50%). Drag the tag to change the amount, "
                                  "right-click for more.");
    EXPECT_EQ(knob->getBadge().getTooltip(), knob->getTooltip());
    EXPECT_EQ(knob->getSlider().getTooltip(), knob->getTooltip()) << "the dial shows it too";

    // With three routes the tag shows the last one and the number of the others: source 7 is LFO
    // 3, plus two more.
    route(9, 7, "flt_cutoff", 0.1f);
    knob->updateModulation(0.0f, 0);
    EXPECT_EQ(knob->getBadge().text(), "L3+2");

    auto fixed = makeKnob("env1_attack", "Atk");
    EXPECT_EQ(fixed->getLabel(), "Atk");
    EXPECT_TRUE(fixed->getTooltip().isEmpty()) << "not modulatable";
}

TEST_F(KnobTest, MenuResultsResetTheValueAndClearSlots)
{
    auto knob = makeKnob("sub_level");
    setValue("sub_level", 0.2f);
    route(0, 5, "sub_level", 0.3f);
    route(3, 9, "sub_level", -0.2f);
    route(5, 0, "sub_level", 0.5f);   // no source: no route, but aimed here
    route(6, 6, "flt_cutoff", 0.4f);  // aimed elsewhere
    knob->updateModulation(0.0f, 0);
    // Slots 0 and 3 count as routes; slot 5 is aimed here but has no source.
    ASSERT_EQ(knob->getRoutes().size(), 2u);

    kitprobe::HostRecorder host(*processor);
    // 0 is what a popup menu returns when it is dismissed, so nothing may be written.
    knob->handleMenuResult(0);
    EXPECT_EQ(host.totalChanges(), 0);

    // Result 1 restores the parameter's default of 0.6.
    knob->handleMenuResult(1);
    EXPECT_NEAR(value("sub_level"), 0.6f, 1e-6f);

    // Results from 100 upwards remove a single route, with the slot number added to 100.
    knob->handleMenuResult(100 + 0);
    EXPECT_EQ(slotValue(0, "src"), 0.0f);
    EXPECT_EQ(slotValue(0, "dst"), 0.0f);
    EXPECT_EQ(slotValue(0, "amt"), 0.0f);
    EXPECT_EQ(slotValue(3, "src"), 9.0f) << "another slot stays";
    ASSERT_EQ(knob->getRoutes().size(), 1u) << "the routes are rebuilt after the action";

    // Result 2 clears every slot aimed at this knob, including slot 5 without a source. Left
    // alone, that slot would become a route again as soon as a source was chosen.
    knob->handleMenuResult(2);
    for (int slot : { 3, 5 })
        for (const char* part : { "src", "dst", "amt" })
            EXPECT_EQ(slotValue(slot, part), 0.0f) << slot << part;
    EXPECT_EQ(slotValue(6, "src"), 6.0f);
    EXPECT_NEAR(slotValue(6, "amt"), 0.4f, 1e-6f);
    EXPECT_TRUE(knob->getRoutes().empty());

    EXPECT_EQ(host.openGestures, 0) << "every write closes its gesture";
    // Just the reset touched the knob's own parameter; removing routes writes to the slots.
    EXPECT_EQ(host.begins[paramIndex("sub_level")], 1);
}

TEST_F(KnobTest, MenuAnswerForADeletedKnobDoesNothing)
{
    auto knob = makeKnob("sub_level");
    setValue("sub_level", 0.2f);
    // The safe pointer turns null when the knob is deleted, and the static deliverMenuResult has
    // to cope with that.
    juce::Component::SafePointer<ui::Knob> safe(knob.get());
    knob.reset();   // the page went away while the menu was open
    ui::Knob::deliverMenuResult(safe, 1);
    EXPECT_NEAR(value("sub_level"), 0.2f, 1e-6f);

    // The counterpart with a living knob shows that result 1 does reset the value, so the check
    // above cannot pass merely because the result has no effect.
    auto alive = makeKnob("sub_level");
    ui::Knob::deliverMenuResult(juce::Component::SafePointer<ui::Knob>(alive.get()), 1);
    EXPECT_NEAR(value("sub_level"), 0.6f, 1e-6f);
}

TEST_F(KnobTest, MenuOfAKnobThatIsNotShowingDoesNothing)
{
    auto knob = makeKnob("sub_level");
    kitprobe::HostRecorder host(*processor);
    knob->showMenu();
    EXPECT_EQ(host.totalChanges(), 0);
    EXPECT_EQ(knob->buildMenu().getNumItems(), 3) << "header, reset and the hint";
}

TEST_F(KnobTest, PopupClickAndDragNeverMoveTheValue)
{
    auto knob = makeKnob("sub_level");
    setValue("sub_level", 0.5f);
    juce::Slider& slider = knob->getSlider();
    // The drag goes 100 px up from the dial's centre and ends outside the knob, far enough to turn
    // it visibly if the events were accepted.
    const juce::Point<float> press(40.0f, 40.0f), far(40.0f, -60.0f);

    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    for (auto mods : { right, right.withFlags(juce::ModifierKeys::altModifier) })
    {
        slider.mouseDown(kitprobe::mouseEvent(slider, press, press, mods, false));
        slider.mouseDrag(kitprobe::mouseEvent(slider, far, press, mods, true));
        slider.mouseUp(kitprobe::mouseEvent(slider, far, press, mods, true));
        EXPECT_NEAR(value("sub_level"), 0.5f, 1e-6f);
    }

    // The same drag with the left button does turn the knob, so the events reached it; a
    // right button pressed during it neither stops it nor leaves its gesture open.
    kitprobe::HostRecorder host(*processor);
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const auto both = left.withFlags(juce::ModifierKeys::rightButtonModifier);
    slider.mouseDown(kitprobe::mouseEvent(slider, press, press, left, false));
    slider.mouseDrag(kitprobe::mouseEvent(slider, far, press, both, true));
    slider.mouseUp(kitprobe::mouseEvent(slider, far, press, both, true));
    EXPECT_GT(value("sub_level"), 0.5f);
    EXPECT_EQ(host.begins[paramIndex("sub_level")], 1);
    EXPECT_EQ(host.openGestures, 0);
}

TEST_F(KnobTest, TagDragWritesOnlyTheAmountInOneGesture)
{
    auto knob = makeKnob("sub_level");
    route(0, 3, "sub_level", 0.5f);
    route(4, 5, "sub_level", 0.2f);   // the last route is the one dragged
    knob->updateModulation(0.0f, 0);
    // Slot 4, the second route, belongs to mod5.
    const int amount = paramIndex("mod5_amt");

    kitprobe::HostRecorder host(*processor);
    ui::Knob::Badge& badge = knob->getBadge();
    ASSERT_TRUE(badge.beginAmountDrag());
    EXPECT_FALSE(badge.beginAmountDrag()) << "a second press inside the drag opens no second gesture";
    // The scale is 120 px for a change of 1, with up as positive: 0.2 + 60 / 120 = 0.7.
    badge.dragAmount(-60);   // 60 px up: +0.5
    EXPECT_NEAR(value("mod5_amt"), 0.7f, 1e-5f);
    EXPECT_EQ(knob->flashText, "LFO 1 +70%");
    // 0.2 + 1000 / 120 is far above the range and must clamp to 1; the opposite drag clamps to -1.
    badge.dragAmount(-1000);
    EXPECT_NEAR(value("mod5_amt"), 1.0f, 1e-6f);
    badge.dragAmount(1000);
    EXPECT_NEAR(value("mod5_amt"), -1.0f, 1e-6f);
    // Distances count from the press, not from the last clamped value: 0.2 - 120 / 120 = -0.8.
    // Counting on from -1 would leave the amount stuck at the limit.
    badge.dragAmount(120);   // 120 px down: -1 from the start
    EXPECT_NEAR(value("mod5_amt"), -0.8f, 1e-5f);
    badge.endAmountDrag();

    EXPECT_EQ(host.begins[amount], 1);
    EXPECT_EQ(host.ends[amount], 1);
    EXPECT_EQ(host.begins.size(), 1u) << "no other parameter takes part";
    EXPECT_EQ(host.changes.size(), 1u);
    // One change for each of the four dragAmount calls, all inside the single gesture.
    EXPECT_EQ(host.changes[amount], 4);
    EXPECT_NEAR(value("mod1_amt"), 0.5f, 1e-6f);
    EXPECT_TRUE(knob->flashText.isEmpty());
}

TEST_F(KnobTest, TagRemovedMidDragClosesTheGesture)
{
    auto knob = makeKnob("sub_level");
    route(0, 5, "sub_level", 0.2f);
    knob->updateModulation(0.0f, 0);
    kitprobe::HostRecorder host(*processor);
    ASSERT_TRUE(knob->getBadge().beginAmountDrag());
    route(0, 0, "sub_level", 0.2f);   // the host removes the route while the tag is held
    // The update finds the route gone and has to end the drag itself: endAmountDrag is not called
    // here, and an open gesture would leave the host waiting for its end.
    knob->updateModulation(0.0f, 0);
    EXPECT_EQ(host.openGestures, 0);
    EXPECT_FALSE(knob->getBadge().isDragging());
}
} // namespace
