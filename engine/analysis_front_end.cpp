/*
 * Clears the front end and derives from the sample rate the decimation and filter coefficients
 * that Run::push applies.
 */
#include "engine/analysis_front_end.h"

#include "engine/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

void AnalysisFrontEnd::reset(double sampleRate) noexcept
{
    ring.fill(0.0f);
    linear.fill(0.0f);
    nsdf.fill(0.0f);
    cmnd.fill(0.0f);
    writeIndex = 0;
    decimationCounter = 0;
    dcState = 0.0;
    lowPassState.fill(0.0);

    // 44100 / 12000 = 3.675 rounds to 4, giving 11025 Hz; the minimum of 1 keeps the next division
    // defined.
    decimationFactor = std::max(1, static_cast<int>(std::lround(sampleRate / 12000.0)));
    decimatedRate = sampleRate / decimationFactor;
    lowPassCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 2400.0 / sampleRate);
    dcCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 48.0 / sampleRate);
    wideVectors = cpuHasUsableAvx2();
}

} // namespace kv
