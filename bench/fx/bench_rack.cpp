// The effects rack at 48 kHz, as a multiple of real time (seconds of audio rendered per
// second of work): all twelve effects switched on, and each effect alone.
#include "engine/fx/FxRack.h"
#include "params/Limits.h"
#include "params/ParamTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSourceBlocks = 94;  // about a second of input, then it repeats
constexpr float kBpm = 128.0f;

// Every effect's defaults, with the on switches given by `on` (one flag per rack index).
std::vector<float> effectParams(const bool* on)
{
    const auto& specs = paramSpecs();
    std::vector<float> values(tx::kNumFxParams);
    for (int o = 0; o < tx::kNumFxParams; ++o)
        values[std::size_t(o)] = specs[std::size_t(tx::kFxParamBase + o)].defaultValue;
    for (int e = 0; e < tx::kNumFx; ++e)
        values[std::size_t(fxParamOffset(e))] = on[e] ? 1.0f : 0.0f;
    return values;
}

// Noise at -12 dBFS with a few loud transients, so the compressor and the fracture work.
std::vector<float> sourceSignal(std::uint32_t seed)
{
    std::vector<float> x(std::size_t(kBlock) * kSourceBlocks);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.25f * (float(seed >> 8) * (1.0f / 8388608.0f) - 1.0f);
        if (i % 12000 == 0)
            x[i] = 0.9f;
    }
    return x;
}

void runRack(benchmark::State& state, const bool* on)
{
    static tx::FxRack rack;  // large: kept off the stack
    rack.prepare(kRate);
    const std::vector<float> params = effectParams(on);
    const std::vector<float> srcL = sourceSignal(1), srcR = sourceSignal(2);
    const int notes[tx::kNoteStackSize] = {60, 64, 67};
    tx::FxContext ctx;
    ctx.params = params.data();
    ctx.bpm = kBpm;
    ctx.notes = notes;
    ctx.noteCount = 3;
    ctx.hostPlaying = true;
    std::vector<float> left(kBlock), right(kBlock);
    double ppq = 0.0;
    std::size_t block = 0;
    for (auto _ : state)
    {
        const std::size_t at = (block++ % kSourceBlocks) * kBlock;
        std::copy(srcL.begin() + long(at), srcL.begin() + long(at + kBlock), left.begin());
        std::copy(srcR.begin() + long(at), srcR.begin() + long(at + kBlock), right.begin());
        for (int c = 0; c < kBlock; c += tx::kFxChunk)
        {
            ctx.ppq = ppq;
            rack.process(left.data() + c, right.data() + c, tx::kFxChunk, ctx);
            ppq += double(kBpm) / 60.0 * tx::kFxChunk / double(kRate);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const double seconds = double(state.iterations()) * kBlock / double(kRate);
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_RackAllEffects(benchmark::State& state)
{
    bool on[tx::kNumFx];
    std::fill(on, on + tx::kNumFx, true);
    runRack(state, on);
}
BENCHMARK(BM_RackAllEffects)->Unit(benchmark::kMicrosecond);

// One effect alone (by rack index), to see where the rack's time goes.
void BM_OneEffect(benchmark::State& state)
{
    bool on[tx::kNumFx] = {};
    on[state.range(0)] = true;
    state.SetLabel(fxId(int(state.range(0))));
    runRack(state, on);
}
BENCHMARK(BM_OneEffect)->DenseRange(0, tx::kNumFx - 1)->Unit(benchmark::kMicrosecond);
} // namespace
