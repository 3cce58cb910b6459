// Finds a periodic pitch modulation (3.6 to 8.9 Hz) in the per-hop pitch deviation.
#pragma once

#include <array>

namespace kv {

struct VibratoDetector {
    static constexpr int kRingSize = 256;

    void reset() noexcept;
    // One hop's deviation of the pitch from its slow trend (semitones, limited to +-0.65),
    // hopMs the hop length. Returns the smoothed vibrato confidence (0..1). RT-safe.
    double push(double deviationSemitones, double hopMs) noexcept;
    double lastRateHz() const { return rateHz_; }  // 0 when no vibrato was found
    double confidence() const { return confidence_; }

private:
    std::array<double, kRingSize> ring_{};
    int index_ = 0;  // next slot
    int fill_ = 0;
    double rateHz_ = 0.0;
    double confidence_ = 0.0;
};

} // namespace kv
