/*
 * Edits a breakpoint list in place, one operation per call, and checks the arguments before
 * touching the list, so a return of false or -1 means that nothing changed. The list must already
 * be sorted by x: inserting searches by that order, and moving holds an inner point between its
 * neighbours to keep it.
 */
#include "ui/pages/LfoPointEdit.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
constexpr float kNeighbourGap = 0.001f;

bool finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }
} // namespace

int addLfoPoint(std::vector<tx::LfoPoint>& points, float x, float y)
{
    const int n = int(points.size());
    if (n < 2 || n >= tx::kMaxLfoPoints || !finite(x, y))
        return -1;
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    // After every point at or left of x, but never before the first nor after the last.
    const auto after = std::upper_bound(points.begin(), points.end(), x,
                                        [](float value, const tx::LfoPoint& p) { return value < p.x; });
    // With points at x 0, 0.5 and 1, adding x 1 finds index 3, which is clamped to 2, just before
    // the last point.
    const int index = std::clamp(int(after - points.begin()), 1, n - 1);
    points.insert(points.begin() + index, tx::LfoPoint{x, y, 0.0f});
    return index;
}

bool moveLfoPoint(std::vector<tx::LfoPoint>& points, int index, float x, float y)
{
    const int n = int(points.size());
    if (index < 0 || index >= n || !finite(x, y))
        return false;
    tx::LfoPoint& p = points[size_t(index)];
    if (index > 0 && index < n - 1)
    {
        const float before = points[size_t(index - 1)].x;
        const float next = points[size_t(index + 1)].x;
        // With neighbours at 0.5 and 0.5004, an x of 0.5002 becomes 0.501 here, and the clamp
        // below brings it back to 0.5004.
        float q = x < before + kNeighbourGap ? before + kNeighbourGap : std::min(x, next - kNeighbourGap);
        // Neighbours closer than two gaps: stay between them rather than cross one.
        p.x = std::clamp(q, before, next);
    }
    p.y = std::clamp(y, -1.0f, 1.0f);
    return true;
}

bool deleteLfoPoint(std::vector<tx::LfoPoint>& points, int index)
{
    if (index <= 0 || index >= int(points.size()) - 1)
        return false;
    points.erase(points.begin() + index);
    return true;
}

bool bendLfoSegment(std::vector<tx::LfoPoint>& points, int segment, float delta)
{
    if (segment < 1 || segment >= int(points.size()) || !std::isfinite(delta))
        return false;
    float& curve = points[size_t(segment)].curve;
    curve = std::clamp(curve + delta, -1.0f, 1.0f);
    return true;
}

float lfoSegmentMidValue(const tx::LfoPoint& a, const tx::LfoPoint& b)
{
    const float c = b.curve;
    // Curve 0 gives 0.5, the straight midpoint; 0.5 gives 0.125 and -0.5 gives 0.875, so opposite
    // curves mirror each other.
    const float m = c >= 0.0f ? std::pow(0.5f, 4.0f * c + 1.0f) : 1.0f - std::pow(0.5f, 1.0f - 4.0f * c);
    return a.y + (b.y - a.y) * m;
}
} // namespace ui
