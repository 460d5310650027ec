/*
 * Times complete engine renders for four patches of different weight. Each benchmark prepares a
 * fresh engine, sets its patch by parameter id, starts one note per voice and hands the engine to
 * runRender. That function warms the engine up, times the blocks and turns the iteration count
 * into a speed. Notes must be held before runRender, which reports an error if fewer than all
 * voices are still active at the end.
 */
#include "engine/Engine.h"
#include "params/ParamTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The engine's render cost for 16 held voices at 48 kHz in 512-sample blocks, reported
// as a multiple of real time ("x_realtime").
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void set(tx::Engine& e, const std::string& id, float v) { e.setParam(paramIndex(id), v); }

// Searches from entry 1 because 0 is the answer for an id that is not in the list. A mistyped or
// unlisted target therefore yields 0 instead of stopping the benchmark.
int destinationOf(const std::string& id)
{
    const auto& d = modDestinations();
    const int p = paramIndex(id);
    for (size_t i = 1; i < d.size(); ++i)
        if (d[i] == p)
            return int(i);
    return 0;
}

// The pitches differ, three semitones apart: with 16 voices they run from 36 to 81.
void holdSixteen(tx::Engine& e)
{
    for (int n = 0; n < tx::kNumVoices; ++n)
        e.noteOn(36 + 3 * n, 0.8f);
}

void runRender(benchmark::State& state, tx::Engine& e, int block = kBlock)
{
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    // Twenty untimed blocks keep the note starts out of the measurement: 20 * 512 samples are
    // about 213 ms at 48 kHz.
    for (int i = 0; i < 20; ++i)
        e.renderEngine(left.data(), right.data(), block);
    for (auto _ : state)
    {
        e.renderEngine(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // A voice that ended early would make the patch look cheaper than it is, so such a run counts
    // as an error.
    if (e.activeVoiceCount() != tx::kNumVoices)
        state.SkipWithError("voices stopped");
    // The rate flag divides the audio seconds by the time taken: 1000 blocks of 512 are 10.67 s of
    // audio, so 0.5 s of work reports about 21.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
}

// Every slot routed: sources cycle through envelopes, LFOs and the performance sources.
void routeAllSlots(tx::Engine& e)
{
    const char* targets[] = {"osc_a_pos", "osc_a_pan", "osc_a_level", "osc_a_fine", "osc_a_detune", "osc_a_width",
                             "flt_cutoff", "flt_reso", "flt_drive", "flt_mix", "sub_level", "noise_level",
                             "osc_b_pos", "osc_b_pan", "osc_c_pos", "osc_c_pan"};
    for (int slot = 0; slot < tx::kNumModSlots; ++slot)
    {
        // A slot is a run of parameters from its base: source, destination, then amount. Sources
        // go from 1 to 21 and start again at slot 21. The targets repeat every 16 slots, so that
        // divisor must match the length of the array.
        const int base = tx::kModSlotBase + tx::kModSlotStride * slot;
        e.setParam(base, float(1 + slot % 21));
        e.setParam(base + 1, float(destinationOf(targets[slot % 16])));
        e.setParam(base + 2, 0.1f);
    }
    for (int i = 0; i < tx::kNumLfos; ++i)
        set(e, "lfo" + std::to_string(i + 1) + "_shape", float(i % 7));
}

// With oscillator A and the filter off, the modulation work makes up more of the measured time.
void BM_ControlRateVoiceWork(benchmark::State& state)
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(kRate);
    set(*e, "osc_a_on", 0.0f);
    set(*e, "flt_on", 0.0f);
    routeAllSlots(*e);
    holdSixteen(*e);
    runRender(state, *e);
}
BENCHMARK(BM_ControlRateVoiceWork);

void BM_PlainPatch(benchmark::State& state)
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(kRate);
    set(*e, "flt_cutoff", 2000.0f);
    holdSixteen(*e);
    runRender(state, *e);
}
BENCHMARK(BM_PlainPatch);

// Unison where musicians feel it: 16 held notes (MIDI 36 to 66 in steps of 2, velocity 0.8),
// oscillators A and B with 15 copies each at detune 0.2, the sub, a low-pass SVF at 2 kHz,
// in 256-sample blocks.
void BM_SupersawPatch(benchmark::State& state)
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(kRate);
    for (const std::string osc : {"osc_a_", "osc_b_"})
    {
        set(*e, osc + "on", 1.0f);
        set(*e, osc + "unison", 15.0f);
        set(*e, osc + "detune", 0.2f);
    }
    set(*e, "sub_on", 1.0f);
    set(*e, "flt_type", 0.0f);
    set(*e, "flt_cutoff", 2000.0f);
    for (int n = 0; n < tx::kNumVoices; ++n)
        e->noteOn(36 + 2 * n, 0.8f);
    // The block size also enters the speed calculation, so the figure stays comparable with the
    // 512-sample patches.
    runRender(state, *e, 256);
}
BENCHMARK(BM_SupersawPatch);

void BM_HeaviestPatch(benchmark::State& state)
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(kRate);
    const int warps[3][2] = {{1, 9}, {5, 18}, {4, 12}}; // sync + fm_a, mirror + rm_a, pwm + fm_sub
    const char* osc[] = {"osc_a_", "osc_b_", "osc_c_"};
    for (int k = 0; k < 3; ++k)
    {
        const std::string p = osc[k];
        set(*e, p + "on", 1.0f);
        set(*e, p + "table", 1.0f);
        set(*e, p + "pos", 0.4f);
        set(*e, p + "unison", 16.0f);
        set(*e, p + "warp1", float(warps[k][0]));
        set(*e, p + "warp1_amt", 0.5f);
        set(*e, p + "warp2", float(warps[k][1]));
        set(*e, p + "warp2_amt", 0.3f);
    }
    set(*e, "sub_on", 1.0f);
    set(*e, "noise_on", 1.0f);
    set(*e, "noise_type", 1.0f);
    set(*e, "flt_type", 4.0f);
    set(*e, "flt_cutoff", 3000.0f);
    set(*e, "flt_reso", 0.5f);
    set(*e, "flt_drive", 0.3f);
    set(*e, "flt2_on", 1.0f);
    set(*e, "flt2_type", 7.0f);
    set(*e, "flt2_cutoff", 900.0f);
    // Oscillators B and C are on here, so the routes to their position and pan act on sounding
    // oscillators.
    routeAllSlots(*e);
    holdSixteen(*e);
    runRender(state, *e);
}
BENCHMARK(BM_HeaviestPatch);
} // namespace
