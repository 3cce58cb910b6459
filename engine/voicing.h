// The per-hop voiced / unvoiced decision with its jump rejection, and the wet gain it asks for.
// Real-time safe (no allocation, noexcept).
#pragma once

namespace kv {

// Breathiness 0..1 of the hop from the breath ratio (difference energy over energy) and "Breath" %.
double breathiness(double breathRatio, double breathPercent) noexcept;

// Wet gain target of a voiced hop: none below confidence 0.57, full from 0.79, reduced by
// breathiness while the confidence is below 0.95.
double voicingTarget(double confidence, double breathiness) noexcept;

struct VoicingGate {
    int jumpRejects = 0;  // consecutive hops rejected as wild jumps, 0..2

    void reset() noexcept { jumpRejects = 0; }

    // True when the hop counts as voiced. A jump of more than about 5.6 semitones from the tracked
    // frequency at modest confidence is rejected for up to two hops in a row.
    bool decide(double frequencyHz, double confidence, double breathiness, bool noteCurrent,
                double trackedHz) noexcept;
};

} // namespace kv
