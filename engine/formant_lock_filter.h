// "Formant lock": a 40-tap correction filter that puts the input's spectral envelope back where a
// large pitch shift has moved it. update() runs once per hop; smooth(), apply() and
// advanceHistory() run per sample. None of them allocates, locks or throws.
#pragma once

#include <array>

namespace kv {

struct FormantLockFilter {
    static constexpr int kTaps = 40;
    static constexpr int kHistory = 64;   // power of two, wrapped with kHistory - 1
    static constexpr int kOrder = 16;     // linear-prediction order of the envelope model
    static constexpr int kMaxFrame = 1120;
    static constexpr int kHopsPerUpdate = 3;
    static constexpr double kInactiveMagnitude = 1e-7;   // sum of |tap| over current and target taps

    void reset() noexcept;

    // Once per hop; recomputes the targets on every third call (every 9 ms, 4.5 ms in "Ultra").
    // analysisHistory: the analysis channel's input ring (mask + 1 entries), whose newest sample
    // is at writeIndex. excessRatio h: the part of the pitch ratio beyond the band in which the
    // shifter keeps formants by itself (1 inside it). lockAmount g: 0..1. Rate in Hz.
    void update(const double* analysisHistory, int writeIndex, int mask, double sampleRate,
                double excessRatio, double lockAmount) noexcept;

    // Moves the current taps towards the targets with coefficient c3; does nothing when inactive.
    void smooth(double c3) noexcept;

    // Stores x in channel's history at the shared index, returns the filtered sample.
    double apply(double x, int channel) noexcept {
        auto& h = history_[channel];
        h[historyIndex_] = x;
        h[historyIndex_ + kHistory] = x;
        return active_ ? filtered(x, channel) : x;
    }

    // apply() of the same x on both channels, filtering once: for a mono input, whose channels
    // carry equal histories.
    double applyToBoth(double x) noexcept {
        for (auto& h : history_) {
            h[historyIndex_] = x;
            h[historyIndex_ + kHistory] = x;
        }
        return active_ ? filtered(x, 0) : x;
    }
    void advanceHistory() noexcept { historyIndex_ = (historyIndex_ + 1) & (kHistory - 1); }

    bool active() const { return active_; }
    const std::array<double, kTaps>& taps() const { return taps_; }
    const std::array<double, kTaps>& targetTaps() const { return targetTaps_; }

private:
    // x plus the taps applied to channel's newest kTaps samples (x the newest).
    double filtered(double x, int channel) const noexcept;

    std::array<double, kTaps> taps_{};
    std::array<double, kTaps> targetTaps_{};
    double targetMagnitude_ = 0.0;   // sum of |target tap|, kept with the targets
    // Each channel's 64 samples are stored twice (at i and i + 64), so the 40 newest are always
    // one contiguous run and apply() needs no index wrap.
    std::array<std::array<double, 2 * kHistory>, 2> history_{};
    int historyIndex_ = 0;
    int hopCount_ = 0;
    bool active_ = false;
};

} // namespace kv
