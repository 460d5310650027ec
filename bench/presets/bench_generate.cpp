// One Generate as the editor runs it: invent the record, render it offline with its
// audition phrase, measure and correct the master. Reported per category, with the
// rendered audio as a multiple of real time ("x_realtime").

#include "engine/Engine.h"
#include "generator/Generator.h"
#include "processor/GenerateAndLevel.h"

#include <benchmark/benchmark.h>

namespace
{
const char* const roles[] = {"Bass", "Lead", "Pad", "Pluck", "Keys", "Chord", "Stab", "Arp", "Bell", "FX"};

void generateAndLevel(benchmark::State& state)
{
    const auto& genres = genreNames();
    const char* role = roles[state.range(0)];
    { tx::Engine warm; }   // the process-wide wavetable bank is built once, before any Generate

    std::uint32_t seed = 1;
    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        const auto record = generatePresetRecord(genres[seed % genres.size()], role, seed);
        const auto result = tx::levelGeneratedPreset(record);
        benchmark::DoNotOptimize(result.master);
        audioSeconds += result.renderLength / tx::kLevelSampleRate;
        ++seed;
    }
    state.SetLabel(role);
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(generateAndLevel)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->MinTime(1.0);
