#pragma once

// Offline render and loudness correction of a generated sound. Plain C++ (no framework),
// so the factory preset tool levels its presets with exactly the procedure Generate uses.

#include "processor/Audition.h"

#include <string>
#include <utility>
#include <vector>

namespace tx
{
class Engine;
struct GeneratedPreset;

constexpr double kLevelSampleRate = 48000.0;
constexpr int kLevelBlock = 256;
constexpr float kLevelBpm = 124.0f;
constexpr float kLevelVelocity = 0.85f;
constexpr float kPeakCeilingDb = -1.0f;
constexpr float kMasterLevelMinDb = -24.0f;   // narrower than the parameter's own range
constexpr float kMasterLevelMaxDb = 6.0f;
constexpr float kSilentDb = -120.0f;
// A render whose peak stays below this measured nothing worth levelling (a slow attack,
// a late start): its master level is kept rather than pushed to the maximum gain.
constexpr float kAudiblePeakDb = -80.0f;

// Gated loudness in dB (50 ms windows, relative gate 20 dB below the loudest window) and
// the linear peak of the counted samples; (-120, 0) when shorter than one window.
std::pair<float, float> measureLoudness(const float* left, const float* right, int numSamples, double sampleRate);

// Loudness the category is levelled to: "FX" -19, "Pad" -18, everything else -17 dB.
float loudnessTarget(const std::string& category);

// Samples rendered for a phrase at kLevelSampleRate: its last note end plus one second.
int levelRenderLength(const std::vector<PreviewNote>& phrase);

// The master correction in dB for a measured render: towards the target, never lifting
// the peak above the ceiling; 0 for a render that measured (nearly) silent.
float levelCorrection(float loudnessDb, float peak, float targetDb);

// The new master: the current master plus the correction, limited to -24 .. +6 dB.
float levelledMaster(float master, float correctionDb);

struct LevelResult
{
    float master = -6.0f;        // the new "master" value
    float loudnessDb = kSilentDb;
    float peak = 0.0f;
    float correctionDb = 0.0f;
    int renderLength = 0;
    bool silent = true;
};

// (parameter index, real value) pairs as the record's ids and choice texts resolve;
// unknown ids are left out, an unknown choice text keeps the pair's number.
std::vector<std::pair<int, float>> resolvePresetValues(const GeneratedPreset& record);

// Renders the sound (already set on an engine prepared at kLevelSampleRate) with the
// category's audition phrase in 256-sample blocks, denormals flushed, and measures it.
LevelResult renderAndMeasure(Engine& engine, const std::string& category, std::vector<float>& left,
                             std::vector<float>& right);

// The procedure on a private engine for resolved values: set the values in order, 124 bpm,
// prepare at 48 kHz (so the master gain starts at the sound's level), render the
// category's phrase, measure, correct the master.
LevelResult levelSoundValues(const std::vector<std::pair<int, float>>& values, const std::string& category);

// The whole procedure for a generated record, on a private engine.
LevelResult levelGeneratedPreset(const GeneratedPreset& record);
} // namespace tx
