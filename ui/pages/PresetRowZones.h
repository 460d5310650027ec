#pragma once

#include <algorithm>
#include <cmath>

namespace ui
{
// What a click on a preset row hits, by its horizontal position. The zones are measured
// from the list box's width, while the marks are drawn from the row's (a little
// narrower, the scroll bar aside), so they line up closely but not exactly.
enum class PresetRowZone
{
    favourite,
    star,
    audition,
    body
};

struct PresetRowHit
{
    PresetRowZone zone = PresetRowZone::body;
    int star = 0;   // 1..5 in the star zone
};

inline PresetRowHit presetRowZoneAt(float x, int listWidth)
{
    const float c = float(listWidth - 10);
    const float d = 0.6f * c;
    if (x < 30.0f)
        return {PresetRowZone::favourite, 0};
    if (x >= d && x < d + 80.0f)
        return {PresetRowZone::star, std::clamp(1 + int(std::floor((x - d) / 16.0f)), 1, 5)};
    if (x >= c - 120.0f && x < c - 90.0f)
        return {PresetRowZone::audition, 0};
    return {PresetRowZone::body, 0};
}
} // namespace ui
