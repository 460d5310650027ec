#include "HostLog.h"
#include "MouseGestures.h"
#include "UiFixture.h"

#include "engine/Envelope.h"
#include "params/Limits.h"
#include "ui/pages/EnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The size the modulation page gives each envelope display.
constexpr int kWidth = 266;
constexpr int kHeight = 104;

constexpr int kAttack = tx::kEnvBase + 5;   // envelope 2
constexpr int kDecay = kAttack + 1;
constexpr int kSustain = kAttack + 2;
constexpr int kRelease = kAttack + 3;
constexpr int kCurve = kAttack + 4;

class EnvelopeDisplayTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        display = std::make_unique<ui::EnvelopeDisplay>(*processor, 1);
        display->setSize(kWidth, kHeight);
    }
    void TearDown() override
    {
        display.reset();
        UiFixture::TearDown();
    }

    void setEnvelope(float a, float d, float s, float r, float curve)
    {
        setRaw(kAttack, a);
        setRaw(kDecay, d);
        setRaw(kSustain, s);
        setRaw(kRelease, r);
        setRaw(kCurve, curve);
    }

    std::unique_ptr<ui::EnvelopeDisplay> display;
};

struct HandleCase
{
    const char* what;
    float a, d, s, r;
    int corner;            // handle pressed (its corner in the picture)
    float dx, dy;          // drag target relative to the handle's origin, in units / px
    int expectedHandle;
    float attack, decay, sustain, release;   // after the drag (-1: unchanged from the start)
};

// The drag target: dx units right of the handle's origin (P0, P1 or P3), dy px from the top.
juce::Point<float> target(const ui::EnvelopeGeometry& g, int handle, float dx, float dy)
{
    const float origin = handle == 1 ? g.corner[0].x : handle == 2 ? g.corner[1].x : g.corner[3].x;
    return {origin + dx * g.unit, dy};
}
} // namespace

TEST_F(EnvelopeDisplayTest, HandlesMapThePointerToTheirParametersInOneGesture)
{
    const float bottom = float(kHeight) - 10.0f;
    const HandleCase cases[] = {
        {"attack at its start", 1, 1, 0.5f, 1, 1, 0.0f, 50, 1, 0.0f, -1, -1, -1},
        {"attack at its middle", 1, 1, 0.5f, 1, 1, 0.5f, 50, 1, 2.5f, -1, -1, -1},
        {"attack at its end", 1, 1, 0.5f, 1, 1, 1.0f, 50, 1, 10.0f, -1, -1, -1},
        {"attack dragged out right", 1, 1, 0.5f, 1, 1, 3.0f, 50, 1, 10.0f, -1, -1, -1},
        {"attack dragged out left", 1, 1, 0.5f, 1, 1, -2.0f, 50, 1, 0.0f, -1, -1, -1},
        {"decay at its start keeps 1 ms", 1, 1, 0.5f, 1, 2, 0.0f, 10, 2, -1, 0.001f, 1.0f, -1},
        {"decay at its middle, sustain half way", 1, 1, 0.5f, 1, 2, 0.5f, 10 + (bottom - 10) / 2, 2, -1, 2.5f, 0.5f, -1},
        {"decay at its end, sustain at the bottom", 1, 1, 0.5f, 1, 2, 1.0f, bottom, 2, -1, 10.0f, 0.0f, -1},
        {"sustain above the display", 1, 1, 0.5f, 1, 2, 0.5f, -80, 2, -1, 2.5f, 1.0f, -1},
        {"sustain below the display", 1, 1, 0.5f, 1, 2, 0.5f, 300, 2, -1, 2.5f, 0.0f, -1},
        {"release at its start keeps 1 ms", 1, 1, 0.5f, 1, 4, 0.0f, 50, 4, -1, -1, -1, 0.001f},
        {"release at its middle", 1, 1, 0.5f, 1, 4, 0.5f, 50, 4, -1, -1, -1, 3.75f},
        {"release dragged out right", 1, 1, 0.5f, 1, 4, 5.0f, 50, 4, -1, -1, -1, 15.0f},
        // Attack 0 and the shortest decay put both handles on the left edge: decay wins.
        {"stacked handles pick decay", 0, 0.001f, 1.0f, 1, 1, 0.5f, 10, 2, 0.0f, 2.5f, 1.0f, -1},
    };
    for (const HandleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        setEnvelope(c.a, c.d, c.s, c.r, 0.3f);
        const ui::EnvelopeGeometry g = display->geometry();
        const juce::Point<float> handle = g.corner[size_t(c.corner)];
        processor->parameters.copyState();
        processor->undoManager.beginNewTransaction();
        HostLog host(*processor);

        MouseGesture press{*display, handle + juce::Point<float>(3.0f, -2.0f)};
        display->mouseDown(press.at(press.down, false));
        EXPECT_EQ(display->getHeldHandle(), c.expectedHandle);
        // Two steps through the middle of the display, then the target.
        display->mouseDrag(press.at({float(kWidth) / 2, float(kHeight) / 2}, true));
        display->mouseDrag(press.at({float(kWidth) / 3, float(kHeight) / 3}, true));
        const juce::Point<float> end = target(display->geometry(), c.expectedHandle, c.dx, c.dy);
        display->mouseDrag(press.at(end, true));
        display->mouseUp(press.at(end, true));
        EXPECT_EQ(display->getHeldHandle(), ui::EnvelopeDisplay::kNoHandle);

        auto expectValue = [&](int index, float expected, float start)
        {
            EXPECT_NEAR(raw(index), expected < 0.0f ? start : expected, 1e-4f) << "parameter " << index;
        };
        expectValue(kAttack, c.attack, c.a);
        expectValue(kDecay, c.decay, c.d);
        expectValue(kSustain, c.sustain, c.s);
        expectValue(kRelease, c.release, c.r);

        // Each moved parameter had exactly one gesture around all its changes.
        std::vector<int> moved;
        if (c.expectedHandle == 1)
            moved = {kAttack};
        else if (c.expectedHandle == 2)
            moved = {kDecay, kSustain};
        else
            moved = {kRelease};
        EXPECT_EQ(host.begins, moved);
        EXPECT_EQ(host.ends, moved);
        for (int index : host.changes)
            EXPECT_NE(std::find(moved.begin(), moved.end(), index), moved.end()) << "changed " << index;

        // One undo takes the whole drag back.
        processor->parameters.copyState();
        ASSERT_TRUE(processor->undoManager.undo());
        EXPECT_NEAR(raw(kAttack), c.a, 1e-4f);
        EXPECT_NEAR(raw(kDecay), c.d, 1e-4f);
        EXPECT_NEAR(raw(kSustain), c.s, 1e-4f);
        EXPECT_NEAR(raw(kRelease), c.r, 1e-4f);
    }
}

TEST_F(EnvelopeDisplayTest, APressAwayFromTheHandlesChangesNothing)
{
    setEnvelope(1, 1, 0.5f, 1, 0.3f);
    HostLog host(*processor);
    // Bottom right corner: no handle within reach; the drag is a modulation drag (no overlay here).
    MouseGesture{*display, {float(kWidth) - 4, float(kHeight) - 4}}.run({{100, 20}, {200, 60}});
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(host.begins.empty());
}

TEST_F(EnvelopeDisplayTest, ATinyDisplayWritesOnlyFiniteValues)
{
    display->setSize(12, 12);   // no plot: unit 0, bottom at the top inset
    setEnvelope(0, 0.001f, 0.5f, 0.001f, 0.3f);
    MouseGesture{*display, {10, 10}}.run({{30, -5}, {-20, 40}});
    for (int index : {kAttack, kDecay, kSustain, kRelease})
        EXPECT_TRUE(std::isfinite(raw(index)));
    EXPECT_NEAR(raw(kSustain), 0.5f, 1e-6f);
}

TEST_F(EnvelopeDisplayTest, ClosingMidDragEndsTheGestures)
{
    setEnvelope(1, 1, 0.5f, 1, 0.3f);
    HostLog host(*processor);
    const auto handle = display->geometry().corner[2];
    MouseGesture press{*display, handle};
    display->mouseDown(press.at(handle, false));
    display->mouseDrag(press.at(handle + juce::Point<float>(10, 10), true));
    display.reset();
    EXPECT_EQ(host.begins, (std::vector<int>{kDecay, kSustain}));
    EXPECT_EQ(host.ends, host.begins);
}

namespace
{
// Distance from a point to the nearest pixel of the drawn curve: pixels at least 70 % as
// bright as the curve's own colour (the fill below it stays far dimmer).
float distanceToCurve(const juce::Image& image, juce::Colour colour, juce::Point<float> point)
{
    const float threshold = 0.7f * colour.getPerceivedBrightness();
    float best = 1e9f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getPerceivedBrightness() >= threshold)
                best = std::min(best, point.getDistanceFrom({float(x) + 0.5f, float(y) + 0.5f}));
    return best;
}

// The engine's envelope through a note held for `hold` seconds: its levels per sample.
std::vector<float> renderEnvelope(float a, float d, float s, float r, float curve, float rate, float hold)
{
    tx::Envelope e;
    e.attack = a;
    e.decay = d;
    e.sustain = s;
    e.release = r;
    e.curve = curve;
    e.sampleRate = rate;
    e.stage = tx::kEnvAttack;
    const tx::EnvelopeRates rates = tx::envelopeRates(e);
    std::vector<float> levels;
    const int held = int(hold * rate);
    const int total = held + int((r + 0.1f) * rate);
    for (int n = 0; n < total; ++n)
    {
        if (n == held)
            tx::releaseEnvelope(e);
        tx::advanceEnvelope(e, rates);
        levels.push_back(e.level);
    }
    return levels;
}
} // namespace

TEST_F(EnvelopeDisplayTest, DrawnCurveFollowsTheEngineEnvelope)
{
    struct Shape
    {
        float a, d, s, r, curve;
    };
    const float rate = 2000.0f;
    for (const Shape& sh : {Shape{2.5f, 2.5f, 0.4f, 3.75f, 0.6f}, Shape{6.0f, 1.0f, 0.7f, 8.0f, 0.0f},
                            Shape{1.0f, 4.0f, 0.2f, 2.0f, 1.0f}})
    {
        SCOPED_TRACE(juce::String(sh.a) + " " + juce::String(sh.d) + " " + juce::String(sh.curve));
        setEnvelope(sh.a, sh.d, sh.s, sh.r, sh.curve);
        const juce::Image image = paintToImage(*display);
        const ui::EnvelopeGeometry g = display->geometry();
        const float hold = sh.a + sh.d + 0.5f;
        const std::vector<float> levels = renderEnvelope(sh.a, sh.d, sh.s, sh.r, sh.curve, rate, hold);

        // Each segment at fractions of its length: the engine's level at that moment, placed
        // where the picture puts that moment, lies on the drawn curve.
        struct Segment
        {
            int from;
            float start;
            float length;
        };
        const Segment segments[] = {{0, 0.0f, sh.a}, {1, sh.a, sh.d}, {3, hold, sh.r}};
        for (const Segment& seg : segments)
        {
            const juce::Point<float> p = g.corner[size_t(seg.from)];
            const juce::Point<float> q = g.corner[size_t(seg.from + 1)];
            for (int k = 1; k < 10; ++k)
            {
                const float t = float(k) / 10.0f;
                const float level = levels[size_t(std::lround((seg.start + seg.length * t) * rate)) - 1];
                const juce::Point<float> expected(p.x + (q.x - p.x) * t, g.bottom + (10.0f - g.bottom) * level);
                EXPECT_LT(distanceToCurve(image, display->curveColour(), expected), 2.0f)
                    << "segment " << seg.from << " at " << t << ": " << expected.toString();
            }
        }
        // The sustain plateau sits at the engine's held level.
        const float held = levels[size_t(hold * rate) - 2];
        const juce::Point<float> plateau((g.corner[2].x + g.corner[3].x) / 2, g.bottom + (10.0f - g.bottom) * held);
        EXPECT_LT(distanceToCurve(image, display->curveColour(), plateau), 1.5f);
    }
}

