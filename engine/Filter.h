#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace tx
{
// Filter type choice indices.
enum FilterType : int
{
    kFilterSvfLp = 0,
    kFilterSvfBp = 1,
    kFilterSvfHp = 2,
    kFilterSvfNotch = 3,
    kFilterLadderLp24 = 4,
    kFilterLadderLp12 = 5,
    kFilterComb = 6,
    kFilterFormant = 7,
};
constexpr int kNumFilterTypes = 8;

// Length of a comb line for a sample rate: long enough for a delay of one cycle at 15 Hz.
// Rates that are not finite and positive count as 48 kHz; absurd rates are capped so a bad
// value cannot make the engine allocate without bound.
int combLineLength(double sampleRate) noexcept;

// One stereo filter slot of a voice. The constructor sizes the comb lines for the default
// 48 kHz, so a slot can never be run with unsized lines; prepareFilterState resizes them
// for the engine's rate.
struct FilterState
{
    // Per channel: [0] [1] state-variable integrators, [2]..[5] ladder stages, [6] comb
    // damping, [7]..[9] and [10]..[12] the two integrators of the three formant bands.
    float memory[2][13] = {};
    std::vector<float> comb[2];
    int writeIndex = 0;
    // Number of comb samples written since the last reset (at most the line length). Writes
    // run from index 0 upwards after a reset, so a sample at or beyond this extent reads as
    // zero: a reset clears the lines without touching them, whatever the sample rate.
    int combUsed = 0;
    int type = 0;
    float sampleRate = 48000.0f;
    // The coefficients. The state-variable's four and the ladder's four lie in rows, which
    // the voice kernels load for all their lanes at once. The norms are reciprocals the
    // kernel would otherwise divide by on every sample.
    float g = 0.1f;
    float k = 2.0f;
    float svfNorm = 1.0f; // 1 / (1 + k g + g^2)
    float driveGain = 1.0f;
    float ladderG = 0.1f;
    float ladderFeedback = 0.0f;
    float ladderStateNorm = 1.0f; // 1 / (1 + g)
    float ladderInputNorm = 1.0f; // 1 / (1 + ladderFeedback G^4)
    float driveComp = 1.0f;
    float combDelay = 100.0f;
    float combFeedback = 0.5f;
    float formantG[3] = {};
    float formantK[3] = {};
    float formantNorm[3] = {1.0f, 1.0f, 1.0f};
    // The arguments of the last design: an unmodulated slot skips its tangents. The type
    // starts out of range so the first design always runs. Type to drive lie side by side,
    // as in FilterControls: the voices compare their bits in one go.
    int designedType = -1;
    float designedCutoff = 0.0f;
    float designedResonance = 0.0f;
    float designedDrive = 0.0f;
    float designedRate = 0.0f;
    size_t designedLength = 0;

    FilterState();
};

// Resizes both comb lines for the sample rate, then clears the slot. Allocates: call only
// from prepareEngine, never while rendering.
void prepareFilterState(FilterState& f, double sampleRate);

// Clears both channels' memories and the comb lines (their length stays), in constant time.
void resetFilterState(FilterState& f) noexcept;

// Designs the coefficients; once per control block and slot.
void setFilterCoefficients(FilterState& f, int type, float cutoff, float resonance, float drive, float sampleRate) noexcept;

// The response of a designed slot at a frequency in Hz, for a signal small enough that its
// saturating stages pass it unchanged: the transfer function of the arithmetic filterTick
// runs with the slot's current coefficients (the drive, a saturation, is left out). An
// unknown type passes its input. What the editor's response view draws.
std::complex<double> filterResponse(const FilterState& f, double frequency) noexcept;

// One sample of one channel. For the comb, channel 0 must come before channel 1 (they
// share one write position, advanced after channel 1).
float filterTick(FilterState& f, int channel, float x) noexcept;

// The block values of one slot, taken by the voice from its (modulated) parameters. Type to
// drive lie side by side (see FilterState's last design).
struct FilterControls
{
    bool on = false;
    int type = kFilterSvfLp;
    float cutoff = 1000.0f; // Hz, key tracking already applied
    float resonance = 0.0f;
    float drive = 0.0f;
    float mix = 1.0f; // 0 dry .. 1 filtered
};

// Cutoff multiplier for key tracking: one octave per octave at track 1, centred on note 60;
// 2^keyTrackExponent.
float keyTrackMultiplier(float pitch, float keyTrack) noexcept;
inline float keyTrackExponent(float pitch, float keyTrack) noexcept { return (pitch - 60.0f) * keyTrack / 12.0f; }

// Designs and runs one slot over a block of both buses in place. A slot that is off or at
// mix 0 leaves the buses bit-for-bit unchanged (at mix 0 the state still follows the input,
// so raising the mix later does not start from stale memories). Runs with flush-to-zero on.
void processFilterBlock(FilterState& f, const FilterControls& c, float sampleRate, float* left, float* right,
                        int numSamples) noexcept;

// The same slot of up to kMaxFilterVoices voices at once (all on, all of one type, as the
// voices' shared type parameter makes them), each over its own two buses of at most one
// control block: they run side by side, lane by lane the same arithmetic as
// processFilterBlock. The caller keeps flush-to-zero on (the engine's render does).
constexpr int kMaxFilterVoices = 16;
void processFilterVoices(FilterState* const* slots, const FilterControls* const* controls, float sampleRate,
                         float* const* left, float* const* right, int count, int numSamples) noexcept;

// The voices' filters run eight lanes a vector where the processor has them (the same bits as
// four); tests turn them off to compare.
bool wideFilterLanesAvailable();
void allowWideFilterLanes(bool allowed);
} // namespace tx
