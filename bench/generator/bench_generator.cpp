// How many preset records the generator invents per second, for the whole genre menu and
// for the two heaviest roles.
#include "generator/Generator.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
void runRecords(benchmark::State& state, const char* role)
{
    const auto& genres = genreNames();
    std::uint32_t seed = 1;
    std::size_t genre = 0;
    for (auto _ : state)
    {
        auto record = generatePresetRecord(genres[genre], role, seed++);
        benchmark::DoNotOptimize(record);
        genre = (genre + 1) % genres.size();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_GenerateAny(benchmark::State& state) { runRecords(state, "Any"); }
void BM_GeneratePad(benchmark::State& state) { runRecords(state, "Pad"); }
void BM_GenerateChord(benchmark::State& state) { runRecords(state, "Chord"); }
} // namespace

BENCHMARK(BM_GenerateAny);
BENCHMARK(BM_GeneratePad);
BENCHMARK(BM_GenerateChord);
