#include "UiFixture.h"

#include "ui/Knob.h"
#include "ui/NeonLookAndFeel.h"

#include <cstdlib>
#include <functional>

namespace
{
// The dial is kept as an image between repaints: a knob painted once, changed, then
// painted again must look like a fresh knob painted in the changed state.
class KnobDialImage : public UiFixture
{
protected:
    std::unique_ptr<ui::Knob> makeKnob()
    {
        auto knob = std::make_unique<ui::Knob>(processor->parameters, paramIndex("flt_cutoff"));
        knob->setLookAndFeel(&lookAndFeel);
        knob->setBounds(0, 0, 80, 96);
        return knob;
    }

    // The largest per-channel difference between two images of the same size.
    static int largestDifference(const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                largest = std::max({ largest, std::abs(p.getRed() - q.getRed()),
                                     std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue()),
                                     std::abs(p.getAlpha() - q.getAlpha()) });
            }
        return largest;
    }

    ui::NeonLookAndFeel lookAndFeel;
};

TEST_F(KnobDialImage, RepaintAfterAChangeMatchesAFreshKnob)
{
    struct Case
    {
        const char* name;
        float scale;
        std::function<void(ui::Knob&)> change;
    };
    const Case cases[] = {
        { "value", 1.0f, [](ui::Knob& k) { k.getSlider().setValue(k.getSlider().getMaximum()); } },
        { "hover", 1.0f, [](ui::Knob& k) { k.setHot(true); } },
        { "size", 1.0f, [](ui::Knob& k) { k.setBounds(0, 0, 64, 80); } },
        { "scale", 2.0f, [](ui::Knob&) {} },
    };
    for (const Case& c : cases)
    {
        auto reused = makeKnob();
        reused->getSlider().setValue(reused->getSlider().getMinimum());
        paintToImage(*reused);   // leaves the dial of the first state behind
        c.change(*reused);
        const juce::Image again = paintToImage(*reused, c.scale);

        auto fresh = makeKnob();
        fresh->getSlider().setValue(fresh->getSlider().getMinimum());
        c.change(*fresh);
        const juce::Image expected = paintToImage(*fresh, c.scale);

        ASSERT_EQ(again.getBounds(), expected.getBounds()) << c.name;
        EXPECT_EQ(largestDifference(again, expected), 0) << c.name;
        fresh->setLookAndFeel(nullptr);
        reused->setLookAndFeel(nullptr);
    }
}
} // namespace
