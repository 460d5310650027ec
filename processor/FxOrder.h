#pragma once

#include "params/Limits.h"

#include <array>
#include <vector>

namespace tx
{
// A permutation of the twelve rack indices from any list: valid indices in their first
// occurrence, at most twelve, then every missing index in ascending order.
std::array<int, kNumFx> repairFxOrder(const std::vector<int>& indices);
} // namespace tx
