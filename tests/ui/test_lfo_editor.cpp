/*
 * Drives the LFO editor with synthetic mouse events and checks the processor's stored point list,
 * the engine's live table and the painted picture. Gestures are aimed in plot units through at(),
 * the editor turns them into point edits, and stored() reads the outcome back from the processor.
 * The playhead and repaint tests run the other way: the phase or shape changes on the processor,
 * advanceFrame() lets the editor pick it up, and the pixels are examined after that, so the order
 * of those calls matters.
 */
#include "MouseGestures.h"
#include "UiFixture.h"

#include "engine/Lfo.h"
#include "params/Limits.h"
#include "processor/LfoShape.h"
#include "ui/pages/LfoEditor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The size the modulation page gives the editor: plot 532 x 200 from (14, 20), middle row 120.
constexpr int kWidth = 560;
constexpr int kHeight = 240;
constexpr int kLfo = 2;

using Points = std::vector<tx::LfoPoint>;

// Turns a phase of 0 to 1 and a value of -1 to 1 into editor pixels. Pixel y grows downwards,
// hence the minus: at(0.25, 0) is (147, 120), and the values 1 and -1 land on y 20 and 220.
juce::Point<float> at(float x, float v) { return {14.0f + x * 532.0f, 120.0f - v * 100.0f}; }

// Keeps one editor on the LFO at index 2 with the custom shape chosen, because the mouse edits no
// built-in shape. Tests that need a built-in shape choose it themselves.
class LfoEditorTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        editor = std::make_unique<ui::LfoEditor>(*processor);
        editor->setSize(kWidth, kHeight);
        editor->setLfoIndex(kLfo);
        setShapeChoice(tx::kLfoCustom);
    }
    void TearDown() override
    {
        // The editor was built on a reference to the processor, so it goes before the base class
        // tears down.
        editor.reset();
        UiFixture::TearDown();
    }

    // Parameters of neighbouring LFOs lie kLfoStride apart. The shape choice is at offset 0 of its
    // LFO's block; the playhead test sets the rate at offset 1.
    void setShapeChoice(int shape) { setRaw(tx::kLfoBase + tx::kLfoStride * kLfo, float(shape)); }
    Points stored() const { return processor->getLfoShape(kLfo); }

    std::unique_ptr<ui::LfoEditor> editor;
};

void expectPoints(const Points& actual, const Points& expected)
{
    // A size mismatch returns from this helper before the loop can index past the shorter list. It
    // does not end the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j)
    {
        EXPECT_NEAR(actual[j].x, expected[j].x, 1e-5f) << "point " << j;
        EXPECT_NEAR(actual[j].y, expected[j].y, 1e-5f) << "point " << j;
        EXPECT_NEAR(actual[j].curve, expected[j].curve, 1e-5f) << "point " << j;
    }
}

// The stored list is a shape the engine can play as is.
void expectValid(const Points& points)
{
    // Also guards front() and back() below, which need a list that is not empty.
    ASSERT_GE(points.size(), 2u);
    ASSERT_LE(points.size(), size_t(tx::kMaxLfoPoints));
    EXPECT_EQ(points.front().x, 0.0f);
    EXPECT_EQ(points.back().x, 1.0f);
    for (size_t j = 0; j < points.size(); ++j)
    {
        EXPECT_TRUE(std::isfinite(points[j].x) && std::isfinite(points[j].y) && std::isfinite(points[j].curve));
        if (j > 0)
        {
            // Equal x is allowed: a point added at x 1 sits just before the last point, which has
            // x 1 too.
            EXPECT_LE(points[j - 1].x, points[j].x);
        }
    }
}

// One gesture and the list it must leave. Press and drag positions are editor pixels, already
// passed through at(), while start and expected are in plot units. An empty drag is a plain click.
struct EditCase
{
    const char* what;
    Points start;
    juce::Point<float> press;
    std::vector<juce::Point<float>> drag;
    juce::ModifierKeys mods;
    Points expected;
};
} // namespace

// Snapping, traced: a press at x 0.3 is 9.6 steps of 1/32 and becomes 10/32. A move to (0.4, 0.3)
// is 12.8 steps of 1/32 and 2.4 of 1/8, giving 13/32 = 0.40625 and 0.25. Adding leaves y free, but
// dragging snaps it, and Alt frees both axes.
TEST_F(LfoEditorTest, EditsChangeThePointListAsDrawn)
{
    const Points line{{0, -1, 0}, {1, 1, 0}};
    const Points three{{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    const Points four{{0, 0, 0}, {0.25f, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    // Neighbours closer than the 0.001 gap the moves keep.
    const Points tight{{0, 0, 0}, {0.2499f, -1, 0}, {0.25f, 0, 0}, {0.2501f, 1, 0}, {1, 0, 0}};
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    // The middle of segment 1 of `three`, where its bend circle sits.
    const juce::Point<float> bend = at(0.25f, 0.0f);
    // A moved inner point stops 0.001 short of its neighbours, so 0.9 becomes 0.499 beside a point
    // at 0.5. In `tight` that gap cannot be kept: the right limit, 0.2501 - 0.001, lies left of
    // the previous point, so the point rests on 0.2499, and the opposite move rests on 0.2501.
    // Order is kept either way. A bend changes the curve of the point that ends the segment, by 1
    // per 100 pixels: 50 pixels up gives 0.5, and 300 up is held at 1.
    const EditCase cases[] = {
        {"add, x rounded to 1/32, y free", line, at(0.3f, 0.37f), {}, left,
         {{0, -1, 0}, {10.0f / 32, 0.37f, 0}, {1, 1, 0}}},
        {"add with Alt, x free", line, at(0.3f, 0.37f), {}, withAlt(), {{0, -1, 0}, {0.3f, 0.37f, 0}, {1, 1, 0}}},
        {"add at x 1 goes inside the last point", three, at(0.995f, 0.6f), {}, left,
         {{0, 0, 0}, {0.5f, 0, 0}, {1, 0.6f, 0}, {1, 0, 0}}},
        {"add then drag the new point at once", line, at(0.3f, 0.37f), {at(0.6f, -0.5f)}, left,
         {{0, -1, 0}, {0.59375f, -0.5f, 0}, {1, 1, 0}}},
        {"move, snapped to 1/32 and 1/8", four, at(0.25f, 0), {at(0.4f, 0.3f)}, left,
         {{0, 0, 0}, {0.40625f, 0.25f, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
        {"move with Alt, free", four, at(0.25f, 0), {at(0.4f, 0.3f)}, withAlt(),
         {{0, 0, 0}, {0.4f, 0.3f, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
        {"move past the next point stops short of it", four, at(0.25f, 0), {at(0.9f, 1)}, left,
         {{0, 0, 0}, {0.499f, 1, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
        {"move past the previous point stops short of it", four, at(0.25f, 0), {at(0.0f, -1.5f)}, left,
         {{0, 0, 0}, {0.001f, -1, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
        {"move right between neighbours closer than the gap", tight, at(0.25f, 0), {at(0.9f, 0.5f)}, withAlt(),
         {{0, 0, 0}, {0.2499f, -1, 0}, {0.2499f, 0.5f, 0}, {0.2501f, 1, 0}, {1, 0, 0}}},
        {"move left between neighbours closer than the gap", tight, at(0.25f, 0), {at(0.0f, 0.5f)}, withAlt(),
         {{0, 0, 0}, {0.2499f, -1, 0}, {0.2501f, 0.5f, 0}, {0.2501f, 1, 0}, {1, 0, 0}}},
        {"the first point keeps x 0", three, at(0, 0), {at(0.3f, 0.5f)}, left,
         {{0, 0.5f, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
        {"the last point keeps x 1", three, at(1, 0), {at(0.7f, -0.5f)}, left,
         {{0, 0, 0}, {0.5f, 0, 0}, {1, -0.5f, 0}}},
        {"right-click deletes an inner point", three, at(0.5f, 0), {}, rightButton(), {{0, 0, 0}, {1, 0, 0}}},
        {"right-click on an end deletes nothing", three, at(1, 0), {}, rightButton(), three},
        {"right-click on nothing adds nothing", three, at(0.7f, 0.8f), {}, rightButton(), three},
        {"bend up to the limit", three, bend, {bend.translated(0, -60), bend.translated(0, -300)}, left,
         {{0, 0, 0}, {0.5f, 0, 1}, {1, 0, 0}}},
        {"bend by half the plot height", three, bend, {bend.translated(0, -50)}, left,
         {{0, 0, 0}, {0.5f, 0, 0.5f}, {1, 0, 0}}},
        {"bend down to the limit", three, bend, {bend.translated(0, 400)}, left,
         {{0, 0, 0}, {0.5f, 0, -1}, {1, 0, 0}}},
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The editor is shared by the whole table, so the list is set anew and nothing carries
        // over from the previous case.
        processor->setLfoShape(kLfo, c.start);
        MouseGesture{*editor, c.press, c.mods}.run(c.drag);
        expectPoints(stored(), c.expected);
        // The release must drop the picked point, or it would still be held when the next case
        // presses.
        EXPECT_EQ(editor->getPickedPoint(), -1);
        // The engine plays the list as a whole.
        const auto table = tx::renderLfoShape(stored());
        // The comparison is exact, so the table is rendered from the stored list; the expected one
        // may differ by up to 1e-5.
        const auto* live = processor->engine.lfoTables[kLfo].live();
        for (int i = 0; i < tx::kLfoTableSize; ++i)
            ASSERT_EQ(live[i].load(), table[size_t(i)]) << "table entry " << i;
    }
}

TEST_F(LfoEditorTest, AddingToAFullListDoesNothing)
{
    // Evenly spaced points from x 0 to exactly 1, alternating between 1 and -1, so that a bend
    // circle at value 0 lies between neighbours.
    Points full;
    for (int j = 0; j < tx::kMaxLfoPoints; ++j)
        full.push_back({float(j) / float(tx::kMaxLfoPoints - 1), j % 2 == 0 ? 1.0f : -1.0f, 0.0f});
    processor->setLfoShape(kLfo, full);
    const Points before = stored();
    ASSERT_EQ(before.size(), size_t(tx::kMaxLfoPoints));
    // Half way between the points (at +-1) and the bend circles (at 0).
    MouseGesture{*editor, at(0.5f, 0.5f), juce::ModifierKeys::leftButtonModifier}.run();
    expectPoints(stored(), before);
}

TEST_F(LfoEditorTest, EveryStepOfAnEditingSessionLeavesAPlayableList)
{
    // Starts with two pairs of points just 0.001 apart, so the moves meet crowded neighbours from
    // the first step.
    processor->setLfoShape(kLfo, {{0, -1, 0}, {0.249f, -1, 0}, {0.25f, 0.5f, 0}, {0.499f, 0.5f, 0}, {0.5f, 0, 0}, {1, 1, 0}});
    juce::Random random(7);
    const juce::ModifierKeys choices[] = {juce::ModifierKeys::leftButtonModifier, withAlt(), rightButton()};
    // Covers x from -30 to 590 and y from -30 to 270, which is 30 pixels beyond the 560 x 240
    // editor on each side.
    auto somewhere = [&] { return juce::Point<float>(random.nextFloat() * 620 - 30, random.nextFloat() * 300 - 30); };
    for (int step = 0; step < 400; ++step)
    {
        // Half the presses land on a stored point, so moves and deletes happen as often as adds.
        const Points now = stored();
        // Refers into the local copy `now`, so it stays valid while the press changes the stored
        // list.
        const tx::LfoPoint& p = now[size_t(random.nextInt(int(now.size())))];
        const juce::Point<float> press = random.nextBool() ? at(p.x, p.y) : somewhere();
        MouseGesture g{*editor, press, choices[random.nextInt(3)]};
        // The events are sent one by one, not through run(), so that the list can be checked
        // between them.
        editor->mouseDown(g.at(press, false));
        expectValid(stored());
        // Read after the press, since a press that adds a point also picks it. A value of -1 skips
        // the check after the drags.
        const int picked = editor->getPickedPoint();
        juce::Point<float> last = press;
        for (int k = 0; k < 3; ++k)
        {
            last = somewhere();
            editor->mouseDrag(g.at(last, true));
            expectValid(stored());
        }
        // A dragged point is still the one at its index: the list was never re-sorted under it.
        if (picked >= 0 && !g.mods.isAltDown() && !g.mods.isRightButtonDown())
        {
            // The inverse of at() for y, clamped and snapped to 1/8: a last y of 83 is 0.37, or
            // 2.96 steps, so 0.375 is expected. Alt would leave y unsnapped, and the right button
            // does not move points.
            EXPECT_NEAR(stored()[size_t(picked)].y,
                        std::round(juce::jlimit(-1.0f, 1.0f, (120.0f - last.y) / 100.0f) * 8.0f) / 8.0f, 1e-5f);
        }
        editor->mouseUp(g.at(last, true));
        // Failures inside expectValid do not end this test, so it stops here at the first broken
        // step and does not repeat them for the rest of the 400.
        if (HasFailure())
            return;
    }
}

TEST_F(LfoEditorTest, ABuiltInShapeIsNeverEditedByTheMouse)
{
    setShapeChoice(tx::kLfoSine);
    // The point list exists beside the shape choice, so it can be read and compared while the sine
    // is selected.
    const Points before = stored();
    MouseGesture{*editor, at(0.3f, 0.4f)}.run({at(0.6f, -0.4f)});
    MouseGesture{*editor, at(0.5f, 1.0f), rightButton()}.run();
    expectPoints(stored(), before);
}

namespace
{
// The white playhead dot: the centroid of the near-white pixels inside the plot.
juce::Point<float> whiteCentroid(const juce::Image& image)
{
    float sx = 0, sy = 0;
    int n = 0;
    for (int y = 20; y < 220; ++y)
        for (int x = 14; x < 546; ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235)
            {
                // Half a pixel is added because at() gives continuous positions, while x and y
                // here name a pixel's top left corner.
                sx += float(x) + 0.5f;
                sy += float(y) + 0.5f;
                ++n;
            }
        }
    // With no white pixel, a point far outside the plot makes the distance check fail and avoids a
    // division by zero.
    return n > 0 ? juce::Point<float>(sx / float(n), sy / float(n)) : juce::Point<float>(-100, -100);
}
} // namespace

TEST_F(LfoEditorTest, PlayheadSitsOnTheWaveWhereTheEngineIs)
{
    setShapeChoice(tx::kLfoTriangle);
    // LFO 3 at 1.3 Hz: a quarter second of audio moves its phase to about 0.33.
    setRaw(tx::kLfoBase + tx::kLfoStride * kLfo + 1, 1.3f);
    for (int b = 0; b < 24; ++b)
        render();
    const float phase = processor->lfoPhases[kLfo].load();
    // Makes sure the audio really moved the phase; a playhead stuck at the start would prove
    // little.
    ASSERT_GT(phase, 0.05f);
    // Must precede the painting, so that the picture shows the phase just read.
    editor->advanceFrame();
    const juce::Point<float> dot = whiteCentroid(paintToImage(*editor));
    const float value = tx::lfoWaveform(tx::kLfoTriangle, phase, 0.0f, nullptr);
    EXPECT_LT(dot.getDistanceFrom(at(phase, value)), 1.5f) << dot.toString() << " phase " << phase;
}

TEST_F(LfoEditorTest, CustomWaveIsTheTableTheEnginePlays)
{
    processor->setLfoShape(kLfo, {{0, -1, 0}, {0.4f, 0.8f, 0.7f}, {0.7f, -0.2f, -0.5f}, {1, 0.5f, 0}});
    const auto* live = processor->engine.lfoTables[kLfo].live();
    for (float x : {0.1f, 0.33f, 0.55f, 0.81f, 0.97f})
    {
        // Truncates to a table entry: 0.33 * 256 = 84.48 gives entry 84. The comparison is exact,
        // so shapeValue must return that entry without interpolating.
        const int entry = int(256.0f * x);
        EXPECT_EQ(editor->shapeValue(tx::kLfoCustom, x), live[entry].load()) << x;
    }
    // And the picture follows it: the stroke's core crosses each column near that value.
    const juce::Image image = paintToImage(*editor);
    for (float x : {0.2f, 0.6f, 0.85f})
    {
        const juce::Point<float> expected = at(x, live[int(256.0f * x)].load());
        const int column = int(expected.x);
        // Stays huge if no pixel in the column is bright enough, so a missing stroke fails the
        // check below.
        float nearest = 1e9f;
        for (int y = 20; y < 221; ++y)
        {
            const juce::Colour c = image.getPixelAt(column, y);
            if (c.getPerceivedBrightness() > 0.75f * juce::Colour(0xffff2bd6).getPerceivedBrightness())
                nearest = std::min(nearest, std::abs(float(y) + 0.5f - expected.y));
        }
        EXPECT_LT(nearest, 2.0f) << x;
    }
}


namespace
{
// Paints only the area into an image that already holds the previous frame, with the
// context left at a transparent colour as a parent's painting may leave it.
void paintArea(juce::Component& c, juce::Image& image, juce::Rectangle<int> area)
{
    // The clip keeps pixels outside the area as the last frame left them. Passing true to fillRect
    // replaces pixels where blending would leave them alone, so the transparent colour really
    // clears the area before the component paints.
    juce::Graphics g(image);
    g.reduceClipRegion(area);
    g.setColour(juce::Colours::transparentBlack);
    g.getInternalContext().fillRect(area, true);
    c.paintEntireComponent(g, false);
}

int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            most = std::max({most, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                             std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        }
    return most;
}
} // namespace

TEST_F(LfoEditorTest, ATickRepaintsOnlyWhatMovedAndLeavesTheWholePicture)
{
    processor->setLfoShape(kLfo, {{0, -1, 0}, {0.4f, 0.8f, 0.7f}, {1, -1, 0}});
    // The phase is written directly and no audio is rendered, so the playhead moves just where the
    // steps put it.
    processor->lfoPhases[kLfo].store(0.3f);
    // Takes in the starting shape and phase first, so the areas returned in the loop cover later
    // changes alone.
    editor->advanceFrame();
    juce::Image shown = paintToImage(*editor);
    struct Step
    {
        const char* what;
        float phase;
        bool reshape;
        bool whole;
    };
    for (const Step& step : {Step{"a small step", 0.33f, false, false}, Step{"a wrap to the start", 0.02f, false, false},
                             Step{"a new shape", 0.05f, true, true}})
    {
        SCOPED_TRACE(step.what);
        processor->lfoPhases[kLfo].store(step.phase);
        if (step.reshape)
            processor->setLfoShape(kLfo, {{0, 1, 0}, {0.6f, -0.5f, 0}, {1, 1, 0}});
        const juce::Rectangle<int> area = editor->advanceFrame();
        EXPECT_EQ(area == editor->getLocalBounds(), step.whole);
        // `shown` is carried from step to step, so a playhead left behind outside a returned area
        // shows up as a difference from the full repaint.
        paintArea(*editor, shown, area);
        EXPECT_LE(largestDifference(shown, paintToImage(*editor)), 2);
    }
}
