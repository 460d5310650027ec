/*
 * Builds whole breakpoint lists, either from fixed tables picked by exact name or from random
 * draws. Each point holds x, value and curve, and the curve shapes the segment that ends at that
 * point.
 */
#include "ui/pages/LfoShapePresets.h"

namespace ui
{
const juce::StringArray& lfoShapePresetNames()
{
    static const juce::StringArray names{"Ramp", "Decay", "Tri", "Pump", "Steps"};
    return names;
}

std::vector<tx::LfoPoint> lfoShapePreset(const juce::String& name)
{
    if (name == "Ramp")
        return {{0.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    if (name == "Decay")
        return {{0.0f, 1.0f, 0.0f}, {1.0f, -1.0f, -0.6f}};
    if (name == "Tri")
        return {{0.0f, -1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
    if (name == "Pump")
        return {{0.0f, -1.0f, 0.0f}, {0.15f, 1.0f, 0.4f}, {1.0f, 1.0f, 0.0f}};
    // Pairs of equal values hold a level, and a segment 0.001 wide joins each pair to the next:
    // from x 0.249 to 0.25 the value goes from -1 to 0.5.
    if (name == "Steps")
        return {{0.0f, -1.0f, 0.0f}, {0.249f, -1.0f, 0.0f}, {0.25f, 0.5f, 0.0f}, {0.499f, 0.5f, 0.0f},
                {0.5f, 0.0f, 0.0f},  {0.749f, 0.0f, 0.0f},  {0.75f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    return {};
}

std::vector<tx::LfoPoint> randomLfoShape(juce::Random& random)
{
    // nextInt(6) gives 0 to 5, so a list has 5 to 10 points.
    const int segments = random.nextInt(6) + 4;
    std::vector<tx::LfoPoint> points;
    points.reserve(size_t(segments + 1));
    for (int i = 0; i <= segments; ++i)
    {
        // The value is drawn before the curve, point by point.
        const float y = random.nextFloat() * 2.0f - 1.0f;
        const float curve = random.nextFloat() * 1.2f - 0.6f;
        points.push_back({float(i) / float(segments), y, curve});
    }
    return points;
}
} // namespace ui
