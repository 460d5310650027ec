/*
 * Times the whole processor rather than the bare engine: its audio callback with a given number of
 * held notes, and the import of a long wave file. Both use one folder in the system's temporary
 * directory, where the test file stays for later runs. Setup, including the first block with the
 * note starts, happens before the timed loops.
 */
#include "processor/TonnixProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::File benchFolder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("morvane-processor-bench");
}

// Audio seconds rendered per second of wall time.
void reportRealTime(benchmark::State& state, int samplesPerIteration)
{
    // This flag multiplies by the iteration count itself, so the value passed is the audio of one
    // iteration: 512 / 48000, about 10.7 ms.
    state.counters["x_realtime"] =
        benchmark::Counter(double(samplesPerIteration) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void processBlock(benchmark::State& state, int heldNotes)
{
    // Declared before the processor so that JUCE is still initialised when the processor is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    TonnixProcessor processor(benchFolder());
    processor.setPlayConfigDetails(0, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    // Four notes give 48, 52, 56 and 60; sixteen end at 108, still inside the MIDI range.
    for (int n = 0; n < heldNotes; ++n)
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 4 * n, juce::uint8(100)), 0);
    processor.processBlock(buffer, midi);
    // Without this the timed calls could start the notes again. No note-off is sent, so the chord
    // stays held.
    midi.clear();
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
    }
    reportRealTime(state, kBlock);
}

// The default state with nothing playing, and with a chord held.
void BM_ProcessBlockDefaultIdle(benchmark::State& state) { processBlock(state, 0); }
void BM_ProcessBlockDefaultChord(benchmark::State& state) { processBlock(state, int(state.range(0))); }

// A 30 s file at 192 kHz: the longest audio the import reads, at a rate where the per-frame
// pitch analysis costs most.
void BM_ImportWavetable30s192k(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File file = benchFolder().getChildFile("sweep-192k.wav");
    // An existing file is reused, so a change to the tone below takes effect only once the old
    // file is deleted.
    if (!file.existsAsFile())
    {
        benchFolder().createDirectory();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 192000.0, 1, 16, {}, 0));
        // The writer now owns the stream and deletes it; keeping it here too would delete it
        // twice. The writer itself goes at the end of this branch, which completes the file before
        // the import reads it.
        stream.release();
        std::vector<float> block(192000);
        double phase = 0.0;
        for (int second = 0; second < 30; ++second)
        {
            for (size_t i = 0; i < block.size(); ++i)
            {
                // The pitch rises an octave every 10 s, from 55 Hz to 440 Hz at the end.
                const double hz = 55.0 * std::pow(2.0, (double(second) + double(i) / 192000.0) / 10.0);
                // The phase is summed in cycles and carried over from one second to the next, so
                // the glide has no jumps at block edges. The two partials peak below 0.8, clear of
                // clipping.
                phase += hz / 192000.0;
                block[i] = float(0.6 * std::sin(juce::MathConstants<double>::twoPi * phase) + 0.2 * std::sin(3.0 * juce::MathConstants<double>::twoPi * phase));
            }
            const float* channels[1] = {block.data()};
            writer->writeFromFloatArrays(channels, 1, int(block.size()));
        }
    }
    TonnixProcessor processor(benchFolder());
    for (auto _ : state)
    {
        juce::String error;
        const bool ok = processor.importWavetable(0, file, error);
        if (!ok)
            state.SkipWithError(error.toRawUTF8());
    }
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaultIdle);
BENCHMARK(BM_ProcessBlockDefaultChord)->Arg(4)->Arg(16);
BENCHMARK(BM_ImportWavetable30s192k)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
