// Conditioning and decimation of the analysis signal for PitchDetector::detect.
// Self-contained so that the editor can run its own instance on the output signal.
#pragma once

#include <array>
#include <cstddef>

namespace kv {

struct AnalysisFrontEnd {
    static constexpr int kRingSize = 2048;
    static constexpr int kRingMask = kRingSize - 1;
    // The decimated rate stays below 18 kHz at every allowed sample rate, where the longest
    // lag (62 Hz) is 292 and the detector's copy reaches index 797.
    static constexpr int kLinearSize = 1024;
    static constexpr int kCurveSize = 320;
    // Position in the linear copy of the sample the detector analyses.
    static constexpr int kLinearCentre = 510;

    // Clears all state, sets the decimation for sampleRate and probes the processor for AVX2.
    void reset(double sampleRate) noexcept;
    // The conditioning filters and the decimation over a run of samples, their state in locals
    // (registers) from begin() to end(); the front end itself is stale in between. RT-safe.
    struct Run {
        AnalysisFrontEnd& frontEnd;
        double dc, s1, s2, s3;
        int counter, index;

        void push(double x) noexcept {
            const AnalysisFrontEnd& f = frontEnd;
            dc += (x - dc) * f.dcCoefficient;
            s1 += ((x - dc) - s1) * f.lowPassCoefficient;
            s2 += (s1 - s2) * f.lowPassCoefficient;
            s3 += (s2 - s3) * f.lowPassCoefficient;
            if (++counter < f.decimationFactor) return;
            counter = 0;
            frontEnd.ring[static_cast<std::size_t>(index)] = static_cast<float>(s3);
            index = (index + 1) & kRingMask;
        }
        void end() noexcept {
            frontEnd.dcState = dc;
            frontEnd.lowPassState = {s1, s2, s3};
            frontEnd.decimationCounter = counter;
            frontEnd.writeIndex = index;
        }
    };
    Run begin() noexcept {
        return {*this, dcState, lowPassState[0], lowPassState[1], lowPassState[2], decimationCounter, writeIndex};
    }
    // Per input sample; RT-safe.
    void push(double x) noexcept {
        Run run = begin();
        run.push(x);
        run.end();
    }

    bool wideVectors = false;  // the eight-wide correlation path may run
    std::array<float, kRingSize> ring{};  // decimated signal, oldest overwritten
    int writeIndex = 0;                   // next slot of ring
    int decimationFactor = 1;
    int decimationCounter = 0;
    double decimatedRate = 48000.0;  // Hz
    double dcState = 0.0;
    std::array<double, 3> lowPassState{};
    double lowPassCoefficient = 0.0;  // 2400 Hz one-pole
    double dcCoefficient = 0.0;       // 48 Hz one-pole

    // The detector's work buffers, kept here so that detect() allocates nothing.
    std::array<float, kLinearSize> linear{};
    std::array<float, kCurveSize> nsdf{};  // normalized correlation by lag
    std::array<float, kCurveSize> cmnd{};  // cumulative mean normalized difference by lag
};

} // namespace kv
