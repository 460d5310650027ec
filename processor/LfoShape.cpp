/*
 * Cleans breakpoint lists and turns them into the tables the LFOs play. A list is repaired first
 * and rendered second, because the renderer relies on sorted points and a usable pair of ends.
 */
#include "processor/LfoShape.h"

#include <algorithm>
#include <cmath>

namespace tx
{
bool operator==(const LfoPoint& a, const LfoPoint& b)
{
    return a.x == b.x && a.y == b.y && a.curve == b.curve;
}

std::vector<LfoPoint> defaultLfoShape()
{
    return {{0.0f, -1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
}

std::vector<LfoPoint> repairLfoShape(std::vector<LfoPoint> points)
{
    // A non-finite coordinate would poison the render; a huge curve would overflow the
    // exponent; an unbounded list would make every render slow.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [](const LfoPoint& p)
                                {
                                    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.curve);
                                }),
                 points.end());
    // The cut comes before the sort, so the first points in list order survive, not those with the
    // lowest x.
    if (points.size() > size_t(kMaxLfoPoints))
        points.resize(size_t(kMaxLfoPoints));
    for (LfoPoint& p : points)
    {
        p.x = std::clamp(p.x, 0.0f, 1.0f);
        p.y = std::clamp(p.y, -1.0f, 1.0f);
        p.curve = std::clamp(p.curve, -1.0f, 1.0f);
    }
    // Stable, so points sharing an x keep their order and a vertical step keeps its direction.
    std::stable_sort(points.begin(), points.end(), [](const LfoPoint& a, const LfoPoint& b) { return a.x < b.x; });
    if (points.size() < 2)
        return defaultLfoShape();
    points.front().x = 0.0f;
    points.back().x = 1.0f;
    return points;
}

std::array<float, kLfoTableSize> renderLfoShape(const std::vector<LfoPoint>& points)
{
    std::array<float, kLfoTableSize> values{};
    const int n = int(points.size());
    if (n < 2)
        return values;
    int g = 0;
    for (int s = 0; s < kLfoTableSize; ++s)
    {
        // Runs from 0 to 255/256 and never reaches 1, the point where the cycle starts again.
        const float t = float(s) / float(kLfoTableSize);
        // t only grows, so the segment search resumes where the last one stopped.
        while (g < n - 2 && !(t < points[size_t(g + 1)].x))
            ++g;
        const LfoPoint& a = points[size_t(g)];
        const LfoPoint& b = points[size_t(g + 1)];
        // The floor on the width avoids a division by zero when two points share an x.
        const float u = std::clamp((t - a.x) / std::max(b.x - a.x, 0.00001f), 0.0f, 1.0f);
        const float c = b.curve;
        // The exponent runs from 1 at curve 0 to 5 at either extreme. Halfway through a segment,
        // curve 0.5 gives 0.5 cubed, 0.125 of the rise; curve -0.5 mirrors it and gives 0.875.
        const float e = c >= 0.0f ? std::pow(u, 4.0f * c + 1.0f) : 1.0f - std::pow(1.0f - u, 1.0f - 4.0f * c);
        values[size_t(s)] = a.y + (b.y - a.y) * e;
    }
    return values;
}

bool isDefaultLfoShape(const std::vector<LfoPoint>& points)
{
    const std::vector<LfoPoint> triangle = defaultLfoShape();
    // The sizes are compared first, since std::equal reads as many triangle points as the list
    // has.
    return points.size() == triangle.size() && std::equal(points.begin(), points.end(), triangle.begin());
}
} // namespace tx
