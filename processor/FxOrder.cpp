/*
 * Fills a rack order in two passes that share one used flag per index: {3, 99, 3, 0} keeps 3, 0
 * and then gains 1, 2, 4 up to 11.
 */
#include "processor/FxOrder.h"

#include <cstddef>

namespace tx
{
std::array<int, kNumFx> repairFxOrder(const std::vector<int>& indices)
{
    std::array<int, kNumFx> order{};
    bool used[kNumFx] = {};
    int count = 0;
    for (int index : indices)
    {
        if (count == kNumFx || index < 0 || index >= kNumFx || used[index])
            continue;
        used[index] = true;
        order[std::size_t(count++)] = index;
    }
    for (int index = 0; index < kNumFx; ++index)
        if (!used[index])
            order[std::size_t(count++)] = index;
    return order;
}
} // namespace tx
