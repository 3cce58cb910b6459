// Telemetry published as the engine's block driver publishes it, from signals a test or a
// benchmark chooses: each block writes its samples into the four rings at the write position,
// then the block's values, then the update counter. Lets the editor's display tick be driven
// without an engine or a host.
#pragma once

#include "engine/telemetry.h"

#include <cstdint>
#include <functional>

namespace kv::test {

// Sample value by time in seconds since the feed started; empty means silence.
using Signal = std::function<float(double seconds)>;

struct RingSignals {
    Signal input;
    Signal sideChain;
    Signal outputLeft;
    Signal outputRight;
};

class TelemetryFeed {
public:
    // About one 16 ms display tick of audio at 44.1 kHz.
    static constexpr int kTickFrames = 706;

    explicit TelemetryFeed(EngineTelemetry& telemetry) : telemetry_(telemetry) {}

    void publish(const TelemetryBlock& block, const RingSignals& signals = {}, int frames = kTickFrames) {
        const double sampleRate = telemetry_.sampleRate.load();
        int position = telemetry_.ringWritePosition.load() & kTelemetryRingMask;
        for (int i = 0; i < frames; ++i, ++frame_) {
            const double seconds = static_cast<double>(frame_) / sampleRate;
            const auto write = [&](TelemetryRing& ring, const Signal& signal) {
                ring[static_cast<std::size_t>(position)].store(signal ? signal(seconds) : 0.0f, std::memory_order_relaxed);
            };
            write(telemetry_.inputRing, signals.input);
            write(telemetry_.sideChainRing, signals.sideChain);
            write(telemetry_.outputLeftRing, signals.outputLeft);
            write(telemetry_.outputRightRing, signals.outputRight);
            position = (position + 1) & kTelemetryRingMask;
        }
        telemetry_.ringWritePosition.exchange(position);
        publishTelemetry(telemetry_, block);
    }

private:
    EngineTelemetry& telemetry_;
    std::int64_t frame_ = 0;
};

} // namespace kv::test
