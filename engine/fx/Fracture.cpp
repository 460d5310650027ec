/*
 * Records the input into a circular capture without pause and, at each grid step, draws whether to
 * replay the most recent slice of it. The step clock free-runs in samples and is realigned to the
 * song position at the start of each block while the host plays. A trigger fixes the slice's
 * start, length, direction and rate together; the sample loop then reads it round and round,
 * crossfaded against the input by a smoothed gate.
 */
#include "engine/fx/Fracture.h"

#include "engine/Random.h"
#include "engine/fx/FxMath.h"
#include "params/MusicalTables.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
constexpr float kCaptureSeconds = 4.0f;
constexpr int kMinSlice = 64;
constexpr double kEdgeFade = 96.0;  // samples of fade at both ends of a slice
constexpr float kGateOpen = 1e-4f;
// Transpositions a pitched repeat chooses from, in semitones.
constexpr int kTranspose[6] = {-12, -7, -5, 5, 7, 12};

// ppq modulo the step length, floored so that a song position before zero (pre-roll)
// lands on the same grid as the positions after it.
double positionInStep(double ppq, double beats)
{
    double m = ppq - std::floor(ppq / beats) * beats;
    // Rounding can land a tiny negative position exactly on the step length, and the negated test
    // also catches a result that is not a number. Otherwise -0.25 with one-beat steps gives 0.75.
    if (!(m >= 0.0 && m < beats))
        m = 0.0;
    return m;
}
} // namespace

void Fracture::prepare(float rate)
{
    sampleRate = rate;
    for (std::vector<float>& b : buffer)
        b.assign(std::size_t(int(kCaptureSeconds * rate)), 0.0f);
    // Every index into the capture refers to the old length: start over.
    write = 0;
    clock = 0.0;
    repeating = false;
    sliceStart = 0;
    sliceLength = 1;
    slicePos = 0.0;
    sliceRate = 1.0;
    gate = 0.0f;
}

// The slice fields may keep old values, because with the gate at zero nothing reads them until a
// trigger sets them again.
void Fracture::reset()
{
    for (std::vector<float>& b : buffer)
        std::fill(b.begin(), b.end(), 0.0f);
    repeating = false;
    gate = 0.0f;
}

void Fracture::process(float* left, float* right, int count, const FxContext& ctx, std::uint32_t& rng)
{
    const int n = int(std::min(buffer[0].size(), buffer[1].size()));
    if (n == 0)
        return;
    const int grid = int(finiteOr(ctx.params[fxp::frcGrid], 0.0f));
    const int slice = int(finiteOr(ctx.params[fxp::frcRepeat], 0.0f));
    const float chance = ctx.params[fxp::frcChance];
    const float reverse = ctx.params[fxp::frcReverse];
    const float pitch = ctx.params[fxp::frcPitch];
    const float mix = ctx.params[fxp::frcMix];
    const float sr = sampleRate;

    const float bpm = std::max(20.0f, finiteOr(ctx.bpm, 120.0f));
    const float bar = 60.0f / bpm * sr * 4.0f;
    const float gridBars = fractureGridBars(grid);
    const double gridLen = double(gridBars * bar);
    const int sliceSamples = int(fractureSliceBars(slice) * bar);
    int length = int(gridLen) < sliceSamples ? int(gridLen) : (sliceSamples >= kMinSlice ? sliceSamples : kMinSlice);
    // The capture limits the slice at slow tempos: at 20 bpm and 48 kHz a bar is 576000 samples,
    // the capture 192000.
    length = std::min(std::max(length, 1), n);
    const float a = std::exp(-1.0f / (0.003f * sr));

    bool trigger = false;
    if (ctx.hostPlaying && std::isfinite(ctx.ppq))
    {
        const double beats = double(gridBars) * 4.0;
        const double hostClock = positionInStep(ctx.ppq, beats) / beats * gridLen;
        // With a step of 24000 samples, a clock of 23990 against a host position of 246 triggers,
        // since 11990 > 246. If the sample loop has already wrapped the clock to 5, the difference
        // is negative and the step does not fire twice.
        trigger = clock - 0.5 * gridLen > hostClock;  // wrapped into a new step, or jumped back
        clock = hostClock;
    }

    float* buf0 = buffer[0].data();
    float* buf1 = buffer[1].data();
    for (int i = 0; i < count; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];
        buf0[write] = inL;
        buf1[write] = inR;
        if (++write >= n)
            write = 0;

        clock += 1.0;
        if (clock >= gridLen)
        {
            clock -= gridLen;
            trigger = true;
        }
        if (trigger)
        {
            step = (step + 1) % 16;
            repeating = chance > uniformDraw(rng);
            if (repeating)
            {
                sliceLength = length;
                slicePos = 0.0;
                // The index has already advanced, so the slice ends at the current sample; adding
                // n keeps the difference from going negative.
                sliceStart = (write + n - length) % n;  // the latest samples, this one included
                sliceReverse = reverse > uniformDraw(rng);
                if (pitch > uniformDraw(rng))
                    sliceRate = std::exp2(double(kTranspose[xorshiftStep(rng) % 6u]) / 12.0);
                else
                    sliceRate = 1.0;
            }
            trigger = false;
        }

        // The slice keeps playing while the gate falls after a repeat ends, reaching the threshold
        // from 1 in about 28 ms (9.2 time constants of 3 ms).
        gate += ((repeating ? 1.0f : 0.0f) - gate) * (1.0f - a);
        if (gate >= kGateOpen)
        {
            const double len = double(sliceLength);
            const double r = sliceReverse ? len - 1.0 - slicePos : slicePos;
            // The fade is zero where the loop wraps, which hides the jump between the slice's end
            // and start; 48 samples in, it stands at 0.5.
            const double fade = std::min({1.0, slicePos / kEdgeFade, (len - slicePos) / kEdgeFade});
            const int ri = std::max(0, int(r));
            const float f = float(r - double(ri));
            const int j = (sliceStart + ri) % n;
            const int k = j + 1 < n ? j + 1 : 0;
            const float wetL = (buf0[j] + (buf0[k] - buf0[j]) * f) * float(fade);
            const float wetR = (buf1[j] + (buf1[k] - buf1[j]) * f) * float(fade);
            slicePos += sliceRate;
            if (slicePos >= len)
                slicePos -= len;
            const float amount = mix * gate;
            left[i] = inL + (wetL - inL) * amount;
            right[i] = inR + (wetR - inR) * amount;
        }
    }
    gate = flushTiny(gate);
}
} // namespace tx
