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

    decimationFactor = std::max(1, static_cast<int>(std::lround(sampleRate / 12000.0)));
    decimatedRate = sampleRate / decimationFactor;
    lowPassCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 2400.0 / sampleRate);
    dcCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 48.0 / sampleRate);
    wideVectors = cpuHasUsableAvx2();
}

void AnalysisFrontEnd::push(double x) noexcept
{
    dcState += (x - dcState) * dcCoefficient;
    lowPassState[0] += ((x - dcState) - lowPassState[0]) * lowPassCoefficient;
    lowPassState[1] += (lowPassState[0] - lowPassState[1]) * lowPassCoefficient;
    lowPassState[2] += (lowPassState[1] - lowPassState[2]) * lowPassCoefficient;
    if (++decimationCounter < decimationFactor) return;
    decimationCounter = 0;
    ring[writeIndex] = static_cast<float>(lowPassState[2]);
    writeIndex = (writeIndex + 1) & kRingMask;
}

} // namespace kv
