#include "engine/vibrato_detector.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace kv {

void VibratoDetector::reset() noexcept
{
    ring_.fill(0.0);
    index_ = 0;
    fill_ = 0;
    rateHz_ = 0.0;
    confidence_ = 0.0;
}

double VibratoDetector::push(double deviationSemitones, double hopMs) noexcept
{
    constexpr int kMask = kRingSize - 1;
    const int newest = index_;
    ring_[newest] = std::clamp(deviationSemitones, -0.65, 0.65);
    index_ = (index_ + 1) & kMask;
    fill_ = std::min(kRingSize, fill_ + 1);

    // Hops shorter than 0.5 ms never fill a 145 + 170 ms span of the ring and so never renew
    // the estimate; the lower limit also keeps the hop counts below inside int.
    if (!(hopMs >= 0.5)) return confidence_;
    const double hopsPerMs = 1.0 / hopMs;
    const int windowHops = static_cast<int>(std::floor(145.0 * hopsPerMs));
    if (fill_ < windowHops + static_cast<int>(std::floor(170.0 * hopsPerMs)) || (newest & 7) != 7)
        return confidence_;

    const int firstLag = static_cast<int>(std::floor(112.0 * hopsPerMs));
    const int lastLag = std::min(static_cast<int>(std::floor(278.0 * hopsPerMs)), fill_ - windowHops);
    double bestR = 0.25;
    int bestLag = 0;
    const auto consider = [&](int lag, double c, double e) {
        const double r = 2.0 * c / (e + 1e-5);
        if (e > 0.002 * windowHops && r > bestR) {
            bestR = r;
            bestLag = lag;
        }
    };
    // Two lags at a time in the lanes of SSE2 registers, each summed in the same order as alone.
    int lag = firstLag;
    for (; lag + 2 <= lastLag; lag += 4) {
        __m128d c = _mm_setzero_pd();
        __m128d e = _mm_setzero_pd();
        for (int j = 0; j < windowHops; j += 2) {
            const __m128d a = _mm_set1_pd(ring_[(newest - j) & kMask]);
            const __m128d b = _mm_set_pd(ring_[(newest - j - lag - 2) & kMask], ring_[(newest - j - lag) & kMask]);
            c = _mm_add_pd(c, _mm_mul_pd(a, b));
            e = _mm_add_pd(e, _mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b)));
        }
        double sums[2][2];
        _mm_storeu_pd(sums[0], c);
        _mm_storeu_pd(sums[1], e);
        consider(lag, sums[0][0], sums[1][0]);
        consider(lag + 2, sums[0][1], sums[1][1]);
    }
    for (; lag <= lastLag; lag += 2) {
        double c = 0.0;
        double e = 0.0;
        for (int j = 0; j < windowHops; j += 2) {
            const double a = ring_[(newest - j) & kMask];
            const double b = ring_[(newest - j - lag) & kMask];
            c += a * b;
            e += a * a + b * b;
        }
        consider(lag, c, e);
    }
    confidence_ += (std::clamp((bestR - 0.51) / 0.38, 0.0, 1.0) - confidence_) * 0.31;
    rateHz_ = bestLag > 0 ? 1000.0 / (bestLag * hopMs) : 0.0;
    return confidence_;
}

} // namespace kv
