// Import cost of user wavetables: pitch tracking of 30 s of audio at 192 kHz, the case that
// must not freeze the editor. "xRealTime" is the audio length over the time taken.
#include "engine/wavetables/PeriodDetector.h"
#include "engine/wavetables/UserTableImport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> richTone(double rate, double seconds)
{
    std::vector<float> x(size_t(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / rate;
        // A gliding tone with a few harmonics, so the tracker finds a new period per frame.
        const double phase = 2.0 * M_PI * (110.0 * t + 20.0 * t * t / seconds);
        x[i] = float(0.5 * std::sin(phase) + 0.25 * std::sin(2.0 * phase) + 0.1 * std::sin(5.0 * phase));
    }
    return x;
}

void importThirtySeconds(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto x = richTone(rate, 30.0);
    for (auto _ : state)
    {
        auto table = tx::userTableFromAudio("bench", x, rate, 0);
        benchmark::DoNotOptimize(table.frames.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(30.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(importThirtySeconds)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

void detectPeriodOneWindow(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto x = richTone(rate, 0.1);
    const int window = int(rate * 0.06);
    for (auto _ : state)
        benchmark::DoNotOptimize(tx::detectPeriod(x.data(), window, rate));
}
BENCHMARK(detectPeriodOneWindow)->Arg(44100)->Arg(192000)->Unit(benchmark::kMicrosecond);

// For comparison: the difference function summed directly over one 192 kHz window, the cost
// the transform-based detector avoids (64 such windows per import).
void directDifferenceOneWindowAt192k(benchmark::State& state)
{
    const double rate = 192000.0;
    const auto x = richTone(rate, 0.1);
    const int n = int(rate * 0.06);
    const int tauMax = std::min(int(rate / 35.0), n / 2);
    const int w = n - tauMax;
    std::vector<double> d(size_t(tauMax) + 1);
    for (auto _ : state)
    {
        for (int tau = 1; tau <= tauMax; ++tau)
        {
            double sum = 0.0;
            for (int k = 0; k < w; ++k)
            {
                const double diff = double(x[size_t(k)]) - double(x[size_t(k + tau)]);
                sum += diff * diff;
            }
            d[size_t(tau)] = sum;
        }
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(directDifferenceOneWindowAt192k)->Unit(benchmark::kMillisecond);
} // namespace
