/*
 * Checks how a generated preset is brought to a common loudness and written out. The path under
 * test runs from a GeneratedPreset through resolvePresetValues into an Engine, whose render is
 * measured; levelCorrection turns loudness and peak into a change in dB and levelledMaster applies
 * it. The meter and the correction are checked alone with known numbers, and the whole path by
 * rendering a levelled sound again. The document test builds the preset text from a record and a
 * master value.
 */
#include "engine/Engine.h"
#include "generator/Generator.h"
#include "params/ParamTable.h"
#include "processor/GenerateAndLevel.h"
#include "processor/GeneratePreset.h"

#include "SignalMeasure.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// The tests use 1000 Hz at 48 kHz, 48 samples a cycle, so a window of 2400 samples holds 50 whole
// cycles and its mean square is half the squared amplitude.
std::vector<float> sine(int n, double frequency, float amplitude, double rate = 48000.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * frequency * i / rate));
    return x;
}

float dB(float linear) { return 20.0f * std::log10(linear); }
} // namespace

TEST(Level, RenderLengthsAndTargetsPerCategory)
{
    struct Case
    {
        const char* category;
        int length;
        float target;
    };
    // Each length is the last note-off of the category's phrase plus one second at 48 kHz: Bass
    // ends at 1.95 s, giving 2.95 s or 141600 samples. Names match by exact case, so "fx" is
    // measured as a melodic sound at -17 and not as "FX" at -19.
    const Case cases[] = {{"FX", 192000, -19.0f},   {"Bass", 141600, -17.0f}, {"Lead", 148800, -17.0f},
                          {"Pluck", 148800, -17.0f}, {"Bell", 148800, -17.0f}, {"Pad", 124800, -18.0f},
                          {"Chord", 124800, -17.0f}, {"Stab", 124800, -17.0f}, {"Keys", 124800, -17.0f},
                          {"Arp", 134400, -17.0f},   {"fx", 148800, -17.0f},   {"Fx", 148800, -17.0f},
                          {"pad", 148800, -17.0f},   {"", 148800, -17.0f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(tx::levelRenderLength(previewPhrase(std::string(c.category))), c.length) << c.category;
        EXPECT_EQ(tx::loudnessTarget(c.category), c.target) << c.category;
    }
}

TEST(Level, MeterGatesWindowsAndIgnoresTheTrailingPart)
{
    // A full-scale sine on both channels: mean square 0.5, -3.01 dB.
    const auto s = sine(48000, 1000.0, 1.0f);
    auto [loudness, peak] = tx::measureLoudness(s.data(), s.data(), int(s.size()), 48000.0);
    EXPECT_NEAR(loudness, -3.01f, 0.02f);
    EXPECT_NEAR(peak, 1.0f, 1e-3f);

    // One loud window and nine 30 dB quieter: only the loud one counts.
    std::vector<float> mixed(24000);
    // 0.0316228 is -30 dB. Averaging all ten windows would read about -13 dB, so the expected
    // -3.01 holds only if the quiet ones are left out.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = (i < 2400 ? 1.0f : 0.0316228f) * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
    std::tie(loudness, peak) = tx::measureLoudness(mixed.data(), mixed.data(), int(mixed.size()), 48000.0);
    EXPECT_NEAR(loudness, -3.01f, 0.05f);

    // Windows within 20 dB all count: 10 dB apart, equal numbers give the power mean.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = (i < 12000 ? 1.0f : 0.316228f) * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
    std::tie(loudness, peak) = tx::measureLoudness(mixed.data(), mixed.data(), int(mixed.size()), 48000.0);
    // The mean is taken over power, not over dB values: 0.5 and 0.05 give 0.275, or -5.6 dB, where
    // averaging -3 and -13 would give -8.
    EXPECT_NEAR(loudness, 10.0f * std::log10((0.5f + 0.05f) / 2.0f), 0.05f);

    // A spike in the incomplete last window is neither loudness nor peak.
    std::vector<float> tail(2400 * 3 + 100, 0.1f);
    // Three windows fill 7200 of the 7300 samples, so the last sample is outside them. The
    // constant 0.1 has mean square 0.01, which is the -20 dB expected below.
    tail.back() = 1.0f;
    std::tie(loudness, peak) = tx::measureLoudness(tail.data(), tail.data(), int(tail.size()), 48000.0);
    EXPECT_NEAR(peak, 0.1f, 1e-6f);
    EXPECT_NEAR(loudness, -20.0f, 0.01f);

    // Shorter than one window: nothing measured.
    std::tie(loudness, peak) = tx::measureLoudness(tail.data(), tail.data(), 2399, 48000.0);
    EXPECT_EQ(loudness, -120.0f);
    EXPECT_EQ(peak, 0.0f);
}

TEST(Level, CorrectionRespectsCeilingRangeAndSilence)
{
    struct Case
    {
        float loudness, peakDb, target, master, correction, newMaster;
    };
    // The correction is the smaller of the way to the target and the room up to a peak of -1 dB.
    // In the first row the target asks for +3 but the peak at -3 allows only +2, so the master
    // goes from -6 to -4. In the fourth the full +23 is returned; the limit of +6 belongs to
    // levelledMaster.
    const Case cases[] = {
        {-20.0f, -3.0f, -17.0f, -6.0f, 2.0f, -4.0f},     // towards the target
        {-12.0f, -0.5f, -17.0f, -6.0f, -5.0f, -11.0f},   // down to the target
        {-30.0f, -6.0f, -17.0f, -6.0f, 5.0f, -1.0f},     // the peak ceiling stops it
        {-40.0f, -30.0f, -17.0f, 0.0f, 23.0f, 6.0f},     // clamped at +6
        {0.0f, 0.0f, -19.0f, -10.0f, -19.0f, -24.0f},    // clamped at -24
    };
    for (const auto& c : cases)
    {
        const float correction = tx::levelCorrection(c.loudness, std::pow(10.0f, c.peakDb / 20.0f), c.target);
        EXPECT_NEAR(correction, c.correction, 1e-4f);
        EXPECT_NEAR(tx::levelledMaster(c.master, correction), c.newMaster, 1e-4f);
    }
    // A render that measured silent asks for no change at all.
    EXPECT_EQ(tx::levelCorrection(-120.0f, 0.0f, -17.0f), 0.0f);
    // A peak just above zero still counts as silence at -110 dB; by the target alone the answer
    // would be +93.
    EXPECT_EQ(tx::levelCorrection(-110.0f, 1e-5f, -17.0f), 0.0f);
}

TEST(Level, SilentSoundKeepsItsMaster)
{
    tx::GeneratedPreset record;
    record.category = "Pad";
    record.params = {{"master", -10.0}, {"osc_a_on", 0}};
    const auto result = tx::levelGeneratedPreset(record);
    EXPECT_TRUE(result.silent);
    EXPECT_EQ(result.master, -10.0f);
    EXPECT_EQ(result.renderLength, 124800);
}

TEST(Level, RecordValuesResolveByIdAndChoiceText)
{
    tx::GeneratedPreset record;
    record.params = {{"flt_type", "svf_hp"}, {"no_such_param", 1.0}, {"osc_a_table", "no_such_table"},
                     {"osc_a_level", 0.5}};
    const auto values = tx::resolvePresetValues(record);
    // Four parameters give three values: the unknown id is dropped, while an unknown choice text
    // keeps its parameter and falls back to option 0. The order of the record is kept.
    ASSERT_EQ(values.size(), 3u);
    const auto& fltType = paramSpecs()[size_t(paramIndex("flt_type"))];
    ASSERT_EQ(values[0].first, paramIndex("flt_type"));
    EXPECT_EQ(fltType.choices[size_t(values[0].second)].id, "svf_hp");
    EXPECT_EQ(values[1], std::make_pair(paramIndex("osc_a_table"), 0.0f));
    EXPECT_EQ(values[2], std::make_pair(paramIndex("osc_a_level"), 0.5f));
}

// Levelling a generated sound brings it to its target (or to the ceiling, or to the end of
// the master range), and the levelled sound renders finite with its peak under -1 dBFS.
TEST(Level, GeneratedSoundsLandOnTargetUnderTheCeiling)
{
    const char* roles[] = {"Bass", "Lead", "Pad", "Pluck", "Keys", "Chord", "Stab", "Arp", "Bell", "FX"};
    const char* genres[] = {"Dubstep", "Trance", "Deep House"};
    for (const char* genre : genres)
        for (const char* role : roles)
        {
            const auto record = generatePresetRecord(genre, role, 20240601u);
            const auto first = tx::levelGeneratedPreset(record);
            ASSERT_FALSE(first.silent) << genre << " " << role;

            auto values = tx::resolvePresetValues(record);
            // Added last so that it overrides a master the record itself may carry, since the loop
            // below sets values in order.
            values.emplace_back(tx::kGlobalBase, first.master);
            auto engine = std::make_unique<tx::Engine>();
            for (const auto& [index, value] : values)
                engine->setParam(index, value);
            // Tempo and sample rate are the levelling constants, so that this second measurement
            // can be compared with the first.
            engine->bpm = tx::kLevelBpm;
            engine->prepareEngine(tx::kLevelSampleRate);
            std::vector<float> left, right;
            const auto second = tx::renderAndMeasure(*engine, record.category, left, right);

            const auto what = std::string(genre) + " " + role + " " + record.name + " first " + std::to_string(first.loudnessDb) + "/" + std::to_string(dB(first.peak)) + " c " + std::to_string(first.correctionDb) + " m " + std::to_string(first.master) + " second peak " + std::to_string(dB(second.peak));
            EXPECT_FALSE(measure::hasNonFiniteOrDenormal(left)) << what;
            EXPECT_FALSE(measure::hasNonFiniteOrDenormal(right)) << what;
            EXPECT_LE(dB(second.peak), -1.0f + 0.1f) << what;
            // A master at the end of its range or a peak held by the ceiling can leave the sound
            // short of its target, so loudness is checked only when neither applies. The bound of
            // -1.2 leaves 0.2 dB for the second render to differ.
            const bool clamped = first.master <= -24.0f || first.master >= 6.0f;
            const bool atCeiling = dB(second.peak) > -1.2f;
            if (!clamped && !atCeiling)
            {
                EXPECT_NEAR(second.loudnessDb, tx::loudnessTarget(record.category), 0.3f) << what;
            }
            EXPECT_GE(first.master, -24.0f);
            EXPECT_LE(first.master, 6.0f);
        }
}

TEST(GeneratedDocument, CarriesTheRecordWithTheLevelledMaster)
{
    tx::GeneratedPreset record;
    record.name = "Neon Lead";
    record.genre = "Synthwave";
    record.category = "Lead";
    record.macroNames = {"Bright", "Morph", "", "Space"};
    record.params = {{"flt_type", "svf_lp"}, {"master", -3.0}, {"osc_a_on", 1}};

    // The master passed in wins over the record's own -3.
    const auto text = generatedPresetDocument(record, -7.25f);
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_FALSE(text.endsWith("\n"));
    juce::var doc;
    ASSERT_TRUE(juce::JSON::parse(text, doc).wasOk());

    auto* object = doc.getDynamicObject();
    ASSERT_NE(object, nullptr);
    juce::StringArray keys;
    for (const auto& p : object->getProperties())
        keys.add(p.name.toString());
    EXPECT_EQ(keys, juce::StringArray({"format", "version", "name", "genre", "category", "author", "macros", "params"}));
    EXPECT_EQ(doc["format"].toString(), "tonnix-preset");
    EXPECT_EQ(int(doc["version"]), 2);
    EXPECT_EQ(doc["author"].toString(), "Generated");
    EXPECT_EQ(doc["name"].toString(), "Neon Lead");
    EXPECT_EQ(doc["macros"].size(), 4);
    EXPECT_EQ(doc["macros"][2].toString(), "");

    juce::StringArray params;
    for (const auto& p : doc["params"].getDynamicObject()->getProperties())
        params.add(p.name.toString());
    EXPECT_EQ(params, juce::StringArray({"flt_type", "master", "osc_a_on"}));   // master in its place
    EXPECT_EQ(doc["params"]["flt_type"].toString(), "svf_lp");
    EXPECT_NEAR(double(doc["params"]["master"]), -7.25, 1e-6);

    record.params = {{"osc_a_on", 1}};
    const auto appended = juce::JSON::parse(generatedPresetDocument(record, 1.5f));
    const auto& props = appended["params"].getDynamicObject()->getProperties();
    ASSERT_EQ(props.size(), 2);
    // With no master in the record it is appended after the other parameters.
    EXPECT_EQ(props.getName(1).toString(), "master");
}

#if defined(__SSE__)
// The render flushes denormals itself, like the audio callback, whatever mode the calling
// thread is in, and hands the thread back in its own mode.
TEST(Level, OfflineRenderFlushesDenormalsAndRestoresTheCallersMode)
{
    const unsigned saved = _mm_getcsr();
    // 0x8040 covers the flush-to-zero and denormals-are-zero bits of the SSE control register.
    // Both are cleared, so the render starts in a mode that keeps denormals.
    _mm_setcsr(saved & ~0x8040u);

    tx::GeneratedPreset record = generatePresetRecord("Dub Techno", "Pad", 77u);
    auto engine = std::make_unique<tx::Engine>();
    for (const auto& [index, value] : tx::resolvePresetValues(record))
        engine->setParam(index, value);
    engine->prepareEngine(tx::kLevelSampleRate);
    std::vector<float> left, right;
    const auto result = tx::renderAndMeasure(*engine, record.category, left, right);

    // Has to be read before the saved mode is put back, which would overwrite the evidence. The
    // bits must be clear again although the render works with them set.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u);
    _mm_setcsr(saved);
    EXPECT_FALSE(result.silent);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(left));
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(right));
}
#endif
