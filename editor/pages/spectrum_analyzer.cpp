#include "editor/pages/spectrum_analyzer.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// The bands divide 45 Hz to 16.2 kHz in equal ratios.
constexpr double kLowestBandHz = 45.0;
constexpr double kBandSpanRatio = 360.0;
constexpr float kBandDecay = 0.88f;

double bandEdgeHz(int edge) {
    return kLowestBandHz * std::pow(kBandSpanRatio, static_cast<double>(edge) / SpectrumAnalyzer::kBands);
}

float bandLevel(double magnitude) {
    constexpr double kFloor = SpectrumAnalyzer::kFloorDb;
    const double level = (20.0 * std::log10(magnitude + 1e-9) - kFloor) / (SpectrumAnalyzer::kTopDb - kFloor);
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

struct BinRange {
    int lo;
    int hi;   // below lo: no bin
};

// The bins whose centres lie in the band [low, high) (edges in bins), so that neighbouring bands
// never share one: a tone on a shared bin would light two bands alike. A band narrower than the
// bin spacing holds no centre and takes the bin nearest its middle; one above the spectrum none.
BinRange bandBins(double low, double high) {
    constexpr int kHighestBin = SpectrumAnalyzer::kDisplaySize / 2 - 1;
    const int first = std::max(1, static_cast<int>(std::ceil(low)));
    const int last = static_cast<int>(std::ceil(high)) - 1;
    if (first > kHighestBin) return {1, 0};
    if (last < first) {
        const int nearest = std::clamp(static_cast<int>(std::lround(std::sqrt(low * high))), 1, kHighestBin);
        return {nearest, nearest};
    }
    return {first, std::min(last, kHighestBin)};
}

} // namespace

std::span<const double> SpectrumAnalyzer::transform(const TelemetryReader& reader, const TelemetryRing& ring,
                                                    bool beatMode) {
    SpectrumTransform& transform = beatMode ? beatTransform : displayTransform;
    const auto n = static_cast<std::size_t>(transform.size());
    const std::span<float> newest = std::span(samples).first(n);
    reader.copyNewest(ring, newest);
    transform.magnitudes(newest, magnitudes);
    return std::span(magnitudes).first(n / 2);
}

void SpectrumAnalyzer::addDisplayFrame(double sampleRate) {
    const double binsPerHz = kDisplaySize / sampleRate;
    for (int b = 0; b < kBands; ++b) {
        const auto [lo, hi] = bandBins(bandEdgeHz(b) * binsPerHz, bandEdgeHz(b + 1) * binsPerHz);
        double peak = 0.0;
        for (int k = lo; k <= hi; ++k) peak = std::max(peak, magnitudes[static_cast<std::size_t>(k)]);
        float& band = bands[static_cast<std::size_t>(b)];
        band = std::max(bandLevel(peak), band * kBandDecay);
    }
    std::array<float, kHeatmapRows>& column = heatmap[static_cast<std::size_t>(heatmapIndex)];
    for (int r = 0; r < kHeatmapRows; ++r) column[static_cast<std::size_t>(r)] = bands[static_cast<std::size_t>(r * 5 / 3)];
    heatmapIndex = (heatmapIndex + 1) % kHeatmapColumns;
}

} // namespace kv
