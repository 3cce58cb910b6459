// The editor's spectrum analyser: the newest samples of a telemetry ring through a Hann window and
// an FFT, and for the monitor 80 logarithmic bands with a heat map of their past. The beat key
// learning of the Analyze page reads the same transform of the side-chain, 8192 samples long.
// Fixed arrays and transforms planned at construction: nothing is allocated per tick. Editor thread only.
#pragma once

#include "engine/key_learning.h"
#include "engine/spectrum.h"
#include "engine/telemetry.h"

#include <array>
#include <span>

namespace kv {

struct SpectrumAnalyzer {
    static constexpr int kBands = 80;
    static constexpr int kHeatmapColumns = 180;
    static constexpr int kHeatmapRows = 48;
    // FFT length of the display; the beat analysis uses kBeatSpectrumSize.
    static constexpr int kDisplaySize = 2048;

    // The display level runs from 0 at kFloorDb to 1 at kTopDb, linear in dB.
    static constexpr double kFloorDb = -78.0;
    static constexpr double kTopDb = -8.0;
    static constexpr double levelDb(double level) { return kFloorDb + level * (kTopDb - kFloorDb); }

    // Display level 0..1 of each band; rises at once, decays by 0.88 per analysed tick.
    std::array<float, kBands> bands{};
    // Ring of band snapshots, one column per analysed tick; row r holds band floor(r * 5 / 3).
    std::array<std::array<float, kHeatmapRows>, kHeatmapColumns> heatmap{};
    int heatmapIndex = 0;   // next column to write
    // The transforms of both lengths, planned when the editor is made.
    SpectrumTransform displayTransform{kDisplaySize};
    SpectrumTransform beatTransform{kBeatSpectrumSize};
    // The Analyze page's vocal statistics and beat chroma.
    VocalStatistics statistics;

    // The transform's input (newest samples, oldest first) and output (|X[k]| / N).
    std::array<float, kBeatSpectrumSize> samples{};
    std::array<double, kBeatSpectrumSize / 2> magnitudes{};

    // The newest samples of `ring` windowed and transformed, kBeatSpectrumSize of them in beat mode
    // and kDisplaySize otherwise; the result holds half as many magnitudes and lives until the
    // next call.
    std::span<const double> transform(const TelemetryReader& reader, const TelemetryRing& ring, bool beatMode);
    // The monitor's step after a transform of kDisplaySize samples: the bands and a heat map column.
    void addDisplayFrame(double sampleRate);
};

} // namespace kv
