// Elementary functions for the per-sample paths, without a call into the maths library: the
// sine of an oscillator phase, tanh and rounding. Each is stated against the exact function;
// the tests hold them to it. Real-time safe, inline.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <emmintrin.h>

namespace kv {

namespace elementary_detail {

// x + 2^52 - 2^52 is x rounded to a whole number (halves to even) for 0 <= x < 2^52, without an
// integer conversion (whose partial register write would chain one call to the next); the
// whole number itself is in the low bits of x + 2^52.
constexpr double kWholeShift = 4503599627370496.0;  // 2^52

inline std::uint64_t wholeBits(double shifted) noexcept { return std::bit_cast<std::uint64_t>(shifted); }

// Taylor terms of sin and cos on |a| <= pi/4: the first neglected terms, a^17 / 17! and
// a^18 / 18!, stay below 5e-17, under half an ulp of the results.
inline void sinCosQuarter(double a, double& s, double& c) noexcept {
    const double z = a * a;
    s = a + a * z *
                (-1.0 / 6.0 +
                 z * (1.0 / 120.0 +
                      z * (-1.0 / 5040.0 +
                           z * (1.0 / 362880.0 +
                                z * (-1.0 / 39916800.0 +
                                     z * (1.0 / 6227020800.0 +
                                          z * (-1.0 / 1307674368000.0)))))));
    c = 1.0 + z * (-0.5 +
                   z * (1.0 / 24.0 +
                        z * (-1.0 / 720.0 +
                             z * (1.0 / 40320.0 +
                                  z * (-1.0 / 3628800.0 +
                                       z * (1.0 / 479001600.0 +
                                            z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))))))));
}

} // namespace elementary_detail

// sin(2 pi phase) and cos(2 pi phase) for a phase in [0, 1) (turns). The phase is split exactly
// into the nearest quarter turn and a remainder of at most 1/8 turn, so the error stays within
// 2e-16 of the exact values over the whole turn (std::sin(2 pi phase) is off by up to 7e-16,
// from rounding the product).
inline void sinCosOfTurns(double phase, double& s, double& c) noexcept {
    using namespace elementary_detail;
    const double shifted = phase * 4.0 + kWholeShift;
    const double quarter = shifted - kWholeShift;
    const double remainder = phase - quarter * 0.25;
    double sa, ca;
    sinCosQuarter(remainder * (2.0 * std::numbers::pi), sa, ca);
    switch (wholeBits(shifted) & 3) {
    case 0: s = sa; c = ca; break;
    case 1: s = ca; c = -sa; break;
    case 2: s = -sa; c = -ca; break;
    default: s = -ca; c = sa; break;
    }
}

inline double sinOfTurns(double phase) noexcept {
    double s, c;
    sinCosOfTurns(phase, s, c);
    return s;
}

// e^x - 1 for 0 <= x <= 40: x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so that
// k ln 2 is exact), the Taylor series of e^r - 1 to r^14 (next term below 1e-19 of the result),
// then 2^k (e^r - 1) + (2^k - 1), one rounding. Within 2 ulp of the exact value.
inline double expm1NonNegative(double x) noexcept {
    constexpr double ln2High = 0x1.62e42fefp-1;   // 32 significant bits: k ln2High is exact
    constexpr double ln2Low = 0x1.473de6af278edp-34;
    using namespace elementary_detail;
    const double shifted = x * (1.0 / std::numbers::ln2) + kWholeShift;
    const double whole = shifted - kWholeShift;
    const int k = static_cast<int>(wholeBits(shifted) & 0xFF);
    const double r = (x - whole * ln2High) - whole * ln2Low;
    double p = 1.0 / 87178291200.0;
    p = 1.0 / 6227020800.0 + r * p;
    p = 1.0 / 479001600.0 + r * p;
    p = 1.0 / 39916800.0 + r * p;
    p = 1.0 / 3628800.0 + r * p;
    p = 1.0 / 362880.0 + r * p;
    p = 1.0 / 40320.0 + r * p;
    p = 1.0 / 5040.0 + r * p;
    p = 1.0 / 720.0 + r * p;
    p = 1.0 / 120.0 + r * p;
    p = 1.0 / 24.0 + r * p;
    p = 1.0 / 6.0 + r * p;
    p = 0.5 + r * p;
    const double em1 = r + r * r * p;
    if (k == 0) return em1;
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
    return scale * em1 + (scale - 1.0);
}

// tanh(x) = (e^2|x| - 1) / (e^2|x| + 1) with the sign of x, by expm1NonNegative (no
// cancellation near 0); 1 from |x| = 20 on, where tanh rounds to 1. Within 3 ulp of the exact
// value.
inline double tanhOf(double x) noexcept {
    const double a = std::fabs(x);
    if (!(a < 20.0)) return std::copysign(a == a ? 1.0 : a, x);
    const double e = expm1NonNegative(2.0 * a);
    return std::copysign(e / (e + 2.0), x);
}

// std::round (halves away from zero, the sign of zero kept), exactly: |x| rounded with halves to
// even, and a half that went down to even taken up.
inline double roundHalfAway(double x) noexcept {
    using namespace elementary_detail;
    const double magnitude = std::fabs(x);
    // From 2^52 on every double is whole; infinities and not-a-number pass through.
    if (!(magnitude < kWholeShift)) return x;
    double rounded = (magnitude + kWholeShift) - kWholeShift;
    if (magnitude - rounded == 0.5) rounded += 1.0;
    return std::copysign(rounded, x);
}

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
