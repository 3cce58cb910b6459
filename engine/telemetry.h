// What the audio thread publishes for the editor, and the one way to read it.
// Single writer per field. Scalars are written with exchanges and `updateCounter` is incremented
// last, so a reader that sees a new counter sees every scalar of that block. The rings are read
// loosely: the writer may be overwriting the oldest part while the editor copies the newest.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace kv {

inline constexpr int kTelemetryRingSize = 8192;
inline constexpr int kTelemetryRingMask = kTelemetryRingSize - 1;

using TelemetryRing = std::array<std::atomic<float>, kTelemetryRingSize>;

struct EngineTelemetry {
    // Written per sample while `editorOpen` is set (relaxed stores).
    TelemetryRing inputRing{};        // (left + right) * 0.5 of the raw input
    TelemetryRing sideChainRing{};    // left channel of the "Beat" input
    TelemetryRing outputLeftRing{};
    TelemetryRing outputRightRing{};  // the engine's right output, also in mono

    std::atomic<float> vibratoRate{0.0f};    // Hz, 0 when none
    std::atomic<int> ringWritePosition{0};   // next slot to write; mask with kTelemetryRingMask
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int> patternStep{-1};
    std::atomic<int> activeQuality{0};       // "Quality" the engine was last prepared with
    std::atomic<int> midiNote{-1};           // held MIDI note, -1 when none
    std::atomic<std::uint8_t> editorOpen{0};
    std::atomic<float> confidence{0.0f};
    std::atomic<float> detectedHz{0.0f};
    std::atomic<float> inputNote{0.0f};      // fractional MIDI note
    std::atomic<float> outputNote{0.0f};     // fractional MIDI note
    std::atomic<float> outputPeak{0.0f};     // linear
    std::atomic<float> inputPeak{0.0f};      // linear
    std::atomic<int> targetNote{-1};
    std::atomic<int> updateCounter{0};       // incremented once per block that carried audio
};

// The per-block values, in the order the block driver publishes them.
struct TelemetryBlock {
    float vibratoRate = 0.0f;
    float detectedHz = 0.0f;
    float inputNote = 0.0f;
    float outputNote = 0.0f;
    int targetNote = -1;
    float confidence = 0.0f;
    float outputPeak = 0.0f;
    float inputPeak = 0.0f;
    int patternStep = -1;
};

// Audio thread, once per block with audio. Lock-free, no allocation.
inline void publishTelemetry(EngineTelemetry& t, const TelemetryBlock& b) noexcept {
    t.vibratoRate.exchange(b.vibratoRate);
    t.detectedHz.exchange(b.detectedHz);
    t.inputNote.exchange(b.inputNote);
    t.outputNote.exchange(b.outputNote);
    t.targetNote.exchange(b.targetNote);
    t.confidence.exchange(b.confidence);
    t.outputPeak.exchange(b.outputPeak);
    t.inputPeak.exchange(b.inputPeak);
    t.patternStep.exchange(b.patternStep);
    t.updateCounter.fetch_add(1);
}

// Everything but the rings, as one reader saw it.
struct TelemetryValues {
    TelemetryBlock block;
    int ringWritePosition = 0;
    double sampleRate = 44100.0;
    int activeQuality = 0;
    int midiNote = -1;
    int updateCounter = 0;
};

// The editor's side (main thread): poll once per timer tick, then read values and rings.
class TelemetryReader {
public:
    explicit TelemetryReader(const EngineTelemetry& telemetry)
        : telemetry_(&telemetry), lastCounter_(telemetry.updateCounter.load()) {}

    // True when at least one block with audio was published since the previous poll.
    bool poll() {
        const int counter = telemetry_->updateCounter.load();
        const bool changed = counter != lastCounter_;
        lastCounter_ = counter;
        return changed;
    }

    TelemetryValues values() const {
        const EngineTelemetry& t = *telemetry_;
        TelemetryValues v;
        v.updateCounter = t.updateCounter.load();
        v.block.vibratoRate = t.vibratoRate.load();
        v.block.detectedHz = t.detectedHz.load();
        v.block.inputNote = t.inputNote.load();
        v.block.outputNote = t.outputNote.load();
        v.block.targetNote = t.targetNote.load();
        v.block.confidence = t.confidence.load();
        v.block.outputPeak = t.outputPeak.load();
        v.block.inputPeak = t.inputPeak.load();
        v.block.patternStep = t.patternStep.load();
        v.ringWritePosition = t.ringWritePosition.load();
        v.sampleRate = t.sampleRate.load();
        v.activeQuality = t.activeQuality.load();
        v.midiNote = t.midiNote.load();
        return v;
    }

    // Copies the newest out.size() samples of the ring (at most the ring size), oldest first,
    // walking backwards from the masked write position.
    void copyNewest(const TelemetryRing& ring, std::span<float> out) const {
        copyEndingAt(ring, telemetry_->ringWritePosition.load(std::memory_order_relaxed), out);
    }
    // The same, ending before `writePosition` as read once for several rings, so that their
    // copies cover the same samples.
    static void copyEndingAt(const TelemetryRing& ring, int writePosition, std::span<float> out) {
        const int count = static_cast<int>(std::min<size_t>(out.size(), kTelemetryRingSize));
        int index = writePosition & kTelemetryRingMask;
        for (int i = count - 1; i >= 0; --i) {
            index = (index - 1) & kTelemetryRingMask;
            out[static_cast<size_t>(i)] = ring[static_cast<size_t>(index)].load(std::memory_order_relaxed);
        }
    }

private:
    const EngineTelemetry* telemetry_;
    int lastCounter_;
};

} // namespace kv
