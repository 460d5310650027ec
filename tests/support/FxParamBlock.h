#pragma once

// The 67 effect parameters at their defaults, by block offset, and a context that points
// at them, so an effect test sets only the values it is about.
#include "engine/fx/FxContext.h"
#include "params/Limits.h"
#include "params/ParamTable.h"

#include <cstddef>
#include <initializer_list>

namespace fxtest
{
struct ParamBlock
{
    float values[tx::kNumFxParams];
    int notes[tx::kNoteStackSize] = {};
    tx::FxContext ctx;

    ParamBlock()
    {
        const auto& specs = paramSpecs();
        for (int o = 0; o < tx::kNumFxParams; ++o)
            values[o] = specs[std::size_t(tx::kFxParamBase + o)].defaultValue;
        ctx.params = values;
        ctx.notes = notes;
    }
    ParamBlock(const ParamBlock&) = delete;
    ParamBlock& operator=(const ParamBlock&) = delete;

    float& operator[](int offset) { return values[offset]; }

    // Held notes, newest first.
    void hold(std::initializer_list<int> held)
    {
        ctx.noteCount = 0;
        for (int n : held)
            if (ctx.noteCount < tx::kNoteStackSize)
                notes[ctx.noteCount++] = n;
    }
};

// Runs an effect over a whole stereo buffer in chunks of kFxChunk, as the rack does.
template <typename Effect>
void runChunked(Effect& fx, float* left, float* right, int n, const tx::FxContext& ctx)
{
    for (int c = 0; c < n; c += tx::kFxChunk)
    {
        const int len = n - c < tx::kFxChunk ? n - c : tx::kFxChunk;
        fx.process(left + c, right + c, len, ctx);
    }
}
} // namespace fxtest
