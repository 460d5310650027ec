// The whole effects rack with every effect switched on, at 48 kHz. The figure that
// matters is the multiple of real time: seconds of audio rendered per second of work.
#include "engine/fx/FxRack.h"
#include "params/Limits.h"
#include "params/ParamTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

std::vector<float> allEffectsOn()
{
    const auto& specs = paramSpecs();
    std::vector<float> values(tx::kNumFxParams);
    for (int o = 0; o < tx::kNumFxParams; ++o)
        values[std::size_t(o)] = specs[std::size_t(tx::kFxParamBase + o)].defaultValue;
    for (int e = 0; e < tx::kNumFx; ++e)
        values[std::size_t(fxParamOffset(e))] = 1.0f;
    return values;
}

void fillNoise(std::vector<float>& x, std::uint32_t& state)
{
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = 0.25f * (float(state >> 8) * (1.0f / 8388608.0f) - 1.0f);
    }
}

void BM_RackAllEffects(benchmark::State& state)
{
    static tx::FxRack rack;
    rack.prepare(kRate);
    const std::vector<float> params = allEffectsOn();
    const int notes[tx::kNoteStackSize] = {60, 64, 67};
    tx::FxContext ctx;
    ctx.params = params.data();
    ctx.bpm = 128.0f;
    ctx.notes = notes;
    ctx.noteCount = 3;
    ctx.hostPlaying = true;
    std::vector<float> left(kBlock), right(kBlock);
    std::uint32_t seed = 1;
    double ppq = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise(left, seed);
        fillNoise(right, seed);
        state.ResumeTiming();
        for (int c = 0; c < kBlock; c += tx::kFxChunk)
        {
            ctx.ppq = ppq;
            rack.process(left.data() + c, right.data() + c, tx::kFxChunk, ctx);
            ppq += 128.0 / 60.0 * tx::kFxChunk / kRate;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    const double seconds = double(state.iterations()) * kBlock / kRate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RackAllEffects)->Unit(benchmark::kMicrosecond);
} // namespace
