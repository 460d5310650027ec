/*
 * Excites a bank of feedback combs with the input and mixes in their averaged output. At the start
 * of a chunk, process lets retune move the comb delays towards the held notes; it then runs each
 * channel through runCombsTogether, or through runComb for each comb when that declines. Both
 * paths share the lines, the damping memories and the delays, and must leave the same state, since
 * successive runs may take different ones. A delay of 0 marks a comb that has never been tuned,
 * which neither path touches.
 */
#include "engine/fx/Resonator.h"

#include "engine/fx/Biquad.h"
#include "engine/fx/DelayTap.h"
#include "engine/fx/FxMath.h"

#include <algorithm>
#include <cmath>

namespace tx
{
namespace
{
// NaN and both infinities become lo, so even positive infinity gives the lower bound, not hi.
float clampParam(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }

// The longest comb a line can hold, leaving room for the interpolated read.
float longestDelay(const DelayLine& line) { return std::max(2.0f, float(line.size() - 6)); }
} // namespace

void Resonator::prepare(float rate)
{
    rate = float(safeSampleRate(rate));
    const float previousRate = sampleRate;
    sampleRate = rate;
    for (auto& line : lines)
        line.resize(int(0.1f * rate) + 4);
    // A rate change keeps each tuned comb at the same pitch, and inside its new line.
    const float ratio = previousRate > 0.0f ? rate / previousRate : 0.0f;
    // The lines must be resized first, as combLimit reads their new size. A delay of 100 samples
    // at 48 kHz becomes 200 at 96 kHz; an untuned 0 stays 0, and a result that is not finite makes
    // the comb untuned again.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kCombs; ++k)
        {
            float& d = delay[c][k];
            d = (d > 0.0f && std::isfinite(d * ratio)) ? std::min(std::max(d * ratio, 2.0f), combLimit(c * kCombs + k)) : 0.0f;
        }
}

// Tuning and damping memories survive, so the combs resume at their old pitch from empty lines.
void Resonator::reset()
{
    for (auto& line : lines)
        line.clear();
}

float Resonator::combLimit(int line) const { return longestDelay(lines[line]); }

// Needs at least one held note and a non-null note list: held is a divisor below. Three notes are
// dealt to the four combs as 0, 1, 2, 0.
void Resonator::retune(const FxContext& ctx, float multiplier, float spreadRatio)
{
    const int held = std::min(ctx.noteCount, kNoteStackSize);
    for (int k = 0; k < kCombs; ++k)
    {
        const int note = ctx.notes[k % held];
        // Note 69 with multiplier 1 is 440 Hz, a delay of 109.09 samples at 48 kHz. Full spread
        // divides that by about 1.0087, giving 108.15 on the right. A period longer than the line
        // is cut to the limit, so very low notes sound higher than asked.
        const float f = 440.0f * std::pow(2.0f, float(note - 69) / 12.0f) * multiplier;
        const float target[2] = {std::min(std::max(sampleRate / f, 2.0f), combLimit(k)),
                                 std::min(std::max(sampleRate / (f * spreadRatio), 2.0f), combLimit(kCombs + k))};
        for (int c = 0; c < 2; ++c)
        {
            float& d = delay[c][k];
            // The first tuning jumps straight to the target; later ones cover a quarter of the
            // remaining distance. From 100 towards 200 the delay goes to 125, then 143.75.
            if (!(d > 0.0f))
                d = target[c];
            else
                d += (target[c] - d) * 0.25f;
        }
    }
}

void Resonator::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (lines[0].size() == 0)
        return;  // not prepared: pass the input unchanged
    // The cast truncates, so 1.9 still selects the middle octave.
    const int octave = int(clampParam(ctx.param(fxp::resOctave), 0.0f, 2.0f));
    const float multiplier = octave == 0 ? 0.5f : (octave == 1 ? 1.0f : 2.0f);
    // Feedback spans 0.85 to 0.999. Staying below 1 makes the combs die away once the input stops.
    const float g = 0.85f + 0.149f * clampParam(ctx.param(fxp::resDecay), 0.0f, 1.0f);
    const float d = 0.15f + 0.84f * clampParam(ctx.param(fxp::resBright), 0.0f, 1.0f);
    const float spreadRatio = std::pow(2.0f, clampParam(ctx.param(fxp::resSpread), 0.0f, 1.0f) * 15.0f / 1200.0f);
    const float mix = clampParam(ctx.param(fxp::resMix), 0.0f, 1.0f);

    // With fewer than four notes some combs duplicate others and are run but not heard: one note
    // sounds only comb 0, two sound combs 0 and 1. With no notes all four ring on.
    const int heard = ctx.noteCount < 1 ? kCombs : std::min(ctx.noteCount, kCombs);
    // Once per chunk: a call that continues one keeps its tuning.
    if (ctx.noteCount >= 1 && ctx.notes != nullptr && ctx.chunkOffset == 0)
        retune(ctx, multiplier, spreadRatio);

    // The input gain falls as the feedback rises, from 0.375 at g = 0.85 to 0.0025 at g = 0.999,
    // which offsets the stronger build-up of long decays.
    const float excite = (1.0f - g) * 2.5f;
    const float inverseHeard = 1.0f / float(heard);
    float wet[kFxChunk];
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        for (int start = 0; start < count; start += kFxChunk)
        {
            const int n = std::min(kFxChunk, count - start);
            std::fill(wet, wet + n, 0.0f);
            // A false return has left wet and the combs untouched, so the fallback starts from the
            // same state.
            if (!runCombsTogether(c, x + start, n, excite, g, d, heard, wet))
            {
                // The combs do not feed each other, so each runs through the chunk on its own.
                for (int k = 0; k < kCombs; ++k)
                    runComb(c, k, x + start, n, excite, g, d, k < heard ? wet : nullptr);
            }
            for (int i = 0; i < n; ++i)
                x[start + i] += (wet[i] * inverseHeard - x[start + i]) * mix;
        }
    }
}

// The output y is taken before damping, while the loop feeds back the low-passed m. fastTanh
// limits what enters the line. A null heardSum still advances the comb, so it is already ringing
// when more notes make it audible.
void Resonator::runComb(int c, int k, const float* x, int n, float excite, float g, float d, float* heardSum)
{
    const float D = delay[c][k];
    if (!(D > 0.0f))
        return;  // an untuned comb stays silent and untouched
    DelayLine& line = lines[c * kCombs + k];
    DelayTap tap(line, D);
    float m = damp[c][k];
    for (int i = 0; i < n; ++i)
    {
        const float y = tap.read();
        m = flushTiny(m + (y - m) * d);
        tap.push(flushTiny(fastTanh(excite * x[i] + g * m)));
        if (heardSum != nullptr)
            heardSum[i] += y;
    }
    damp[c][k] = m;
    tap.close(line);
}

bool Resonator::runCombsTogether(int c, const float* x, int n, float excite, float g, float d, int heard, float* wet)
{
#if TX_FX_SSE2
    static_assert(kCombs == 4, "one comb per lane");
    for (int k = 0; k < kCombs; ++k)
        if (!(delay[c][k] > 0.0f))
            return false;  // an untuned comb must stay untouched: the one-at-a-time path
    float* buffer[kCombs];
    int size[kCombs], write[kCombs], older[kCombs], newer[kCombs];
    float weight[kCombs];
    for (int k = 0; k < kCombs; ++k)
    {
        DelayLine& line = lines[c * kCombs + k];
        // This tap only supplies the starting indices and the interpolation weight; the loop below
        // advances its own copies.
        const DelayTap tap(line, delay[c][k]);
        buffer[k] = tap.buffer;
        size[k] = tap.size;
        write[k] = tap.write;
        older[k] = tap.older;
        newer[k] = tap.newer;
        weight[k] = tap.weight;
    }
    const __m128 w = _mm_loadu_ps(weight);
    const __m128 dv = _mm_set1_ps(d);
    const __m128 gv = _mm_set1_ps(g);
    const __m128 ev = _mm_set1_ps(excite);
    __m128 m = _mm_loadu_ps(damp[c]);
    alignas(16) float y[kCombs], out[kCombs];
    for (int i = 0; i < n;)
    {
        // A stretch in which no index of any comb wraps, so each steps by plain addition.
        int run = n - i;
        // The stretch ends where the first index would reach its line's end. With a size of 100, a
        // write index of 97 and read indices 40 and 41, that comb allows 3 samples.
        for (int k = 0; k < kCombs; ++k)
            run = std::min(run, size[k] - std::max(write[k], std::max(older[k], newer[k])));
        for (int r = 0; r < run; ++r, ++i)
        {
            const __m128 a = _mm_setr_ps(buffer[0][older[0] + r], buffer[1][older[1] + r], buffer[2][older[2] + r],
                                         buffer[3][older[3] + r]);
            const __m128 b = _mm_setr_ps(buffer[0][newer[0] + r], buffer[1][newer[1] + r], buffer[2][newer[2] + r],
                                         buffer[3][newer[3] + r]);
            const __m128 yv = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w));
            m = flushTiny4(_mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(yv, m), dv)));
            const __m128 drive = _mm_add_ps(_mm_mul_ps(ev, _mm_set1_ps(x[i])), _mm_mul_ps(gv, m));
            _mm_store_ps(out, flushTiny4(fastTanh4(drive)));
            _mm_store_ps(y, yv);
            for (int k = 0; k < kCombs; ++k)
                buffer[k][write[k] + r] = out[k];
            // Adding onto wet in comb order repeats the additions runComb makes one comb at a
            // time, so the rounding matches too.
            float sum = wet[i];
            for (int k = 0; k < heard; ++k)
                sum += y[k];
            wet[i] = sum;
        }
        for (int k = 0; k < kCombs; ++k)
        {
            // The index that set the stretch's length now equals its size and wraps to 0, as 97 +
            // 3 does for a size of 100.
            write[k] = (write[k] + run) % size[k];
            older[k] = (older[k] + run) % size[k];
            newer[k] = (newer[k] + run) % size[k];
        }
    }
    _mm_storeu_ps(damp[c], m);
    // The samples went straight into the lines' buffers, so only the write positions remain to be
    // handed back.
    for (int k = 0; k < kCombs; ++k)
        lines[c * kCombs + k].pos = write[k];
    return true;
#else
    (void)c, (void)x, (void)n, (void)excite, (void)g, (void)d, (void)heard, (void)wet;
    return false;
#endif
}
} // namespace tx
