// A voice block's sources: the sub, the noise and the three oscillators rendered at the
// voice's pitch and routed into its six buses.
#include "engine/Engine.h"
#include "engine/Oscillators.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{
void routeToFilters(int route, bool parallel, const float* left, const float* right, VoiceBuses& b, int n)
{
    float *dl, *dr;
    switch (route)
    {
    case kRouteFilter2:
        dl = b.f2Left;
        dr = b.f2Right;
        break;
    case kRouteDirect:
        dl = b.directLeft;
        dr = b.directRight;
        break;
    case kRouteBoth:
        if (parallel)
        {
            for (int j = 0; j < n; ++j)
            {
                b.f1Left[j] += 0.5f * left[j];
                b.f1Right[j] += 0.5f * right[j];
                b.f2Left[j] += 0.5f * left[j];
                b.f2Right[j] += 0.5f * right[j];
            }
            return;
        }
        dl = b.f1Left;
        dr = b.f1Right;
        break;
    default:
        dl = b.f1Left;
        dr = b.f1Right;
        break;
    }
    for (int j = 0; j < n; ++j)
    {
        dl[j] += left[j];
        dr[j] += right[j];
    }
}

namespace
{
constexpr float kA4 = 440.0f;
// A note's frequency is kA4 x 2^noteExponent.
inline float noteExponent(float semitones) { return (semitones - 69.0f) / 12.0f; }

// Where a source's stereo block goes. A source that goes whole to one bus pair adds straight
// into it (the same sums as through a cleared pair); "both" in parallel routing halves it
// into two pairs, through the temporary pair and routeToFilters.
struct SourceTarget
{
    float* left;
    float* right;
    bool throughPair;
};

SourceTarget targetFor(int route, bool parallel, VoiceBuses& b, float* pairLeft, float* pairRight, int n)
{
    switch (route)
    {
    case kRouteFilter2: return {b.f2Left, b.f2Right, false};
    case kRouteDirect: return {b.directLeft, b.directRight, false};
    case kRouteBoth:
        if (parallel)
        {
            std::memset(pairLeft, 0, sizeof(float) * size_t(n));
            std::memset(pairRight, 0, sizeof(float) * size_t(n));
            return {pairLeft, pairRight, true};
        }
        return {b.f1Left, b.f1Right, false};
    default: return {b.f1Left, b.f1Right, false};
    }
}

void finishTarget(const SourceTarget& t, int route, bool parallel, VoiceBuses& b, int n)
{
    if (t.throughPair)
        routeToFilters(route, parallel, t.left, t.right, b, n);
}
} // namespace

OscBlockParams Engine::oscBlockParams(const float* offsets, int k) const
{
    const int b = kOscBase + kOscStride * k;
    OscBlockParams op;
    op.position = blockValueAt(offsets, b + 2);
    op.pitchOffset = blockValueAt(offsets, b + 3) * 12.0f + blockValueAt(offsets, b + 4) + blockValueAt(offsets, b + 5) / 100.0f;
    op.level = blockValueAt(offsets, b + 6);
    op.pan = blockValueAt(offsets, b + 7);
    op.voices = std::clamp(int(std::floor(blockValueAt(offsets, b + 8) + 0.5f)), 1, kMaxUnison);
    op.detune = blockValueAt(offsets, b + 9);
    op.width = blockValueAt(offsets, b + 10);
    for (int s = 0; s < 2; ++s)
    {
        op.warpType[s] = intParam(b + 12 + 2 * s);
        op.warpAmount[s] = op.warpType[s] == kWarpNone ? 0.0f : blockValueAt(offsets, b + 13 + 2 * s);
    }
    op.route = intParam(b + 16);
    return op;
}

TX_ALWAYS_INLINE OscBlockParams Engine::voiceOscParams(const Voice& v, int k, const float (*current)[kControlBlock]) const
{
    OscBlockParams own = oscModulated[k] ? oscBlockParams(v.modOffset, k) : oscBlockBase[k];
    own.table = blockTables[k];
    own.monoWanted = oscBlockBase[k].monoWanted;
    for (int s = 0; s < 2; ++s)
    {
        const int source = warpSourceIndex(own.warpType[s]);
        // Earlier oscillators, the sub and the noise have this block's output; the
        // oscillator itself and later ones only the previous block's.
        if (source >= 0)
            own.warpSource[s] = (source < k || source >= kNumOscillators) ? current[source] : v.lastBlock[source];
    }
    return own;
}

void Engine::renderSources(Voice& v, float p, bool serial, VoiceBuses& buses, float (*current)[kControlBlock], int n)
{
    const bool parallel = !serial;
    const float rate = float(sampleRate);
    float pairLeft[kControlBlock];
    float pairRight[kControlBlock];

    // A source that does not run gives zeros to whatever reads it (its history, once all zeros,
    // serves unread); in a short block every source's block is cleared, so the samples past
    // its end are zeros too.
    const unsigned zeroed = n < kControlBlock ? kAllSources : ~sourcesOn & ~(v.silentHistory & ~sourcesRead) & kAllSources;
    if (zeroed != 0)
        for (int s = 0; s < kNumBlockSources; ++s)
            if (zeroed & (1u << s))
                for (int g = 0; g < kControlBlock; g += 4)
                    simd::F4::zero().store(current[s] + g);

    const bool* on = sourceOn;
    if (on[kSourceSub])
    {
        const int route = intParam(kSubBase + 5);
        const SourceTarget t = targetFor(route, parallel, buses, pairLeft, pairRight, n);
        const float frequency = kA4 * v.subExp2(noteExponent(12.0f * float(intParam(kSubBase + 2)) + p));
        renderSub(v.subPhase, intParam(kSubBase + 1), frequency, blockValue(v, kSubBase + 3),
                  blockValue(v, kSubBase + 4), rate, t.left, t.right, current[kSourceSub], n, sourceRead[kSourceSub]);
        finishTarget(t, route, parallel, buses, n);
    }

    if (on[kSourceNoise])
    {
        const int route = intParam(kNoiseBase + 4);
        const SourceTarget t = targetFor(route, parallel, buses, pairLeft, pairRight, n);
        renderNoise(v.noiseState, intParam(kNoiseBase + 1), blockValue(v, kNoiseBase + 2),
                    blockValue(v, kNoiseBase + 3), rngState, t.left, t.right, current[kSourceNoise], n);
        finishTarget(t, route, parallel, buses, n);
    }

    const float baseFrequency = kA4 * v.pitchExp2(noteExponent(p));
    const auto renderOscillator = [&](int k, const OscBlockParams& op) {
        const SourceTarget t = targetFor(op.route, parallel, buses, pairLeft, pairRight, n);
        renderWavetableOsc(v.unisonPhase[k], op, baseFrequency, rate, t.left, t.right, current[k], n,
                           v.unisonCache[k]);
        finishTarget(t, op.route, parallel, buses, n);
    };
    for (int k = 0; k < kNumOscillators; ++k)
    {
        // The shared block values serve as they are unless this voice modulates them or a
        // warp reads another source's block.
        if (!on[k])
            continue;
        if (oscModulated[k] || oscReadsSources[k])
            renderOscillator(k, voiceOscParams(v, k, current));
        else
            renderOscillator(k, oscBlockBase[k]);
    }
}
} // namespace tx
