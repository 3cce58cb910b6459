// Fundamental-frequency detector: normalized correlation with a cumulative-difference check,
// octave guards and sub-sample refinement, run on an AnalysisFrontEnd's decimated ring.
#pragma once

#include "engine/analysis_front_end.h"

namespace kv {

struct PitchEstimate {
    double frequencyHz;  // 0 when no pitch was found
    double confidence;   // 0..1
};

// Detection limits of one "Voice" setting.
struct VoiceRange {
    double lowestHz;
    double highestHz;
};

// range: 0 "Full Range", 1 "Low", 2 "Mid", 3 "High"; other values are clamped into 0..3.
VoiceRange voiceRange(int range) noexcept;

struct PitchDetector {
    // Analyses the window centred lookbackMs before the newest sample of frontEnd (using its
    // work buffers). previousHz is the pitch being tracked, 0 for none; live selects the short
    // window and lag limits of the "Live" quality; windowSeconds is the correlation window;
    // trackingWeight (0..1) weighs the difference curve and the octave guard. RT-safe.
    static PitchEstimate detect(AnalysisFrontEnd& frontEnd, int range, double lookbackMs,
                                double previousHz, bool live, double windowSeconds,
                                double trackingWeight) noexcept;
};

} // namespace kv
