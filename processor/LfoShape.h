#pragma once

#include "params/Limits.h"

#include <array>
#include <vector>

// The drawn LFO shapes: breakpoint lists and the 256-value tables the engine plays.
namespace tx
{
struct LfoPoint
{
    float x = 0.0f;      // position in the cycle, 0..1
    float y = 0.0f;      // value, -1..1
    float curve = 0.0f;  // bend of the segment ending here: 0 straight, > 0 slow start, < 0 fast start
};

// Shapes come from documents and the editor; a list is cut to this many points before use.
constexpr int kMaxLfoPoints = 256;

bool operator==(const LfoPoint& a, const LfoPoint& b);

// The triangle (0, -1, 0), (0.5, 1, 0), (1, -1, 0).
std::vector<LfoPoint> defaultLfoShape();

// The shape as stored: non-finite points dropped, at most kMaxLfoPoints, coordinates and
// curves held in their editor ranges, sorted by x, ends pinned to x 0 and 1; fewer than
// two usable points give the default triangle.
std::vector<LfoPoint> repairLfoShape(std::vector<LfoPoint> points);

// The 256 table values of a repaired shape (at least two points, sorted).
std::array<float, kLfoTableSize> renderLfoShape(const std::vector<LfoPoint>& points);

// True when the list is exactly the default triangle (a NaN anywhere counts as different).
bool isDefaultLfoShape(const std::vector<LfoPoint>& points);
} // namespace tx
