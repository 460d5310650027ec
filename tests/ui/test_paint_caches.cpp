#include "UiFixture.h"

#include "ui/Header.h"
#include "ui/pages/Visualizer.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Largest per-channel difference of two images of one size.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        }
    return largest;
}

class PaintCaches : public UiFixture
{
};

// The landscape and the logo are kept as images per size and pixel scale: after a resize or a
// move to a display of another scale the view must look like one freshly made there.
TEST_F(PaintCaches, VisualizerAfterResizeOrScaleChangeLooksFresh)
{
    ui::Visualizer used(*processor);
    used.setSize(600, 80);
    used.analyse();
    paintToImage(used, 1.0f);
    paintToImage(used, 2.0f);
    used.setSize(1168, 96);

    ui::Visualizer fresh(*processor);
    fresh.setSize(1168, 96);
    fresh.analyse();
    for (const float scale : {2.0f, 1.0f, 1.5f, 2.0f})
        EXPECT_EQ(largestDifference(paintToImage(used, scale), paintToImage(fresh, scale)), 0) << "scale " << scale;

    used.setSize(900, 120);
    ui::Visualizer taller(*processor);
    taller.setSize(900, 120);
    taller.analyse();
    EXPECT_EQ(largestDifference(paintToImage(used, 2.0f), paintToImage(taller, 2.0f)), 0);
}

TEST_F(PaintCaches, HeaderAfterScaleChangeLooksFresh)
{
    ui::Header used(*processor);
    used.setSize(1200, 64);
    paintToImage(used, 1.0f);
    for (const float scale : {2.0f, 1.5f, 1.0f, 2.0f})
    {
        ui::Header fresh(*processor);
        fresh.setSize(1200, 64);
        EXPECT_EQ(largestDifference(paintToImage(used, scale), paintToImage(fresh, scale)), 0) << "scale " << scale;
    }
}
} // namespace
