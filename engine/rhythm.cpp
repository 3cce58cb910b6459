#include "engine/rhythm.h"

#include "engine/elementary.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <cmath>

namespace kv {

void RhythmicGate::advance(int divisionsLog2, double beatPosition, double c1_8ms) noexcept {
    double target = 1.0;
    if (divisionsLog2 > 0) {
        const double cycle = fractionOf(std::fabs(beatPosition) * static_cast<double>(1 << divisionsLog2));
        // Open for the first 57 % of each cycle, 26 dB down for the rest.
        if (cycle >= 0.57) target = 0.05;
    }
    smoothTowards(amount, target, c1_8ms);
}

void Repeat::beginFrame(double repeatMs, double sampleRate, int writeIndex, int latencySamples, int indexMask,
                        double c3ms) noexcept {
    if (repeatMs >= 1.0) {
        if (sliceLength < 1 || counter >= 3 * sliceLength) {
            counter = 0;
            sliceLength = std::max(8, static_cast<int>(repeatMs * sampleRate * 0.001));
            sliceStart = (writeIndex - latencySamples - sliceLength) & indexMask;
        }
        smoothTowards(mix, 1.0, c3ms);
    } else {
        mix *= 1.0 - c3ms;
        // Off: the mix lands on 0 rather than decaying on into denormals.
        if (mix < 1e-5) {
            sliceLength = 0;
            mix = 0.0;
        }
    }
}

double Repeat::apply(double x, const double* history, int indexMask, double sampleRate) const noexcept {
    if (sliceLength <= 0) return x;
    const int p = counter % sliceLength;
    // 0.9 ms fades at both ends of the slice.
    const double ramp = std::clamp(std::min(sliceLength - 1 - p, p) * 1111.111111111111 / sampleRate, 0.0, 1.0);
    return x + ramp * mix * (history[(sliceStart + p) & indexMask] - x);
}

} // namespace kv
