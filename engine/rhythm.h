// The two rhythmic effects of the lead's wet path: the tempo-synced "Gate" and the "Repeat" stutter.
#pragma once

namespace kv {

struct RhythmicGate {
    double amount = 1.0;   // smoothed gain applied to the wet signal

    void reset() noexcept { amount = 1.0; }
    // Per frame. divisionsLog2 is "Gate" (0 = open; 1, 2, 3 = 2, 4, 8 cycles per quarter note),
    // beatPosition the position in quarter notes of the sample now leaving the engine (the input's
    // position minus the latency), c1_8ms the 1.8 ms coefficient.
    void advance(int divisionsLog2, double beatPosition, double c1_8ms) noexcept;
};

// "Repeat": captures a slice of the dry input just before the dry read point and plays it three
// times over the wet signal, then captures the next one.
struct Repeat {
    double mix = 0.0;
    int counter = 0;       // samples since the capture
    int sliceStart = 0;    // history index of the slice's first sample
    int sliceLength = 0;   // samples; 0 = off

    void reset() noexcept { *this = Repeat{}; }
    // Per frame, before the channels: repeatMs is "Repeat", c3ms the 3 ms coefficient.
    void beginFrame(double repeatMs, double sampleRate, int writeIndex, int latencySamples, int indexMask,
                    double c3ms) noexcept;
    // Channel wet sample x with the slice blended in; history is that channel's input ring.
    double apply(double x, const double* history, int indexMask, double sampleRate) const noexcept;
    // Per frame, after the channels.
    void endFrame() noexcept {
        if (sliceLength > 0) ++counter;
    }
};

} // namespace kv
