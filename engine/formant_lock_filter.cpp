#include "engine/formant_lock_filter.h"

#include <algorithm>
#include <cmath>

namespace kv {

void FormantLockFilter::reset() noexcept {
    taps_.fill(0.0);
    targetTaps_.fill(0.0);
    targetMagnitude_ = 0.0;
    for (auto& h : history_) h.fill(0.0);
    historyIndex_ = 0;
    hopCount_ = 0;
    active_ = false;
}

void FormantLockFilter::update(const double* analysisHistory, int writeIndex, int mask, double sampleRate,
                               double excessRatio, double lockAmount) noexcept {
    if (++hopCount_ < kHopsPerUpdate) return;
    hopCount_ = 0;
    targetTaps_.fill(0.0);
    targetMagnitude_ = 0.0;
    // Written so that a NaN ratio or amount also leaves the targets at 0.
    if (!(lockAmount >= 0.001) || !(std::fabs(excessRatio - 1.0) >= 0.035)) return;

    // A step of one sample per 40 kHz keeps the 16 lags spanning about the same time at every rate;
    // it stops at 2 because from 120 kHz up a step of 3 would put lags (up to step * 16) past the
    // 40 taps.
    const int step = std::min(2, std::max(1, static_cast<int>(sampleRate * 0.000025)));
    const int frame = std::min(kMaxFrame, static_cast<int>(sampleRate * 0.022 / step));

    // The engine writes the current input into the history before it runs the hop analysis and
    // advances the write index only at the end of the sample, so writeIndex holds the newest
    // sample and the frame ends with it.
    std::array<double, kMaxFrame + kOrder> emphasized;
    const int count = frame + kOrder;
    double previous = analysisHistory[writeIndex & mask];
    for (int m = 0; m < count; ++m) {
        const double older = analysisHistory[(writeIndex - (m + 1) * step) & mask];
        emphasized[m] = previous - 0.94 * older;
        previous = older;
    }
    std::array<double, kOrder + 1> r{};
    for (int j = 0; j <= kOrder; ++j) {
        double sum = 0.0;
        for (int m = 0; m < frame; ++m)
            sum += emphasized[m] * emphasized[m + j];
        r[j] = sum;
    }
    if (!(r[0] >= 1e-7)) return;
    r[0] *= 1.018;   // a slight noise floor keeps the recursion well conditioned

    // Levinson-Durbin for A(z) = 1 + a1 z^-1 + ... + a16 z^-16. Clamped reflections keep A
    // minimum phase, and the error stays positive (each step multiplies it by at least 0.0975).
    std::array<double, kOrder + 1> a{};
    std::array<double, kOrder + 1> previousA{};
    a[0] = 1.0;
    double error = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        const double k = std::clamp(-acc / error, -0.95, 0.95);
        previousA = a;
        for (int j = 1; j < i; ++j)
            a[j] = previousA[j] + k * previousA[i - j];
        a[i] = k;
        error *= 1.0 - k * k;
    }

    // A': the bandwidth-expanded predictor at its true lags; B': the same terms at lags scaled by
    // 1 / h, which is the envelope moved by h. Lags 39 and up receive nothing, so the split into
    // lag and lag + 1 stays inside the 40 entries.
    constexpr double kLastLag = kTaps - 1;
    std::array<double, kTaps> predictor{};
    std::array<double, kTaps> warped{};
    const double lagScale = 1.0 / std::clamp(excessRatio, 0.7, 1.5);
    double expansion = 1.0;
    for (int j = 1; j <= kOrder; ++j) {
        expansion *= 0.957;
        const double value = expansion * a[j];
        const int lag = step * j;
        if (lag < kLastLag) predictor[lag] = value;
        const double warpedLag = lag * lagScale;
        if (warpedLag < kLastLag) {
            const int below = static_cast<int>(warpedLag);
            const double above = warpedLag - below;
            warped[below] += value * (1.0 - above);
            warped[below + 1] += value * above;
        }
    }

    // 1 + T = (1 + B') / (1 + A'), truncated to 40 terms; predictor[0] is 0.
    double magnitude = 0.0;
    for (int v = 0; v < kTaps; ++v) {
        double t = warped[v] - predictor[v];
        for (int k = 1; k <= v; ++k)
            t -= predictor[k] * targetTaps_[v - k];
        targetTaps_[v] = t;
        magnitude += std::fabs(t);
    }
    const double scale = std::min(1.0, 0.92 / (magnitude + 1e-9)) * lockAmount;
    for (double& t : targetTaps_) t *= scale;
    targetMagnitude_ = magnitude * scale;
    active_ = true;
}

void FormantLockFilter::smooth(double c3) noexcept {
    if (!active_) return;
    for (int j = 0; j < kTaps; ++j) taps_[j] += (targetTaps_[j] - taps_[j]) * c3;
    // The sum of all magnitudes cannot fall below the threshold while the targets alone reach it,
    // which is the usual case; only a fading filter pays for the sum over its taps.
    if (targetMagnitude_ >= kInactiveMagnitude) return;
    // Four partial sums, here and in apply(), so that the additions do not wait on each other.
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    for (int j = 0; j < kTaps; j += 4) {
        m0 += std::fabs(taps_[j]);
        m1 += std::fabs(taps_[j + 1]);
        m2 += std::fabs(taps_[j + 2]);
        m3 += std::fabs(taps_[j + 3]);
    }
    if ((m0 + m1) + (m2 + m3) + targetMagnitude_ < kInactiveMagnitude) active_ = false;
}

double FormantLockFilter::filtered(double x, int channel) const noexcept {
    const double* newest = history_[channel].data() + historyIndex_ + kHistory;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int j = 0; j < kTaps; j += 4) {
        s0 += taps_[j] * newest[-j];
        s1 += taps_[j + 1] * newest[-j - 1];
        s2 += taps_[j + 2] * newest[-j - 2];
        s3 += taps_[j + 3] * newest[-j - 3];
    }
    return x + ((s0 + s1) + (s2 + s3));
}

} // namespace kv
