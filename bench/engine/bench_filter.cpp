// Cost of the voice filters: 16 voices, one slot each, stereo, 48 kHz, coefficients designed
// once per 16-sample control block as the voices do. "xRealTime" is how many times faster
// than real time one core renders the filters of all 16 voices.
#include "engine/Filter.h"
#include "engine/Simd.h"
#include "params/Limits.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One filter slot per voice, sized for the benchmark's rate.
std::vector<tx::FilterState> preparedSlots()
{
    std::vector<tx::FilterState> slots(tx::kNumVoices);
    for (auto& s : slots)
        tx::prepareFilterState(s, kRate);
    return slots;
}

// The same block of white noise for every run.
std::vector<float> noiseBlock()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> source(kBlock);
    for (auto& x : source)
        x = u(rng);
    return source;
}

void filterType(benchmark::State& state)
{
    const int type = int(state.range(0));
    const float drive = float(state.range(1)) / 10.0f;
    const bool moving = state.range(2) != 0;
    std::vector<tx::FilterState> slots = preparedSlots();
    const std::vector<float> source = noiseBlock();
    std::vector<float> left(kBlock), right(kBlock);

    tx::FilterControls c;
    c.on = true;
    c.type = type;
    c.resonance = 0.6f;
    c.drive = drive;
    c.mix = 1.0f;
    float sweep = 0.0f;
    // Flush-to-zero on, as in the engine's render and the processor's audio callback.
    tx::simd::DenormalGuard guard;
    for (auto _ : state)
    {
        for (auto& slot : slots)
        {
            left = source;
            right = source;
            for (int o = 0; o < kBlock; o += tx::kControlBlock)
            {
                if (moving)
                    sweep = sweep > 1.0f ? 0.0f : sweep + 0.001f; // a moving cutoff redesigns every block
                c.cutoff = 200.0f + 8000.0f * sweep;
                tx::processFilterBlock(slot, c, float(kRate), left.data() + o, right.data() + o, tx::kControlBlock);
            }
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
    }
    state.counters["xRealTime"] = benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    static const char* names[] = {"svf_lp", "svf_bp", "svf_hp", "svf_notch", "ladder_lp24", "ladder_lp12", "comb", "formant"};
    state.SetLabel(std::string(names[type]) + (drive > 0.0f ? " driven" : "") + (moving ? " swept" : ""));
}
// Arguments: type; drive in tenths (0 skips the drive stage, as at the default); whether the
// cutoff moves every block (modulated) or stands (the design is then skipped).
BENCHMARK(filterType)->ArgsProduct({benchmark::CreateDenseRange(0, tx::kNumFilterTypes - 1, 1), {0, 4}, {0, 1}});

static_assert(tx::kNumVoices % tx::kMaxFilterVoices == 0, "whole calls");

// The same 16 slots as the engine runs them: all voices side by side in one call per control
// block, centred (both channels carry the same samples, so each voice is one chain). The
// engine's render keeps flush-to-zero on, so does this.
void filterVoices(benchmark::State& state)
{
    const int type = int(state.range(0));
    const float drive = float(state.range(1)) / 10.0f;
    const bool moving = state.range(2) != 0;
    std::vector<tx::FilterState> slots = preparedSlots();
    const std::vector<float> source = noiseBlock();
    std::vector<std::vector<float>> left(tx::kNumVoices, source), right(tx::kNumVoices, source);

    tx::FilterControls c[tx::kNumVoices];
    for (int v = 0; v < tx::kNumVoices; ++v)
    {
        c[v].on = true;
        c[v].type = type;
        c[v].resonance = 0.6f;
        c[v].drive = drive;
        c[v].mix = 1.0f;
        c[v].cutoff = 200.0f + 500.0f * float(v); // voices differ, as key tracking makes them
    }
    float sweep = 0.0f;
    tx::simd::DenormalGuard guard;
    for (auto _ : state)
    {
        for (int v = 0; v < tx::kNumVoices; ++v)
        {
            left[size_t(v)] = source;
            right[size_t(v)] = source;
        }
        for (int o = 0; o < kBlock; o += tx::kControlBlock)
        {
            if (moving)
                sweep = sweep > 1.0f ? 0.0f : sweep + 0.001f;
            for (int first = 0; first < tx::kNumVoices; first += tx::kMaxFilterVoices)
            {
                tx::FilterState* s[tx::kMaxFilterVoices];
                const tx::FilterControls* cs[tx::kMaxFilterVoices];
                float* l[tx::kMaxFilterVoices];
                float* r[tx::kMaxFilterVoices];
                for (int k = 0; k < tx::kMaxFilterVoices; ++k)
                {
                    s[k] = &slots[size_t(first + k)];
                    cs[k] = &c[first + k];
                    l[k] = left[size_t(first + k)].data() + o;
                    r[k] = right[size_t(first + k)].data() + o;
                    if (moving)
                        c[first + k].cutoff = 200.0f + 8000.0f * sweep + 10.0f * float(k);
                }
                tx::processFilterVoices(s, cs, float(kRate), l, r, tx::kMaxFilterVoices, tx::kControlBlock);
            }
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["xRealTime"] = benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    static const char* names[] = {"svf_lp", "svf_bp", "svf_hp", "svf_notch", "ladder_lp24", "ladder_lp12", "comb", "formant"};
    state.SetLabel(std::string(names[type]) + (drive > 0.0f ? " driven" : "") + (moving ? " swept" : ""));
}
BENCHMARK(filterVoices)->ArgsProduct({benchmark::CreateDenseRange(0, tx::kNumFilterTypes - 1, 1), {0, 4}, {0, 1}});

// Clearing the slots of 8 voices started at once by chord memory at 192 kHz, after their combs
// have filled their lines: the cost must not grow with the line length.
void resetAfterFullCombAt192k(benchmark::State& state)
{
    std::vector<tx::FilterState> slots(8 * tx::kNumFilters);
    for (auto& s : slots)
    {
        tx::prepareFilterState(s, 192000.0);
        s.combUsed = int(s.comb[0].size());
    }
    for (auto _ : state)
    {
        for (auto& s : slots)
        {
            tx::resetFilterState(s);
            s.combUsed = int(s.comb[0].size());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(resetAfterFullCombAt192k);
} // namespace
