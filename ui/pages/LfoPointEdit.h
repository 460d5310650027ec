#pragma once

#include "processor/LfoShape.h"

#include <vector>

// Edits of a drawn LFO shape's breakpoint list. Each keeps the list a shape the processor
// stores unchanged: at most tx::kMaxLfoPoints points, sorted by x, the first at x 0 and the
// last at x 1, every value finite and in range. Edits that would break that do nothing.
namespace ui
{
// Inserts (x, y) with a straight segment in x order; the ends stay the ends, so a point at
// x 0 or 1 goes just inside them. Returns its index, or -1 when the list is full (or not a
// shape yet) or a coordinate is not finite.
int addLfoPoint(std::vector<tx::LfoPoint>& points, float x, float y);

// Moves point `index` to value y and, for an inner point, to x kept 0.001 inside its
// neighbours (never past them, even where they lie closer than that). The ends keep their x.
// Returns false, changing nothing, for a bad index or a non-finite coordinate.
bool moveLfoPoint(std::vector<tx::LfoPoint>& points, int index, float x, float y);

// Deletes an inner point; the ends cannot be deleted. Returns whether a point went.
bool deleteLfoPoint(std::vector<tx::LfoPoint>& points, int index);

// Bends segment j (ending at point j, j >= 1) by delta, its curve held in -1..1.
bool bendLfoSegment(std::vector<tx::LfoPoint>& points, int segment, float delta);

// The value at the middle of the segment from a to b under the curve law the processor
// renders (b's curve): where the segment's bend handle sits.
float lfoSegmentMidValue(const tx::LfoPoint& a, const tx::LfoPoint& b);
} // namespace ui
