#include "engine/Filter.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
constexpr double kDefaultRate = 48000.0;
constexpr double kMaxCombRate = 768000.0;

// Memories that decay below this are set to zero, so silence never leaves denormals behind
// even where the caller has not switched flush-to-zero on.
inline float flushTiny(float x) noexcept { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// NaN-safe clamp: a NaN takes the lower bound.
inline float clampSafe(float x, float lo, float hi) noexcept { return std::fmin(std::fmax(x, lo), hi); }

const float kFormantTable[5][3] = {
    {730.0f, 1090.0f, 2440.0f}, {530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},  {300.0f, 870.0f, 2240.0f}};

// The per-sample kernels work on any state with FilterState's field names: the slot itself
// (filterTick) or a local copy of it (the block loop). The copy matters: the buses are plain
// float pointers, so with the slot's own fields every store to a bus would force the
// compiler to reload every coefficient and memory. A local copy lives in registers.
struct Kernel
{
    float g, k, svfNorm, ladderG, ladderFeedback, ladderStateNorm, ladderInputNorm, driveGain, driveComp;
    float combDelay, combFeedback;
    float formantG[3], formantK[3], formantNorm[3];
    float memory[2][13];
    float* line[2];
    int length, writeIndex, combUsed;

    explicit Kernel(FilterState& f) noexcept
        : g(f.g), k(f.k), svfNorm(f.svfNorm), ladderG(f.ladderG), ladderFeedback(f.ladderFeedback),
          ladderStateNorm(f.ladderStateNorm), ladderInputNorm(f.ladderInputNorm), driveGain(f.driveGain),
          driveComp(f.driveComp), combDelay(f.combDelay), combFeedback(f.combFeedback),
          line{f.comb[0].data(), f.comb[1].data()},
          length(int(std::min(f.comb[0].size(), f.comb[1].size()))), writeIndex(f.writeIndex), combUsed(f.combUsed)
    {
        for (int j = 0; j < 3; ++j)
        {
            formantG[j] = f.formantG[j];
            formantK[j] = f.formantK[j];
            formantNorm[j] = f.formantNorm[j];
        }
        std::copy(&f.memory[0][0], &f.memory[0][0] + 26, &memory[0][0]);
    }

    void storeTo(FilterState& f) const noexcept
    {
        std::copy(&memory[0][0], &memory[0][0] + 26, &f.memory[0][0]);
        f.writeIndex = writeIndex;
        f.combUsed = combUsed;
    }
};

inline float* combLine(FilterState& f, int channel) noexcept { return f.comb[channel].data(); }
inline float* combLine(Kernel& s, int channel) noexcept { return s.line[channel]; }
inline int combLength(const FilterState& f) noexcept { return int(std::min(f.comb[0].size(), f.comb[1].size())); }
inline int combLength(const Kernel& s) noexcept { return s.length; }

template <class S>
inline float drive(const S& f, float x) noexcept
{
    if (f.driveGain > 1.0f)
        return std::tanh(f.driveGain * x) * f.driveComp * 1.5f;
    return x;
}

// One zero-delay-feedback state-variable step; returns the band-pass, writes lp and hp.
inline float svfStep(float x, float g, float k, float norm, float& m0, float& m1, float& lp, float& hp) noexcept
{
    hp = (x - (k + g) * m0 - m1) * norm;
    const float v = g * hp;
    const float bp = v + m0;
    m0 = flushTiny(v + bp);
    lp = g * bp + m1;
    m1 = flushTiny(g * bp + lp);
    return bp;
}

template <int Type, class S>
inline float svfTick(S& f, float* m, float x) noexcept
{
    float lp, hp;
    const float bp = svfStep(x, f.g, f.k, f.svfNorm, m[0], m[1], lp, hp);
    if constexpr (Type == kFilterSvfLp)
        return lp;
    else if constexpr (Type == kFilterSvfBp)
        return f.k * bp;
    else if constexpr (Type == kFilterSvfHp)
        return hp;
    else
        return x - f.k * bp;
}

inline float onePole(float in, float G, float& s) noexcept
{
    const float v = (in - s) * G;
    const float y = v + s;
    s = flushTiny(v + y);
    return y;
}

template <int Type, class S>
inline float ladderTick(S& f, float* m, float x) noexcept
{
    const float G = f.ladderG;
    const float fb = f.ladderFeedback;
    const float S4 = (G * G * G * m[2] + G * G * m[3] + G * m[4] + m[5]) * f.ladderStateNorm;
    const float u = std::tanh((x - fb * S4) * f.ladderInputNorm);
    const float y1 = onePole(u, G, m[2]);
    const float y2 = onePole(y1, G, m[3]);
    if constexpr (Type == kFilterLadderLp12)
    {
        // The last two stages run even though LP12 taps the second: they are the same filter.
        const float y3 = onePole(y2, G, m[4]);
        onePole(y3, G, m[5]);
        return y2 * (1.0f + 0.5f * fb);
    }
    else
    {
        const float y3 = onePole(y2, G, m[4]);
        const float y4 = onePole(y3, G, m[5]);
        return y4 * (1.0f + 0.5f * fb);
    }
}

template <class S>
inline float combTick(S& f, int channel, float* m, float x) noexcept
{
    float* line = combLine(f, channel);
    const int length = combLength(f);
    if (length < 4 || f.writeIndex >= length)
        return x; // cannot happen after construction; never index an unsized line
    float p = float(f.writeIndex) - f.combDelay;
    if (p < 0.0f)
        p += float(length);
    const int i0 = std::min(int(p), length - 1);
    const float frac = p - float(i0);
    const int i1 = (i0 + 1 == length) ? 0 : i0 + 1;
    // Beyond the extent written since the last reset the line reads as zero.
    const float a = i0 < f.combUsed ? line[i0] : 0.0f;
    const float b = i1 < f.combUsed ? line[i1] : 0.0f;
    const float y = a + frac * (b - a);
    m[6] = flushTiny(m[6] + (y - m[6]) * 0.6f);
    line[f.writeIndex] = std::tanh(m[6] * f.combFeedback + x);
    if (channel == 1)
    {
        f.combUsed = std::max(f.combUsed, f.writeIndex + 1);
        f.writeIndex = (f.writeIndex + 1 == length) ? 0 : f.writeIndex + 1;
    }
    return (y + x) * 0.5f;
}

template <class S>
inline float formantTick(S& f, float* m, float x) noexcept
{
    float lp, hp;
    const float b1 = svfStep(x, f.formantG[0], f.formantK[0], f.formantNorm[0], m[7], m[10], lp, hp);
    const float b2 = svfStep(x, f.formantG[1], f.formantK[1], f.formantNorm[1], m[8], m[11], lp, hp);
    const float b3 = svfStep(x, f.formantG[2], f.formantK[2], f.formantNorm[2], m[9], m[12], lp, hp);
    return 1.6f * (f.formantK[0] * b1 + 0.7f * f.formantK[1] * b2 + 0.45f * f.formantK[2] * b3);
}

template <int Type, class S>
inline float tick(S& f, int channel, float x) noexcept
{
    float* m = f.memory[channel];
    x = drive(f, x);
    if constexpr (Type <= kFilterSvfNotch)
        return svfTick<Type>(f, m, x);
    else if constexpr (Type == kFilterLadderLp24 || Type == kFilterLadderLp12)
        return ladderTick<Type>(f, m, x);
    else if constexpr (Type == kFilterComb)
        return combTick(f, channel, m, x);
    else
        return formantTick(f, m, x);
}

template <int Type>
void runBlock(FilterState& slot, float mix, float* left, float* right, int n) noexcept
{
    Kernel f(slot);
    if (mix == 0.0f)
    {
        // Dry: the state follows the input, the buses stay exactly as they are.
        for (int i = 0; i < n; ++i)
        {
            tick<Type>(f, 0, left[i]);
            tick<Type>(f, 1, right[i]);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float l = left[i];
            const float r = right[i];
            const float yl = tick<Type>(f, 0, l);
            const float yr = tick<Type>(f, 1, r);
            left[i] = l + mix * (yl - l);
            right[i] = r + mix * (yr - r);
        }
    }
    f.storeTo(slot);
}

void designFormants(FilterState& f, float fc, float r, float sr) noexcept
{
    const float v = clampSafe(std::log(fc / 20.0f) / std::log(1000.0f), 0.0f, 1.0f);
    const float position = 4.0f * v;
    const int row = std::min(int(position), 3);
    const float blend = position - float(row);
    const float k = 1.0f / (16.0f * r + 4.0f);
    for (int j = 0; j < 3; ++j)
    {
        const float a = kFormantTable[row][j];
        const float b = kFormantTable[row + 1][j];
        const float freq = std::min(a + blend * (b - a), 0.45f * sr);
        f.formantG[j] = std::tan(float(M_PI) * freq / sr);
        f.formantK[j] = k;
        f.formantNorm[j] = 1.0f / (1.0f + k * f.formantG[j] + f.formantG[j] * f.formantG[j]);
    }
}
} // namespace

int combLineLength(double sampleRate) noexcept
{
    const double rate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? std::min(sampleRate, kMaxCombRate) : kDefaultRate;
    return 4 + int(rate / 15.0);
}

FilterState::FilterState()
{
    const size_t length = size_t(combLineLength(kDefaultRate));
    comb[0].assign(length, 0.0f);
    comb[1].assign(length, 0.0f);
}

void prepareFilterState(FilterState& f, double sampleRate)
{
    const size_t length = size_t(combLineLength(sampleRate));
    f.comb[0].assign(length, 0.0f);
    f.comb[1].assign(length, 0.0f);
    resetFilterState(f);
}

void resetFilterState(FilterState& f) noexcept
{
    for (auto& channel : f.memory)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
    f.writeIndex = 0;
    f.combUsed = 0;
}

void setFilterCoefficients(FilterState& f, int type, float cutoff, float resonance, float drive, float sampleRate) noexcept
{
    if (std::isfinite(sampleRate) && sampleRate > 0.0f)
        f.sampleRate = sampleRate;
    const float sr = f.sampleRate;
    const size_t length = f.comb[0].size();
    if (type == f.designedType && cutoff == f.designedCutoff && resonance == f.designedResonance
        && drive == f.designedDrive && sr == f.designedRate && length == f.designedLength)
        return; // same arguments, same coefficients
    f.designedType = type;
    f.designedCutoff = cutoff;
    f.designedResonance = resonance;
    f.designedDrive = drive;
    f.designedRate = sr;
    f.designedLength = length;
    f.type = type;
    const float fc = clampSafe(cutoff, 10.0f, 0.49f * sr);
    const float r = clampSafe(resonance, 0.0f, 1.0f);
    const float d = clampSafe(drive, 0.0f, 1.0f);

    f.g = std::tan(float(M_PI) * fc / sr);
    f.ladderG = f.g / (1.0f + f.g);
    f.k = 2.0f - 1.98f * r;
    f.ladderFeedback = 4.2f * r;
    f.driveGain = 1.0f + 9.0f * d * d;
    f.driveComp = 1.0f / std::sqrt(f.driveGain);
    f.svfNorm = 1.0f / (1.0f + f.k * f.g + f.g * f.g);
    f.ladderStateNorm = 1.0f / (1.0f + f.g);
    const float G2 = f.ladderG * f.ladderG;
    f.ladderInputNorm = 1.0f / (1.0f + f.ladderFeedback * G2 * G2);

    if (type == kFilterComb)
    {
        f.combFeedback = 0.5f + 0.48f * r;
        f.combDelay = std::max(2.0f, std::min(sr / fc, float(std::min(length, f.comb[1].size())) - 3.0f));
    }
    else if (type == kFilterFormant)
    {
        designFormants(f, fc, r, sr);
    }
}

float filterTick(FilterState& f, int channel, float x) noexcept
{
    channel = channel == 1 ? 1 : 0;
    switch (f.type)
    {
    case kFilterSvfLp: return tick<kFilterSvfLp>(f, channel, x);
    case kFilterSvfBp: return tick<kFilterSvfBp>(f, channel, x);
    case kFilterSvfHp: return tick<kFilterSvfHp>(f, channel, x);
    case kFilterSvfNotch: return tick<kFilterSvfNotch>(f, channel, x);
    case kFilterLadderLp24: return tick<kFilterLadderLp24>(f, channel, x);
    case kFilterLadderLp12: return tick<kFilterLadderLp12>(f, channel, x);
    case kFilterComb: return tick<kFilterComb>(f, channel, x);
    case kFilterFormant: return tick<kFilterFormant>(f, channel, x);
    default: return x;
    }
}

float keyTrackMultiplier(float pitch, float keyTrack) noexcept
{
    return std::exp2((pitch - 60.0f) * keyTrack / 12.0f);
}

void processFilterBlock(FilterState& f, const FilterControls& c, float sampleRate, float* left, float* right,
                        int numSamples) noexcept
{
    if (!c.on || numSamples <= 0)
        return;
    setFilterCoefficients(f, c.type, c.cutoff, c.resonance, c.drive, sampleRate);
    const float mix = clampSafe(c.mix, 0.0f, 1.0f);
    switch (f.type)
    {
    case kFilterSvfLp: runBlock<kFilterSvfLp>(f, mix, left, right, numSamples); break;
    case kFilterSvfBp: runBlock<kFilterSvfBp>(f, mix, left, right, numSamples); break;
    case kFilterSvfHp: runBlock<kFilterSvfHp>(f, mix, left, right, numSamples); break;
    case kFilterSvfNotch: runBlock<kFilterSvfNotch>(f, mix, left, right, numSamples); break;
    case kFilterLadderLp24: runBlock<kFilterLadderLp24>(f, mix, left, right, numSamples); break;
    case kFilterLadderLp12: runBlock<kFilterLadderLp12>(f, mix, left, right, numSamples); break;
    case kFilterComb: runBlock<kFilterComb>(f, mix, left, right, numSamples); break;
    case kFilterFormant: runBlock<kFilterFormant>(f, mix, left, right, numSamples); break;
    default: break; // an unknown type passes the buses unchanged
    }
}

void processFilterPair(FilterState& f1, const FilterControls& c1, FilterState& f2, const FilterControls& c2,
                       bool serial, float sampleRate, float* f1Left, float* f1Right, float* f2Left, float* f2Right,
                       int numSamples) noexcept
{
    processFilterBlock(f1, c1, sampleRate, f1Left, f1Right, numSamples);
    if (serial)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            f2Left[i] += f1Left[i];
            f2Right[i] += f1Right[i];
        }
    }
    processFilterBlock(f2, c2, sampleRate, f2Left, f2Right, numSamples);
}
} // namespace tx
