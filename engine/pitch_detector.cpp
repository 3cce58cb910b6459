#include "engine/pitch_detector.h"

#include "engine/correlation.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kCentre = AnalysisFrontEnd::kLinearCentre;

static_assert(kMaxCorrelationLag + 2 <= AnalysisFrontEnd::kCurveSize);

// Catmull-Rom cubic through x0..x3 at fraction t between x1 and x2, and its slope in t.
struct CubicSample {
    double value;
    double slope;
};

CubicSample cubicAt(const float* p, double t) noexcept
{
    const double x0 = p[-1], x1 = p[0], x2 = p[1], x3 = p[2];
    const double c1 = 0.5 * (x2 - x0);
    const double c2 = x0 - 2.5 * x1 + 2.0 * x2 - 0.5 * x3;
    const double c3 = x2 - x1 - c1 - c2;
    return {((c3 * t + c2) * t + c1) * t + x1, (3.0 * c3 * t + 2.0 * c2) * t + c1};
}

} // namespace

VoiceRange voiceRange(int range) noexcept
{
    static constexpr VoiceRange kRanges[4] = {
        {62.0, 1100.0},  // "Full Range"
        {62.0, 355.0},   // "Low"
        {105.0, 720.0},  // "Mid"
        {165.0, 1100.0}, // "High"
    };
    return kRanges[std::clamp(range, 0, 3)];
}

PitchEstimate PitchDetector::detect(AnalysisFrontEnd& frontEnd, int range, double lookbackMs,
                                    double previousHz, bool live, double windowSeconds,
                                    double trackingWeight) noexcept
{
    const VoiceRange voice = voiceRange(range);
    const double fd = frontEnd.decimatedRate;

    int maxLag = static_cast<int>(std::ceil(fd / voice.lowestHz)) + 1;
    const int minLag = std::max(2, static_cast<int>(std::floor(fd / voice.highestHz)));
    if (live) {
        windowSeconds = 0.009;
        if (previousHz > 176.0) {
            maxLag = std::min(maxLag, static_cast<int>(std::floor(fd * 0.0069)));
            lookbackMs = 8.35;
        } else if (previousHz > 145.0) {
            maxLag = std::min(maxLag, 1 + static_cast<int>(std::floor(fd / 110.0)));
            lookbackMs = 10.0;
        }
    }
    // Below 18 kHz decimated the longest lag is 292; the limit only guards the work buffers.
    maxLag = std::min(maxLag, kMaxCorrelationLag);
    const int halfReach = (maxLag + 1) / 2;

    // The window is limited to what the linear copy can hold (far beyond any window in use);
    // a non-positive or undefined window finds nothing.
    if (!(windowSeconds > 0.0)) return {0.0, 0.0};
    const int longestWindow = 2 * (kCentre - 4 - halfReach);
    const int windowLength =
        static_cast<int>(std::floor(std::min(fd * windowSeconds, static_cast<double>(longestWindow))));
    const int half = windowLength / 2;
    // Lookbacks beyond a second only wrap around the ring; the cap keeps the index arithmetic
    // inside int.
    const double lookback = std::clamp(std::isnan(lookbackMs) ? 0.0 : lookbackMs, 0.0, 1000.0);
    const int centreOffset = std::max(static_cast<int>(std::floor(fd * lookback / 1000.0)),
                                      (windowLength + 1) / 2 + halfReach + 2);

    float* const linear = frontEnd.linear.data();
    const int copyBegin = kCentre - 4 - halfReach - half;
    const int copyEnd = std::min(centreOffset + kCentre, half + halfReach + kCentre + 6);
    const int ringOffset = frontEnd.writeIndex - centreOffset - (kCentre + 1);
    for (int e = copyBegin; e <= copyEnd; ++e)
        linear[e] = frontEnd.ring[(ringOffset + e) & AnalysisFrontEnd::kRingMask];

    double energy = 0.0;
    for (int e = kCentre - half; e < kCentre + half; ++e) energy += double(linear[e]) * linear[e];
    if (windowLength < 1 || energy < windowLength * 1e-7) return {0.0, 0.0};

    // The sums land in the curve buffers and are turned into the curves in place.
    float* const nsdf = frontEnd.nsdf.data();
    float* const cmnd = frontEnd.cmnd.data();
    if (frontEnd.wideVectors)
        correlationSumsAvx2(linear, kCentre - half, windowLength, maxLag, nsdf, cmnd);
    else
        correlationSumsSse(linear, kCentre - half, windowLength, maxLag, nsdf, cmnd);
    double differenceSum = 1e-15;
    for (int lag = 1; lag <= maxLag; ++lag) {
        const double f = nsdf[lag];
        const double g = cmnd[lag];
        const double difference = std::max(0.0, g - 2.0 * f);
        differenceSum += difference;
        nsdf[lag] = static_cast<float>(2.0 * f / (g + 1e-18));
        cmnd[lag] = static_cast<float>(1.0 - std::min(1.0, lag * difference / differenceSum));
    }

    double bestScore = -1.0;
    double bestLag = 0.0;
    double confidence = 0.0;
    for (int i = minLag; i < maxLag; ++i) {
        const double y0 = nsdf[i - 1];
        const double y1 = nsdf[i];
        const double y2 = nsdf[i + 1];
        if (y1 < 0.46 || y1 < y0 || y1 <= y2) continue;
        // y1 >= y0 and y1 > y2 keep the parabola's curvature strictly negative.
        const double delta = 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
        const double lag = i + delta;
        const double height = std::min(1.0, y1 + 0.25 * (y2 - y0) * delta);
        const double candidateHz = fd / lag;
        if (candidateHz > voice.highestHz * 1.025 || candidateHz < voice.lowestHz * 0.975) continue;

        double score = (cmnd[i] - y1) * trackingWeight * 0.055 + height - 0.009 * i / maxLag;
        if (previousHz > 0.0) {
            const double ratio = lag * previousHz / fd;
            if (ratio > 0.47 && ratio < 0.53 && height < 0.98) score -= 0.022 * trackingWeight;
            if (std::abs(ratio - 1.0) < 0.057) score += 0.005;
        }
        if (score > bestScore + (height > 0.987 ? 0.009 : 0.052)) {
            confidence = height;
            bestScore = score;
            bestLag = lag;
        }
        if (height > 0.989 && (previousHz <= 0.0 || i * previousHz / fd > 0.71)) break;
    }
    if (bestLag <= 0.0 || confidence < 0.57) return {0.0, confidence};

    // Gauss-Newton on the shift that best maps the first window onto the signal one period on.
    const int period = static_cast<int>(std::lround(bestLag));
    double shift = bestLag - period;
    const float* const first = linear + kCentre - windowLength / 2 - period / 2;
    for (int iteration = 0; iteration < 2; ++iteration) {
        const double base = std::floor(shift);
        const double fraction = shift - base;
        const float* const second = first + period + static_cast<int>(base);
        double t = 0.0;
        double o = 1e-16;
        for (int n = 0; n < windowLength; ++n) {
            const CubicSample b = cubicAt(second + n, fraction);
            t += (first[n] - b.value) * b.slope;
            o += b.slope * b.slope;
        }
        shift = std::clamp(shift + std::clamp(t / o, -0.32, 0.32), -0.82, 0.82);
    }
    return {fd / (period + shift), confidence};
}

} // namespace kv
