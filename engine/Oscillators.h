#pragma once

#include "params/Limits.h"

#include <cstdint>

// The sound sources of one voice for one control block: three wavetable oscillators
// with unison and two warp slots, the sub oscillator and the noise source, and their
// routing into the filter and direct buses.
namespace tx
{
struct Wavetable;

enum WarpType : int
{
    kWarpNone = 0,
    kWarpSync = 1,
    kWarpBendPlus = 2,
    kWarpBendMinus = 3,
    kWarpPwm = 4,
    kWarpMirror = 5,
    kWarpQuantize = 6,
    kWarpFold = 7,
    kWarpAsym = 8,
    kWarpFmA = 9,       // fm_a .. fm_noise: 9..13
    kWarpFmNoise = 13,
    kWarpAmA = 14,      // am_a .. am_sub: 14..17
    kWarpAmSub = 17,
    kWarpRmA = 18,      // rm_a .. rm_sub: 18..21
    kWarpRmSub = 21,
    kNumWarpTypes = 22
};

enum SourceRoute : int
{
    kRouteFilter1 = 0,
    kRouteFilter2 = 1,
    kRouteBoth = 2,
    kRouteDirect = 3
};

// Which source block (0..4: A, B, C, sub, noise) a warp type reads, or -1.
inline int warpSourceIndex(int type)
{
    if (type >= kWarpFmA && type <= kWarpFmNoise)
        return type - kWarpFmA;
    if (type >= kWarpAmA && type <= kWarpAmSub)
        return type - kWarpAmA;
    if (type >= kWarpRmA && type <= kWarpRmSub)
        return type - kWarpRmA;
    return -1;
}

// Harmonics a warp adds, as a factor on the phase increment for the mip choice.
float warpMipFactor(int warpType, float amount);

// The block values of one wavetable oscillator.
struct OscBlockParams
{
    const Wavetable* table = nullptr;
    float position = 0.0f;
    float pitchOffset = 0.0f;    // semitones
    float level = 1.0f;
    float pan = 0.0f;
    int voices = 1;              // unison copies, 1..16
    float detune = 0.0f;
    float width = 0.0f;
    int warpType[2] = {0, 0};
    float warpAmount[2] = {0.0f, 0.0f};
    const float* warpSource[2] = {nullptr, nullptr}; // mono block of the FM/AM/RM source
    int route = kRouteFilter1;
    // The mono output is read by a warp, or kept as the history of the block before the next
    // render; unwarped copies skip it otherwise.
    bool monoWanted = true;
};

// Per-voice, per-oscillator values that depend only on slowly changing knobs (pitch offset,
// unison count, detune, width, pan): recomputed only when one of them changes, so the
// block loop pays no exponentials or trigonometry for them.
struct UnisonCache
{
    int voices = 0;            // 0: nothing cached yet
    float detune = -1.0f;
    float width = -1.0f;
    float pan = -2.0f;
    float pitchOffset = 0.0f;          // semitones of the last block, and 2^(offset / 12)
    float pitchRatio = 1.0f;
    float ratio[kMaxUnison] = {};      // 2^(spread x detune x 50 / 1200)
    float leftGain[kMaxUnison] = {};   // equal-power gains of each copy's pan, before the level
    float rightGain[kMaxUnison] = {};
    float sqrtVoices = 1.0f;           // sqrt(voices) and 1 / voices
    float monoGain = 1.0f;
    double mipLowKey = -1.0;           // the increments (with warps) of the outer copies, and
    double mipHighKey = -1.0;          // their mip levels
    int mipLow = 0;
    int mipHigh = 0;
    unsigned version = 0;              // bumped whenever the ratios or gains above change

    // What the copies of an unwarped block read, kept while pitch, level, table and frames
    // stand (a held note asks for the same block after block): each copy's increment, its
    // two rows, and its gains with the level.
    unsigned blockVersion = ~0u;       // `version` the values below were made from
    double blockBaseInc = -1.0;
    double blockWarpFactor = -1.0;
    float blockLevel = -1.0f;
    const void* blockTable = nullptr;
    int blockFrame0 = -1, blockFrame1 = -1;
    bool blockSimpleInc = false;       // every increment below one cycle per sample
    double inc[kMaxUnison] = {};
    const float* row0[kMaxUnison] = {};
    const float* row1[kMaxUnison] = {};
    float copyLeft[kMaxUnison] = {};
    float copyRight[kMaxUnison] = {};

    // The inputs of the last block without warp types, and the frames they gave: a block
    // with the same inputs goes straight to its phases and reads.
    bool keptValid = false;
    OscBlockParams kept;
    float keptBaseFrequency = 0.0f, keptSampleRate = 0.0f;
    float keptFrameMix = 0.0f;
    bool keptTwoRows = false;

    // The table is known here only by its address: once a table has been replaced it may be
    // freed and the next one built at the same address, so what was read from it goes.
    void forgetTable()
    {
        keptValid = false;
        blockTable = nullptr;
    }
};

// The six buses of a voice block.
struct VoiceBuses
{
    float f1Left[kControlBlock];
    float f1Right[kControlBlock];
    float f2Left[kControlBlock];
    float f2Right[kControlBlock];
    float directLeft[kControlBlock];
    float directRight[kControlBlock];
};

// Equal-power pan: a centred source passes at unity on both channels.
void panGains(float pan, float& left, float& right);

// Adds the oscillator into left/right (the voice's temporary pair, or a bus it goes to
// whole) and writes its mono output. Phases stay in 0..1 whatever the increment.
// Unison copies read in eight lanes where the processor has them (the same bits as in four);
// tests turn them off to compare.
bool wideUnisonLanesAvailable();
void allowWideUnisonLanes(bool allowed);

void renderWavetableOsc(double* phases, const OscBlockParams& p, float baseFrequency, float sampleRate, float* left,
                        float* right, float* mono, int numSamples, UnisonCache& cache);

// The sine comes from fast polynomials within two roundings of the library's, unless
// `exactSine`: a warp that frequency-modulates by the sub's block would magnify any rounding.
void renderSub(double& phase, int shape, float frequency, float level, float pan, float sampleRate, float* left,
               float* right, float* mono, int numSamples, bool exactSine = false);

// Draws from the engine's random source per sample and channel.
void renderNoise(float state[2][3], int type, float level, float pan, std::uint32_t& rng, float* left, float* right,
                 float* mono, int numSamples);

void routeToFilters(int route, bool parallel, const float* left, const float* right, VoiceBuses& buses,
                    int numSamples);
} // namespace tx
