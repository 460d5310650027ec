#pragma once

#include "engine/Simd.h"

// Vector versions of the few transcendental functions the voice kernels call per sample,
// accurate to a few float roundings (the bounds are tested): the library's scalar calls
// cost more than the whole filter step around them. The scalar overloads compute lane 0
// of the same vector code, so scalar and vector callers get identical values.
namespace tx
{
namespace simd
{
// e^x. Relative error below 2e-7 for x in -87 .. 88; beyond, the input is clamped there.
// x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 split in two so k ln 2 is exact), e^r by a
// degree-6 polynomial fitted to it on that interval, 2^k from the exponent bits.
inline F4 fastExp(F4 x)
{
    x = min(max(x, F4(-87.0f)), F4(88.0f));
    const I4 k = roundToInt(x * F4(1.44269504088896341f));
    const F4 kf = toFloat(k);
    const F4 r = (x - kf * F4(0.693359375f)) - kf * F4(-2.12194440e-4f);
    F4 p(1.3941108433972675e-3f);
    p = p * r + F4(8.3751263981533357e-3f);
    p = p * r + F4(4.1666352896775157e-2f);
    p = p * r + F4(1.6666415514653275e-1f);
    p = p * r + F4(5.0000000471177577e-1f);
    p = p * r + F4(1.0000000377162138f);
    p = p * r + F4(1.0f);
    return p * pow2(k);
}

// tanh(x). Relative error below 4e-7 everywhere, never beyond +-1, odd, and NaN stays NaN.
// Beyond |x| = 9 tanh is 1 to float precision, so the input is clamped there and
// x P(x^2) / Q(x^2), fitted to tanh on 0 .. 9 (relative error 7e-9 before rounding), covers
// the rest.
inline F4 fastTanh(F4 x)
{
    const F4 c = min(max(x, F4(-9.0f)), F4(9.0f));
    const F4 z = c * c;
    // Estrin's scheme: the terms in pairs, so the filters that feed tanh back into themselves
    // wait for a short chain of multiplies instead of a long one.
    const F4 z2 = z * z;
    const F4 z4 = z2 * z2;
    const F4 p01 = F4(0.99999999758258484f) + F4(1.3086042463023234e-1f) * z;
    const F4 p23 = F4(3.1061796439210257e-3f) + F4(1.1176227906280703e-5f) * z;
    const F4 p45 = F4(-2.0306062901406405e-8f) + F4(5.3125744115347253e-11f) * z;
    const F4 p456 = p45 + F4(-8.5671843206558627e-14f) * z2;
    const F4 p = (p01 + p23 * z2) + p456 * z4;
    const F4 q = (F4(1.0f) + F4(4.6419371476287405e-1f) * z) + (F4(2.4504162180542297e-2f) + F4(2.5493047660321155e-4f) * z) * z2;
    return min(max(c * p / q, F4(-1.0f)), F4(1.0f));
}

// sin and cos of x for |x| <= pi / 4: polynomials in x^2 fitted on that interval
// (errors 4e-12 and 5e-11 before rounding, so the float result is off by a rounding or two).
inline void fastSinCosQuarter(F4 x, F4& sine, F4& cosine)
{
    const F4 z = x * x;
    F4 s(2.7173456841089953e-6f);
    s = s * z + F4(-1.98392022122311e-4f);
    s = s * z + F4(8.3333287824588803e-3f);
    s = s * z + F4(-1.6666666631591165e-1f);
    s = s * z + F4(0.99999999999567308f);
    sine = x * s;
    F4 c(2.4379831251175366e-5f);
    c = c * z + F4(-1.3886617999647076e-3f);
    c = c * z + F4(4.1666616692532826e-2f);
    c = c * z + F4(-0.49999999614857608f);
    cosine = c * z + F4(0.99999999995248942f);
}

// sin(a) for a in 0 .. 2 pi (a cycle's angle), within two float roundings of the library's
// sinf: the quarter turns come off in three exact-ish pieces of pi / 2, the rest goes to the
// quarter-range polynomials, and the quadrant picks sine or cosine and the sign.
inline F4 fastSinCycle(F4 a)
{
    const I4 k = roundToInt(a * F4(0.636619772367581343f));
    const F4 kf = toFloat(k);
    const F4 r = ((a - kf * F4(1.5703125f)) - kf * F4(4.837512969970703125e-4f)) - kf * F4(7.54978995489188216e-8f);
    F4 sine, cosine;
    fastSinCosQuarter(r, sine, cosine);
    const F4 v = select(bitSet(k, 0), cosine, sine);
    return select(bitSet(k, 1), -v, v);
}

inline float fastExp(float x) { return fastExp(F4(x)).lane(0); }
inline float fastTanh(float x) { return fastTanh(F4(x)).lane(0); }
} // namespace simd
} // namespace tx
