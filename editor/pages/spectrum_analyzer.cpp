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

// 20 log10(e) mapped so that -78 dB is 0 and -8 dB is 1.
float bandLevel(double magnitude) {
    const double level = std::log10(magnitude + 1e-9) * 0.2857142857 + 1.1142857143;
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

} // namespace

std::span<const double> SpectrumAnalyzer::transform(const TelemetryReader& reader, const TelemetryRing& ring, int size) {
    const auto n = static_cast<std::size_t>(std::clamp(size, 2, kBeatSpectrumSize));
    const std::span<float> newest = std::span(samples).first(n);
    reader.copyNewest(ring, newest);
    magnitudeSpectrum(newest, std::span(work).first(n), std::span(magnitudes).first(n / 2));
    return std::span(magnitudes).first(n / 2);
}

void SpectrumAnalyzer::addDisplayFrame(double sampleRate) {
    const double binsPerHz = kDisplaySize / sampleRate;
    constexpr int kHighestBin = kDisplaySize / 2 - 1;
    for (int b = 0; b < kBands; ++b) {
        const int lo = std::max(1, static_cast<int>(std::floor(bandEdgeHz(b) * binsPerHz)));
        const int hi = std::min(kHighestBin, static_cast<int>(std::floor(bandEdgeHz(b + 1) * binsPerHz)));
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
