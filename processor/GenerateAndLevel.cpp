/*
 * Plays a category's audition phrase through an engine offline, measures the result and derives
 * the master level that brings it to the category's target. A generated record is first resolved
 * to index and value pairs, which are set on a private engine; the render then fills two buffers
 * that are measured as a whole. Values go in before the engine is prepared, and it is prepared
 * before it renders. The measuring and correcting functions keep no state, so they also work on
 * audio from elsewhere.
 */
#include "processor/GenerateAndLevel.h"

#include "engine/Engine.h"
#include "generator/Generator.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define TX_LEVEL_MXCSR 1
#endif

namespace tx
{
namespace
{
// Flush-to-zero and denormals-are-zero for the offline render, as in the audio callback,
// so decaying tails never run through the slow denormal range.
class ScopedFlushDenormals
{
public:
#if defined(TX_LEVEL_MXCSR)
    // 0x8040 sets the flush-to-zero and denormals-are-zero bits and leaves the rounding and
    // exception bits alone. The register belongs to the calling thread, so the destructor restores
    // the whole saved value.
    ScopedFlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~ScopedFlushDenormals() { _mm_setcsr(saved); }

private:
    unsigned int saved;
#elif defined(__aarch64__)
    ScopedFlushDenormals()
    {
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        const unsigned long long flushed = saved | (1ull << 24);
        asm volatile("msr fpcr, %0" : : "r"(flushed));
    }
    ~ScopedFlushDenormals() { asm volatile("msr fpcr, %0" : : "r"(saved)); }

private:
    unsigned long long saved = 0;
#else
    ScopedFlushDenormals() = default;
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

int sampleAt(double seconds) { return static_cast<int>(seconds * kLevelSampleRate); }
} // namespace

std::pair<float, float> measureLoudness(const float* left, const float* right, int numSamples, double sampleRate)
{
    // 2400 samples at 48 kHz. The test for a zero window also protects the division below when the
    // sample rate is tiny or zero.
    const int window = static_cast<int>(sampleRate * 0.05);
    if (window <= 0 || numSamples < window)
        return {kSilentDb, 0.0f};

    // The integer division drops a trailing partial window, so its samples count neither for the
    // loudness nor for the peak.
    const int windows = numSamples / window;
    std::vector<double> levels(static_cast<size_t>(windows));
    float peak = 0.0f;

    for (int w = 0; w < windows; ++w)
    {
        double sum = 0.0;
        for (int i = w * window, end = i + window; i < end; ++i)
        {
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
            peak = std::max(peak, std::max(std::abs(left[i]), std::abs(right[i])));
        }
        // Mean square over both channels in dB. The added 1e-12 keeps the logarithm finite for
        // digital silence, which comes out at -120 dB.
        levels[static_cast<size_t>(w)] = 10.0 * std::log10(sum / (2.0 * window) + 1e-12);
    }

    // The loudest window lies above its own gate, so with finite input at least one window is
    // counted and the division below is not by zero. Windows at -10, -10 and -40 dB give a gate of
    // -30, and the quiet one is left out: the result is -10.
    const double gate = *std::max_element(levels.begin(), levels.end()) - 20.0;
    double power = 0.0;
    int counted = 0;
    for (const double level : levels)
        if (level > gate)
        {
            // Levels are averaged as power, not as dB, so louder windows weigh more.
            power += std::pow(10.0, level / 10.0);
            ++counted;
        }
    return {static_cast<float>(10.0 * std::log10(power / counted)), peak};
}

float loudnessTarget(const std::string& category)
{
    if (category == "FX")
        return -19.0f;
    if (category == "Pad")
        return -18.0f;
    return -17.0f;
}

int levelRenderLength(const std::vector<PreviewNote>& phrase)
{
    double end = 0.0;
    for (const auto& n : phrase)
        end = std::max(end, n.start + n.length);
    return sampleAt(end + 1.0);
}

float levelCorrection(float loudnessDb, float peak, float targetDb)
{
    // A zero peak skips the logarithm, and a tiny one is held at the -120 dB floor.
    const float peakDb = peak > 0.0f ? std::max(kSilentDb, 20.0f * std::log10(peak)) : kSilentDb;
    if (peakDb < kAudiblePeakDb || !std::isfinite(loudnessDb))
        return 0.0f;
    // The smaller gain wins. With a peak of -6 dB and a loudness of -25 against a target of -17,
    // the loudness asks for +8 but the ceiling allows +5, so the sound stays under its target. A
    // sound that is too loud gets a negative value.
    return std::min(kPeakCeilingDb - peakDb, targetDb - loudnessDb);
}

float levelledMaster(float master, float correctionDb)
{
    return std::clamp(master + correctionDb, kMasterLevelMinDb, kMasterLevelMaxDb);
}

std::vector<std::pair<int, float>> resolvePresetValues(const GeneratedPreset& record)
{
    const auto& specs = paramSpecs();
    std::vector<std::pair<int, float>> values;
    values.reserve(record.params.size());

    for (const auto& [id, value] : record.params)
    {
        const int index = paramIndex(id);
        if (index < 0)
            continue;

        // The number stands unless a choice text matches below; a match replaces it with the
        // choice's position in the list, the real value of a choice parameter.
        auto number = static_cast<float>(value.number);
        if (value.isText)
        {
            const auto& choices = specs[static_cast<size_t>(index)].choices;
            for (size_t c = 0; c < choices.size(); ++c)
                if (choices[c].id == value.text)
                {
                    number = static_cast<float>(c);
                    break;
                }
        }
        values.emplace_back(index, number);
    }
    return values;
}

LevelResult renderAndMeasure(Engine& engine, const std::string& category, std::vector<float>& left,
                             std::vector<float>& right)
{
    const ScopedFlushDenormals flush;
    const auto phrase = previewPhrase(category);
    const int length = levelRenderLength(phrase);
    left.assign(static_cast<size_t>(length), 0.0f);
    right.assign(static_cast<size_t>(length), 0.0f);

    // Notes are sent before the block that contains them is rendered, so they sound up to 255
    // samples early: a start at 0.25 s is sample 12000, and its note goes out at the block start
    // 11776. The extra second in the length guarantees that each note-off falls inside the render.
    for (int b = 0; b < length; b += kLevelBlock)
    {
        const int n = std::min(kLevelBlock, length - b);
        for (const auto& note : phrase)
        {
            const int on = sampleAt(note.start);
            const int off = sampleAt(note.start + note.length);
            if (on >= b && on < b + n)
                engine.noteOn(note.note, kLevelVelocity);
            if (off >= b && off < b + n)
                engine.noteOff(note.note);
        }
        engine.renderEngine(left.data() + b, right.data() + b, n);
    }

    LevelResult result;
    result.renderLength = length;
    const auto [loudness, peak] = measureLoudness(left.data(), right.data(), length, kLevelSampleRate);
    result.loudnessDb = loudness;
    result.peak = peak;
    result.correctionDb = levelCorrection(loudness, peak, loudnessTarget(category));
    // The zero test comes first so that the logarithm is not taken of 0.
    result.silent = peak <= 0.0f || 20.0f * std::log10(peak) < kAudiblePeakDb;
    // A silent render says nothing about the sound's level: its own master stays.
    const float master = engine.param[kGlobalBase];
    result.master = result.silent ? master : levelledMaster(master, result.correctionDb);
    return result;
}

LevelResult levelSoundValues(const std::vector<std::pair<int, float>>& values, const std::string& category)
{
    auto engine = std::make_unique<Engine>();
    // Values are applied in list order, so when an index occurs twice the later value is set last.
    for (const auto& [index, value] : values)
        engine->setParam(index, value);
    engine->bpm = kLevelBpm;
    // Prepared after the values are in, so the master gain starts at the sound's own level:
    // prepared first, it would still be gliding up from the default while the phrase's
    // first transient passes, and a sound that starts with its loudest moment would be
    // measured too quiet and then play above the peak ceiling.
    engine->prepareEngine(kLevelSampleRate);

    std::vector<float> left, right;
    return renderAndMeasure(*engine, category, left, right);
}

LevelResult levelGeneratedPreset(const GeneratedPreset& record)
{
    return levelSoundValues(resolvePresetValues(record), record.category);
}
} // namespace tx
