// Elementary functions for the per-sample paths, without a call into the maths library: the
// sine of an oscillator phase, tanh and rounding. Each is stated against the exact function;
// the tests hold them to it. Real-time safe, inline.
#pragma once

#include <cmath>
#include <numbers>

#include <emmintrin.h>

namespace kv {

namespace elementary_detail {

// x + 2^52 - 2^52 is x rounded to a whole number (halves to even) for 0 <= x < 2^52, without an
// integer conversion (whose partial register write would chain one call to the next); the
// whole number itself is in the low bits of x + 2^52.
constexpr double kWholeShift = 4503599627370496.0;  // 2^52


// c0 + c1 x + c2 x^2 + ... lane by lane, in Estrin's order: pairs first, then pairs of pairs
// with x^2, x^4 and x^8, so that the dependent chain is four multiply-adds long rather than one
// per term.
template <int count>
inline __m128d estrin(const double (&c)[count], __m128d x) noexcept {
    static_assert(count >= 1 && count <= 16);
    __m128d level[8];
    int n = 0;
    for (int i = 0; i < count; i += 2)
        level[n++] = i + 1 < count ? _mm_add_pd(_mm_set1_pd(c[i]), _mm_mul_pd(_mm_set1_pd(c[i + 1]), x))
                                   : _mm_set1_pd(c[i]);
    __m128d power = _mm_mul_pd(x, x);
    while (n > 1) {
        int m = 0;
        for (int i = 0; i < n; i += 2) level[m++] = i + 1 < n ? _mm_add_pd(level[i], _mm_mul_pd(level[i + 1], power)) : level[i];
        n = m;
        power = _mm_mul_pd(power, power);
    }
    return level[0];
}

// Taylor terms of sin and cos on |a| <= pi/4, in both lanes: the first neglected terms,
// a^17 / 17! and a^18 / 18!, stay below 5e-17, under half an ulp of the results.
inline void sinCosQuarter(__m128d a, __m128d& s, __m128d& c) noexcept {
    constexpr double sineTerms[] = {-1.0 / 6.0,          1.0 / 120.0,         -1.0 / 5040.0,
                                    1.0 / 362880.0,      -1.0 / 39916800.0,   1.0 / 6227020800.0,
                                    -1.0 / 1307674368000.0};
    constexpr double cosineTerms[] = {-0.5,           1.0 / 24.0,        -1.0 / 720.0,          1.0 / 40320.0,
                                      -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0};
    const __m128d z = _mm_mul_pd(a, a);
    s = _mm_add_pd(a, _mm_mul_pd(_mm_mul_pd(a, z), estrin(sineTerms, z)));
    c = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(z, estrin(cosineTerms, z)));
}

// Bit `bit` of each lane's 64-bit integer, spread over the lane.
inline __m128d laneBitMask(__m128i bits, int bit) noexcept {
    const __m128i low = _mm_shuffle_epi32(bits, _MM_SHUFFLE(2, 2, 0, 0));
    return _mm_castsi128_pd(_mm_srai_epi32(_mm_sll_epi32(low, _mm_cvtsi32_si128(31 - bit)), 31));
}

} // namespace elementary_detail

// sin(2 pi phase) and cos(2 pi phase) for a phase in [0, 1) (turns), in both lanes. The phase is
// split exactly into the nearest quarter turn and a remainder of at most 1/8 turn, so the error
// stays within 2.2e-16 of the exact values over the whole turn (std::sin(2 pi phase) is off by up
// to 7e-16, from rounding the product).
inline void sinCosOfTurns(__m128d phase, __m128d& s, __m128d& c) noexcept {
    using namespace elementary_detail;
    const __m128d shift = _mm_set1_pd(kWholeShift);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(phase, _mm_set1_pd(4.0)), shift);
    const __m128d quarter = _mm_sub_pd(shifted, shift);
    const __m128d remainder = _mm_sub_pd(phase, _mm_mul_pd(quarter, _mm_set1_pd(0.25)));
    __m128d sa, ca;
    sinCosQuarter(_mm_mul_pd(remainder, _mm_set1_pd(2.0 * std::numbers::pi)), sa, ca);
    // Quarter q turns (sin, cos) of the remainder into: q = 0 (sa, ca), 1 (ca, -sa), 2 (-sa, -ca),
    // 3 (-ca, sa).
    const __m128i q = _mm_castpd_si128(shifted);
    const __m128d odd = laneBitMask(q, 0);
    const __m128d upperHalf = laneBitMask(q, 1);
    const __m128d signBit = _mm_set1_pd(-0.0);
    s = _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, ca), _mm_andnot_pd(odd, sa)), _mm_and_pd(upperHalf, signBit));
    c = _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, sa), _mm_andnot_pd(odd, ca)),
                   _mm_and_pd(_mm_xor_pd(odd, upperHalf), signBit));
}

inline __m128d sinOfTurns(__m128d phase) noexcept {
    __m128d s, c;
    sinCosOfTurns(phase, s, c);
    return s;
}

inline void sinCosOfTurns(double phase, double& s, double& c) noexcept {
    __m128d sv, cv;
    sinCosOfTurns(_mm_set_sd(phase), sv, cv);
    s = _mm_cvtsd_f64(sv);
    c = _mm_cvtsd_f64(cv);
}

inline double sinOfTurns(double phase) noexcept { return _mm_cvtsd_f64(sinOfTurns(_mm_set_sd(phase))); }

// e^x - 1 for 0 <= x <= 40, in both lanes: x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts,
// so that k ln 2 is exact), the Taylor series of e^r - 1 to r^14 (next term below 1e-19 of the
// result) in Estrin's order, then 2^k (e^r - 1) + (2^k - 1). Within 2.5 ulp of the exact value.
inline __m128d expm1NonNegative(__m128d x) noexcept {
    using namespace elementary_detail;
    const __m128d ln2High = _mm_set1_pd(0x1.62e42fefp-1);  // 32 significant bits: k ln2High is exact
    const __m128d ln2Low = _mm_set1_pd(0x1.473de6af278edp-34);
    const __m128d shift = _mm_set1_pd(kWholeShift);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(1.0 / std::numbers::ln2)), shift);
    const __m128d whole = _mm_sub_pd(shifted, shift);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(whole, ln2High)), _mm_mul_pd(whole, ln2Low));
    // e^r - 1 = r + r^2 (1 / 2! + r / 3! + ... + r^12 / 14!): r itself exact, the rest small.
    constexpr double terms[] = {0.5,           1.0 / 6.0,        1.0 / 24.0,       1.0 / 120.0,
                                1.0 / 720.0,   1.0 / 5040.0,     1.0 / 40320.0,    1.0 / 362880.0,
                                1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0, 1.0 / 6227020800.0,
                                1.0 / 87178291200.0};
    const __m128d em1 = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r), estrin(terms, r)));
    // 2^k from the exponent bits; at k = 0 the sum below is em1 itself.
    const __m128i k = _mm_and_si128(_mm_castpd_si128(shifted), _mm_set1_epi64x(0xFF));
    const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(k, _mm_set1_epi64x(1023)), 52));
    return _mm_add_pd(_mm_mul_pd(scale, em1), _mm_sub_pd(scale, _mm_set1_pd(1.0)));
}

inline double expm1NonNegative(double x) noexcept { return _mm_cvtsd_f64(expm1NonNegative(_mm_set_sd(x))); }

namespace elementary_detail {

inline __m128d magnitudeMask() noexcept { return _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)); }
// where ? yes : no, lane by lane.
inline __m128d select(__m128d where, __m128d yes, __m128d no) noexcept {
    return _mm_or_pd(_mm_and_pd(where, yes), _mm_andnot_pd(where, no));
}

} // namespace elementary_detail

// tanh(x) = (e^2|x| - 1) / (e^2|x| + 1) with the sign of x, in both lanes, by expm1NonNegative (no
// cancellation near 0); 1 from |x| = 20 on, where tanh rounds to 1. Within 3 ulp of the exact
// value.
inline __m128d tanhOf(__m128d x) noexcept {
    using namespace elementary_detail;
    const __m128d magnitude = _mm_and_pd(x, magnitudeMask());
    const __m128d sign = _mm_andnot_pd(magnitudeMask(), x);
    const __m128d e = expm1NonNegative(_mm_mul_pd(_mm_set1_pd(2.0), magnitude));
    const __m128d ratio = _mm_div_pd(e, _mm_add_pd(e, _mm_set1_pd(2.0)));
    // Not below 20 (not a number either): 1, or the not-a-number itself.
    const __m128d saturated = _mm_cmpnlt_pd(magnitude, _mm_set1_pd(20.0));
    const __m128d limit = select(_mm_cmpord_pd(magnitude, magnitude), _mm_set1_pd(1.0), magnitude);
    return _mm_or_pd(select(saturated, limit, ratio), sign);
}

inline double tanhOf(double x) noexcept { return _mm_cvtsd_f64(tanhOf(_mm_set_sd(x))); }

// std::round (halves away from zero, the sign of zero kept), exactly, in both lanes: |x| rounded
// with halves to even, and a half that went down to even taken up.
inline __m128d roundHalfAway(__m128d x) noexcept {
    using namespace elementary_detail;
    const __m128d magnitude = _mm_and_pd(x, magnitudeMask());
    const __m128d shift = _mm_set1_pd(kWholeShift);
    __m128d rounded = _mm_sub_pd(_mm_add_pd(magnitude, shift), shift);
    const __m128d halfDown = _mm_cmpeq_pd(_mm_sub_pd(magnitude, rounded), _mm_set1_pd(0.5));
    rounded = _mm_add_pd(rounded, _mm_and_pd(halfDown, _mm_set1_pd(1.0)));
    // From 2^52 on every double is whole; infinities and not-a-number pass through.
    const __m128d whole = _mm_cmpnlt_pd(magnitude, shift);
    return select(whole, x, _mm_or_pd(rounded, _mm_andnot_pd(magnitudeMask(), x)));
}

inline double roundHalfAway(double x) noexcept { return _mm_cvtsd_f64(roundHalfAway(_mm_set_sd(x))); }

// x - floor(x) for x >= 0, exactly (so fmod(x, 1) too).
inline double fractionOf(double x) noexcept {
    using namespace elementary_detail;
    if (!(x < kWholeShift)) return std::fmod(x, 1.0);
    const __m128d value = _mm_set_sd(x);
    const __m128d nearest = _mm_sub_sd(_mm_add_sd(value, _mm_set_sd(kWholeShift)), _mm_set_sd(kWholeShift));
    // The floor is one below where x was rounded up; chosen by mask, as the two are equally likely.
    const __m128d floor = _mm_sub_sd(nearest, _mm_and_pd(_mm_cmpgt_sd(nearest, value), _mm_set_sd(1.0)));
    return x - _mm_cvtsd_f64(floor);
}

// A phase advanced past the end of its turn, brought back into [0, 1): x - floor(x), exactly.
inline double wrapTurns(double x) noexcept {
    // Adding 0 turns -0 into 0, as x - floor(x) does.
    if (x >= 0.0 && x < 2.0) return x >= 1.0 ? x - 1.0 : x + 0.0;
    return x - std::floor(x);
}

} // namespace kv
