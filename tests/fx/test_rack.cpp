#include "engine/fx/FxRack.h"

#include <gtest/gtest.h>

TEST(FxRack, SilentBeforePrepare)
{
    tx::FxRack rack;
    float params[tx::kNumFxParams] = {};
    float left[8] = {1, 1, 1, 1, 1, 1, 1, 1}, right[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    tx::FxContext ctx;
    ctx.params = params;
    rack.process(left, right, 8, ctx);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(left[i] + right[i], 0.0f);
}
