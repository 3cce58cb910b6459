#include "engine/pitch_detector.h"

#include "engine/correlation.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace kv {

namespace {

constexpr int kCentre = AnalysisFrontEnd::kLinearCentre;

static_assert(kMaxCorrelationLag + 2 <= AnalysisFrontEnd::kCurveSize);

// Lag pairs per step of the curves: 16 lags.
constexpr int kPairsPerStep = 8;

struct StepSums {
    double t;
    double o;
};

__m128d loadTwo(const float* p) noexcept
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// The two sums of one Gauss-Newton step: t = sum of (a - b) * b' and o = sum of b'^2, where b
// and b' are the Catmull-Rom cubic through second[n - 1] .. second[n + 2] at the fraction and
// its slope in the fraction. The cubic is written as weights on the four samples, so that two
// samples go through SSE2 doubles at a time (four through AVX2 where wide is set, with the same
// sums).
StepSums refinementSums(const float* first, const float* second, int length, double fraction, bool wide) noexcept
{
    const double u = fraction, u2 = u * u, u3 = u2 * u;
    const double w[4] = {-0.5 * u + u2 - 0.5 * u3, 1.0 - 2.5 * u2 + 1.5 * u3, 0.5 * u + 2.0 * u2 - 1.5 * u3,
                         -0.5 * u2 + 0.5 * u3};
    const double v[4] = {-0.5 + 2.0 * u - 1.5 * u2, -5.0 * u + 4.5 * u2, 0.5 + 4.0 * u - 4.5 * u2, -u + 1.5 * u2};
    const __m128d w0 = _mm_set1_pd(w[0]), w1 = _mm_set1_pd(w[1]), w2 = _mm_set1_pd(w[2]), w3 = _mm_set1_pd(w[3]);
    const __m128d v0 = _mm_set1_pd(v[0]), v1 = _mm_set1_pd(v[1]), v2 = _mm_set1_pd(v[2]), v3 = _mm_set1_pd(v[3]);
    double wideSums[2][2] = {};
    int n = wide ? refinementStepsAvx2(first, second, length, w, v, wideSums[0], wideSums[1]) : 0;
    __m128d t = _mm_loadu_pd(wideSums[0]);
    __m128d o = _mm_loadu_pd(wideSums[1]);
    // Each step's first two sample pairs are the last step's second two.
    __m128d x0 = loadTwo(second + n - 1);
    __m128d x1 = loadTwo(second + n);
    for (; n + 2 <= length; n += 2) {
        const __m128d x2 = loadTwo(second + n + 1);
        const __m128d x3 = loadTwo(second + n + 2);
        const __m128d b = _mm_add_pd(_mm_add_pd(_mm_mul_pd(w0, x0), _mm_mul_pd(w1, x1)),
                                     _mm_add_pd(_mm_mul_pd(w2, x2), _mm_mul_pd(w3, x3)));
        const __m128d slope = _mm_add_pd(_mm_add_pd(_mm_mul_pd(v0, x0), _mm_mul_pd(v1, x1)),
                                         _mm_add_pd(_mm_mul_pd(v2, x2), _mm_mul_pd(v3, x3)));
        t = _mm_add_pd(t, _mm_mul_pd(_mm_sub_pd(loadTwo(first + n), b), slope));
        o = _mm_add_pd(o, _mm_mul_pd(slope, slope));
        x0 = x2;
        x1 = x3;
    }
    double sums[2][2];
    _mm_storeu_pd(sums[0], t);
    _mm_storeu_pd(sums[1], o);
    StepSums result{sums[0][0] + sums[0][1], sums[1][0] + sums[1][1]};
    for (; n < length; ++n) {
        const float* x = second + n - 1;
        const double b = w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3];
        const double slope = v[0] * x[0] + v[1] * x[1] + v[2] * x[2] + v[3] * x[3];
        result.t += (first[n] - b) * slope;
        result.o += slope * slope;
    }
    return result;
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
    // The decimated rate stays below 18 kHz, where the longest lag is 292; the limit only guards
    // the work buffers.
    maxLag = std::min(maxLag, kMaxCorrelationLag);
    const int halfReach = (maxLag + 1) / 2;

    // The window is limited to what the linear copy can hold (far beyond any window in use);
    // a non-positive or undefined window finds nothing.
    if (!(windowSeconds > 0.0)) return {0.0, 0.0};
    const int longestWindow = 2 * (kCentre - 4 - halfReach);
    const int windowLength =
        static_cast<int>(std::floor(std::min(fd * windowSeconds, static_cast<double>(longestWindow))));
    const int half = windowLength / 2;
    // A lookback beyond the ring's 170 ms reads wrapped-around samples; the cap only keeps the
    // index arithmetic inside int.
    const double lookback = std::clamp(std::isnan(lookbackMs) ? 0.0 : lookbackMs, 0.0, 1000.0);
    const int centreOffset = std::max(static_cast<int>(std::floor(fd * lookback / 1000.0)),
                                      (windowLength + 1) / 2 + halfReach + 2);

    float* const linear = frontEnd.linear.data();
    const int copyBegin = kCentre - 4 - halfReach - half;
    const int copyEnd = std::min(centreOffset + kCentre, half + halfReach + kCentre + 6);
    // linear[kCentre] becomes the sample centreOffset decimated samples before the newest; the
    // stretch is at most two contiguous pieces of the ring.
    const int ringBegin =
        (frontEnd.writeIndex - centreOffset - (kCentre + 1) + copyBegin) & AnalysisFrontEnd::kRingMask;
    const int copyLength = copyEnd - copyBegin + 1;
    const int firstPiece = std::min(copyLength, AnalysisFrontEnd::kRingSize - ringBegin);
    std::copy_n(frontEnd.ring.data() + ringBegin, firstPiece, linear + copyBegin);
    std::copy_n(frontEnd.ring.data(), copyLength - firstPiece, linear + copyBegin + firstPiece);

    // Four lanes by index modulo 4, each summed in index order; the whole groups of four go
    // through two SSE2 registers, lanes 0 and 1 and lanes 2 and 3.
    double energyLanes[4] = {};
    int e = kCentre - half;
    for (; e < kCentre + half && (e & 3) != 0; ++e) energyLanes[e & 3] += double(linear[e]) * linear[e];
    __m128d lanes01 = _mm_loadu_pd(energyLanes);
    __m128d lanes23 = _mm_loadu_pd(energyLanes + 2);
    for (; e + 4 <= kCentre + half; e += 4) {
        const __m128 four = _mm_loadu_ps(linear + e);
        const __m128d low = _mm_cvtps_pd(four);
        const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(four, four));
        lanes01 = _mm_add_pd(lanes01, _mm_mul_pd(low, low));
        lanes23 = _mm_add_pd(lanes23, _mm_mul_pd(high, high));
    }
    _mm_storeu_pd(energyLanes, lanes01);
    _mm_storeu_pd(energyLanes + 2, lanes23);
    for (; e < kCentre + half; ++e) energyLanes[e & 3] += double(linear[e]) * linear[e];
    const double energy = (energyLanes[0] + energyLanes[1]) + (energyLanes[2] + energyLanes[3]);
    if (windowLength < 1 || energy < windowLength * 1e-7) return {0.0, 0.0};

    // The curves are made a few lags at a time, as the peak search below reaches them: a clear
    // voice is usually found long before the longest lag. The sums land in nsdf and are turned
    // into the curves in place; every lag's value is the same however far the search goes.
    float* const nsdf = frontEnd.nsdf.data();
    float* const cmnd = frontEnd.cmnd.data();
    float leftEnergy[kMaxCorrelationPairs + 1];
    float rightEnergy[kMaxCorrelationPairs + 1];
    const int pairCount = maxLag / 2 + 1;
    int pairsDone = 0;
    int curvesDone = 0;  // lags 1 .. curvesDone have both curves
    double runningSum = 1e-15;
    const auto makeCurvesUpTo = [&](int wantedLag) {
        while (curvesDone < std::min(wantedLag, maxLag)) {
            const int endPair = std::min(pairCount, pairsDone + kPairsPerStep);
            if (frontEnd.wideVectors)
                correlationPairsAvx2(linear, kCentre - half, windowLength, maxLag, pairsDone, endPair, nsdf, leftEnergy,
                                     rightEnergy);
            else
                correlationPairsSse(linear, kCentre - half, windowLength, maxLag, pairsDone, endPair, nsdf, leftEnergy,
                                    rightEnergy);
            pairsDone = endPair;
            // The last odd lag of a step waits for the next step's first window energy.
            const int first = curvesDone + 1;
            const int last = pairsDone == pairCount ? maxLag : 2 * pairsDone - 2;
            for (int lag = first; lag <= last; ++lag) {
                const int k = lag / 2;
                cmnd[lag] = leftEnergy[k] + rightEnergy[lag & 1 ? k + 1 : k];
            }
            // Only the running sum is sequential; the divisions are left in loops of their own so
            // that they can run side by side.
            double difference[AnalysisFrontEnd::kCurveSize];
            double differenceSum[AnalysisFrontEnd::kCurveSize];
            for (int lag = first; lag <= last; ++lag) {
                const double f = nsdf[lag];
                const double g = cmnd[lag];
                difference[lag] = std::max(0.0, g - 2.0 * f);
                nsdf[lag] = static_cast<float>(2.0 * f / (g + 1e-18));
            }
            for (int lag = first; lag <= last; ++lag) {
                runningSum += difference[lag];
                differenceSum[lag] = runningSum;
            }
            double* const ratio = difference;  // each difference is read once, by its own ratio
            for (int lag = first; lag <= last; ++lag) ratio[lag] = lag * difference[lag] / differenceSum[lag];
            for (int lag = first; lag <= last; ++lag) cmnd[lag] = static_cast<float>(1.0 - std::min(1.0, ratio[lag]));
            curvesDone = last;
        }
    };

    double bestScore = -1.0;
    double bestLag = 0.0;
    double confidence = 0.0;
    for (int i = minLag; i < maxLag; ++i) {
        makeCurvesUpTo(i + 1);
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
        const StepSums sums = refinementSums(first, second, windowLength, fraction, frontEnd.wideVectors);
        const double step = sums.t / (1e-16 + sums.o);
        shift = std::clamp(shift + std::clamp(step, -0.32, 0.32), -0.82, 0.82);
    }
    return {fd / (period + shift), confidence};
}

} // namespace kv
