#include "engine/fx/Hyper.h"

#include "engine/fx/FxMath.h"

#include <cmath>
#include <cstdint>

namespace tx
{
namespace
{
constexpr int kLanes = 8;  // the voices, padded to whole groups of four
static_assert(Hyper::kVoices <= kLanes, "voices fit the lanes");

// One sample's step of every voice's phase, and the delay (in samples) it reads at. Four
// voices at a time where the target has SSE2, with the same operations as the one-voice
// form, so the same bits.
void voiceDelays(float* ph, const float* step, const float* base, float sweep, const float* table, float* d)
{
#if TX_FX_SSE2
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (int g = 0; g < kLanes; g += 4)
    {
        const __m128 moved = _mm_add_ps(_mm_loadu_ps(ph + g), _mm_loadu_ps(step + g));
        const __m128 over = _mm_cmpge_ps(moved, one);
        const __m128 under = _mm_andnot_ps(over, _mm_cmplt_ps(moved, zero));
        __m128 p = _mm_sub_ps(moved, _mm_and_ps(over, one));
        p = _mm_add_ps(p, _mm_and_ps(under, one));
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(p, zero), _mm_cmplt_ps(p, one))) != 0xF)
        {
            // A step beyond one cycle, or a value that rounds onto 1: the full fold.
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, moved);
            for (float& v : lanes)
                v = wrapPhase(v);
            p = _mm_load_ps(lanes);
        }
        _mm_storeu_ps(ph + g, p);
        // sinCycles of each phase
        const __m128 x = _mm_mul_ps(p, _mm_set1_ps(float(kSineTableSize)));
        __m128i i = _mm_cvttps_epi32(x);
        i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
        alignas(16) std::int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_and_si128(i, _mm_set1_epi32(kSineTableSize - 1)));
        const __m128 a = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        const __m128 b = _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
        const __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 depth = _mm_mul_ps(_mm_set1_ps(sweep), _mm_add_ps(half, _mm_mul_ps(half, s)));
        _mm_storeu_ps(d + g, _mm_add_ps(depth, _mm_loadu_ps(base + g)));
    }
#else
    for (int k = 0; k < kLanes; ++k)
    {
        ph[k] = wrapPhase(ph[k] + step[k]);
        d[k] = sweep * (0.5f + 0.5f * sinCycles(table, ph[k])) + base[k];
    }
#endif
}
} // namespace

void Hyper::prepare(float rate)
{
    sampleRate = rate;
    for (DelayLine& line : input)
        line.resize(int(0.06f * rate) + 4);
    for (DelayLine& line : cross)
        line.resize(int(0.03f * rate) + 4);
}

void Hyper::reset()
{
    for (DelayLine& line : input)
        line.clear();
    for (DelayLine& line : cross)
        line.clear();
    for (int k = 0; k < kVoices; ++k)
        phase[k] = float(k) / float(kVoices);
}

void Hyper::process(float* left, float* right, int count, const FxContext& ctx)
{
    const float detune = ctx.params[fxp::hypDetune];
    const float rate = ctx.params[fxp::hypRate];
    const float size = ctx.params[fxp::hypSize];
    const float mix = ctx.params[fxp::hypMix];
    const float sr = sampleRate;
    const float sweep = (0.0005f + 0.004f * detune) * sr;  // 0.5 to 4.5 ms of modulation
    float step[kLanes] = {}, base[kLanes] = {};  // the padding lanes stay still
    for (int k = 0; k < kVoices; ++k)
    {
        step[k] = (0.7f + 0.13f * float(k)) * rate / sr;
        base[k] = 0.008f * sr * (1.0f + 0.35f * float(k));  // 8 to 22 ms
    }
    const float crossLeft = 0.02f * size * sr + 1.0f;
    const float crossRight = 0.017f * size * sr + 1.0f;
    const float crossGain = 0.6f * size;
    const float voiceGain = 2.0f / float(kVoices);  // each side averages its three voices
    const float* table = sineTable();
    float ph[kLanes] = {};  // working copies: the outputs are floats too
    for (int k = 0; k < kVoices; ++k)
        ph[k] = phase[k];
    for (int i = 0; i < count; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        input[0].write(l);
        input[1].write(r);
        float d[kLanes];
        voiceDelays(ph, step, base, sweep, table, d);
        float sum[2] = {0.0f, 0.0f};
        for (int k = 0; k < kVoices; ++k)
            sum[k & 1] += input[k & 1].readBack(d[k]) * voiceGain;
        cross[0].write(sum[0]);
        cross[1].write(sum[1]);
        const float cl = cross[1].readBack(crossLeft);
        const float cr = cross[0].readBack(crossRight);
        left[i] = l + (sum[0] + crossGain * cl - l) * mix;
        right[i] = r + (sum[1] + crossGain * cr - r) * mix;
    }
    for (int k = 0; k < kVoices; ++k)
        phase[k] = ph[k];
}
} // namespace tx
