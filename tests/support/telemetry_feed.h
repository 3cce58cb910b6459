// Telemetry published as the engine's block driver publishes it, from signals a test or a
// benchmark chooses: each block writes its samples into the four rings at the write position,
// then the block's values, then the update counter; with the signals and block values of a
// tracked voice. Lets the editor's display tick be driven without an engine or a host.
#pragma once

#include "engine/telemetry.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace kv::test {

// Sample value by time in seconds since the feed started; empty means silence.
using Signal = std::function<float(double seconds)>;

struct RingSignals {
    Signal input = {};
    Signal sideChain = {};
    Signal outputLeft = {};
    Signal outputRight = {};
};

inline double noteHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

inline Signal sine(double hz, double amplitude) {
    return [=](double seconds) { return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * seconds)); };
}

// What the engine publishes while it tracks a voice on `inputNote` and steers it to `guide`.
inline TelemetryBlock voicedBlock(float inputNote, float guide, float peak = 0.5f) {
    TelemetryBlock block;
    block.detectedHz = static_cast<float>(noteHz(inputNote));
    block.inputNote = inputNote;
    block.outputNote = guide;
    block.targetNote = static_cast<int>(std::lround(guide));
    block.confidence = 0.9f;
    block.inputPeak = peak;
    block.outputPeak = peak;
    return block;
}

// A block with sound but no tracked pitch.
inline TelemetryBlock unvoicedBlock(float peak = 0.5f) {
    TelemetryBlock block;
    block.inputPeak = peak;
    block.outputPeak = peak;
    return block;
}

// A voice with its phase carried from block to block, so that pitch changes do not click.
class Voice {
public:
    explicit Voice(double sampleRate) : sampleRate_(sampleRate) {}
    void setPitch(double hz, double amplitude) {
        hz_ = hz;
        amplitude_ = amplitude;
    }
    // A fundamental with three falling overtones, as sung vowels have; each signal keeps a
    // phase of its own.
    Signal signal(double gain = 1.0) {
        return [this, gain, phase = 0.0](double) mutable {
            phase += hz_ / sampleRate_;
            phase -= std::floor(phase);
            const double a = 2.0 * std::numbers::pi * phase;
            const double overtones = std::sin(a) + 0.5 * std::sin(2 * a) + 0.3 * std::sin(3 * a) + 0.15 * std::sin(4 * a);
            return static_cast<float>(gain * amplitude_ * overtones);
        };
    }

private:
    double sampleRate_;
    double hz_ = 0.0;
    double amplitude_ = 0.0;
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
