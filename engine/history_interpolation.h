// Fractional-delay readers over a power-of-two ring of input history.
// Each returns the signal at (base + fraction), fraction in [0, 1); every tap index is wrapped
// with mask, so base may lie anywhere (negative included). Per-sample, real-time safe.
#pragma once

#include "engine/sinc_table.h"

#include <emmintrin.h>

namespace kv {

// 4-point Catmull-Rom on base - 1 .. base + 2: the cheapest kernel, for real time.
inline double readCubic(const double* ring, int mask, int base, double fraction) noexcept {
    const double a = ring[(base - 1) & mask];
    const double b = ring[base & mask];
    const double c = ring[(base + 1) & mask];
    const double e = ring[(base + 2) & mask];
    const double x = fraction;
    return b + 0.5 * x * (c - a + x * (2.0 * a - 5.0 * b + 4.0 * c - e + x * (3.0 * (b - c) + e - a)));
}

// readCubic at two points (of one ring or two), in the two lanes of SSE2 registers: lane by lane
// the same operations in the same order, so each result is bit for bit readCubic's. The
// fractions are the lanes of fraction, point 0 in the low lane.
inline __m128d readCubicPair(const double* ring0, int base0, const double* ring1, int base1, __m128d fraction,
                             int mask) noexcept {
    const __m128d a = _mm_set_pd(ring1[(base1 - 1) & mask], ring0[(base0 - 1) & mask]);
    const __m128d b = _mm_set_pd(ring1[base1 & mask], ring0[base0 & mask]);
    const __m128d c = _mm_set_pd(ring1[(base1 + 1) & mask], ring0[(base0 + 1) & mask]);
    const __m128d e = _mm_set_pd(ring1[(base1 + 2) & mask], ring0[(base0 + 2) & mask]);
    const __m128d x = fraction;
    const __m128d inner = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(3.0), _mm_sub_pd(b, c)), e), a);
    const __m128d middle =
        _mm_sub_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(2.0), a), _mm_mul_pd(_mm_set1_pd(5.0), b)),
                              _mm_mul_pd(_mm_set1_pd(4.0), c)),
                   e);
    const __m128d outer = _mm_add_pd(_mm_sub_pd(c, a), _mm_mul_pd(x, _mm_add_pd(middle, _mm_mul_pd(x, inner))));
    return _mm_add_pd(b, _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.5), x), outer));
}

inline void readCubicPair(const double* ring0, int base0, double fraction0, const double* ring1, int base1,
                          double fraction1, int mask, double& out0, double& out1) noexcept {
    const __m128d result = readCubicPair(ring0, base0, ring1, base1, _mm_set_pd(fraction1, fraction0), mask);
    out0 = _mm_cvtsd_f64(result);
    out1 = _mm_cvtsd_f64(_mm_unpackhi_pd(result, result));
}

// 8-point Lagrange on base - 3 .. base + 4. Weight i is the product of (x - node) over every other
// node, built from prefix and suffix products (14 multiplies instead of 56), over the constant
// product of node distances (-1)^(7 - i) i! (7 - i)!. Exact at fraction 0: the weight of base is
// 6 * 24 / 144 and every other weight carries a factor x.
inline double readLagrange8(const double* ring, int mask, int base, double fraction) noexcept {
    constexpr double inverseDistance[8] = {-1.0 / 5040.0, 1.0 / 720.0, -1.0 / 240.0, 1.0 / 144.0,
                                           -1.0 / 144.0, 1.0 / 240.0, -1.0 / 720.0, 1.0 / 5040.0};
    double d[8];
    for (int i = 0; i < 8; ++i) d[i] = fraction - static_cast<double>(i - 3);
    double prefix[8];
    prefix[0] = 1.0;
    for (int i = 1; i < 8; ++i) prefix[i] = prefix[i - 1] * d[i - 1];
    double sum = 0.0;
    double suffix = 1.0;
    for (int i = 7; i >= 0; --i) {
        sum += prefix[i] * suffix * inverseDistance[i] * ring[(base - 3 + i) & mask];
        suffix *= d[i];
    }
    return sum;
}

// 16-tap windowed sinc on base - 7 .. base + 8, the taps interpolated linearly between the two
// table rows around 128 * fraction. Offline rendering only: about four times the cubic's cost.
inline double readSinc(const SincTable& table, const double* ring, int mask, int base, double fraction) noexcept {
    const double scaled = fraction * SincTable::kPhases;
    int r = static_cast<int>(scaled);
    if (r > SincTable::kPhases - 1) r = SincTable::kPhases - 1;
    const double y = scaled - r;
    const float* lo = table.row(r);
    const float* hi = table.row(r + 1);
    const int first = base - SincTable::kCentreTap;
    double sum = 0.0;
    for (int j = 0; j < SincTable::kTaps; ++j) {
        const double tap = lo[j] + (static_cast<double>(hi[j]) - lo[j]) * y;
        sum += tap * ring[(first + j) & mask];
    }
    return sum;
}

} // namespace kv
