/*
 * Maps pitch confidence and breathiness to a gradual voicing level and a yes/no voicing decision.
 */
#include "engine/voicing.h"

#include <algorithm>
#include <cmath>

namespace kv {

double breathiness(double breathRatio, double breathPercent) noexcept {
    return std::clamp((breathRatio - 0.21) * 2.2, 0.0, 1.0) * breathPercent / 100.0;
}

// Rises from 0 at confidence 0.57 to 1 at 0.79; breathiness lowers it below 0.95, with full effect
// from 0.75 down.
double voicingTarget(double confidence, double breathiness) noexcept {
    return (1.0 - breathiness * std::clamp((0.95 - confidence) * 5.0, 0.0, 1.0)) *
           std::clamp((confidence - 0.57) * 4.545454545454546, 0.0, 1.0);
}

bool VoicingGate::decide(double frequencyHz, double confidence, double breath, bool noteCurrent,
                         double trackedHz) noexcept {
    bool voiced = frequencyHz > 0.0 && confidence >= 0.67 + 0.2 * breath;
    // High voices need more confidence, most of all to start a note.
    if (voiced && frequencyHz > 545.0) voiced = confidence >= (noteCurrent ? 0.83 : 0.9);
    // A doubtful jump of over 0.47 octave is refused at most twice running; the third is accepted.
    // trackedHz must be positive while a note is current.
    if (voiced && noteCurrent && std::fabs(std::log2(frequencyHz / trackedHz)) > 0.47 && confidence < 0.89 &&
        jumpRejects < 2) {
        ++jumpRejects;
        return false;
    }
    jumpRejects = 0;
    return voiced;
}

} // namespace kv
