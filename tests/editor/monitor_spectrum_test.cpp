// The spectrum analyser on tones published into the telemetry's rings: which band lights and
// how bright, how the bands decay, the beat analysis's longer transform of the side-chain, and
// the order in which the heat map shows its past.
#include "monitor_harness.h"

#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kv {
namespace {

constexpr double kSampleRate = 44100.0;

// Frequency of FFT bin k of an n-point transform at 44.1 kHz.
double binHz(int k, int n) { return k * kSampleRate / n; }

int loudestBand(const MonitorState& monitor) {
    const auto& bands = monitor.analyzer.bands;
    return static_cast<int>(std::max_element(bands.begin(), bands.end()) - bands.begin());
}

struct ToneCase {
    const char* name;
    int bin;            // of the 2048-point display transform
    double amplitude;
    int band;           // worked out below
    float level;
};

TEST(MonitorSpectrum, AToneLightsItsBandAtItsLevel) {
    // A sine on a bin reads |X| / N = amplitude / 4 there (periodic Hann window) and half that on
    // both neighbours. Band b spans 45 x 360^(b / 80) Hz to 45 x 360^((b + 1) / 80) Hz; the level
    // is (20 log10(m) + 78) / 70.
    const ToneCase cases[] = {
        // 430.7 Hz: band 30 (409.1 to 440.3 Hz); m = 0.25 gives 0.942.
        {"full scale on bin 20", 20, 1.0, 30, 0.942f},
        // 1012 Hz: band 42 (989.2 to 1064.7 Hz, bins 45 to 49, the side bins included);
        // m = 0.125 gives 0.856.
        {"half scale on bin 47, about 1 kHz", 47, 0.5, 42, 0.856f},
        // 4005 Hz: band 61 (4003.1 to 4308.7 Hz); m = 0.0025 gives 0.371.
        {"-40 dB on bin 186", 186, 0.01, 61, 0.371f},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonitorHarness editor;
        const test::RingSignals tone{.input = test::sine(binHz(c.bin, 2048), c.amplitude)};
        // Long enough for the onset's spread to have decayed away.
        for (int i = 0; i < 40; ++i) editor.tick(test::unvoicedBlock(static_cast<float>(c.amplitude)), tone);
        const auto& bands = editor.monitor().analyzer.bands;
        EXPECT_EQ(loudestBand(editor.monitor()), c.band);
        EXPECT_NEAR(bands[static_cast<size_t>(c.band)], c.level, 0.003f);
        EXPECT_LT(bands[static_cast<size_t>(c.band - 8)], 0.02f);
        EXPECT_LT(bands[static_cast<size_t>(c.band + 8)], 0.02f);
    }
}

TEST(MonitorSpectrum, A440HzToneBelongsToBand30AndLightsItAboveItsNeighbour) {
    // 440 Hz is bin 20.43 of 2048 at 44.1 kHz. Band 30 (409.1 to 440.3 Hz) holds the centres of
    // bins 19 and 20, band 31 (440.3 to 474.0 Hz) those of 21 and 22. The window spreads the tone
    // to m = 0.2211 on bin 20 (level 0.927) and 0.2024 on bin 21 (level 0.916).
    test::MonitorHarness editor;
    const test::RingSignals tone{.input = test::sine(440.0, 1.0)};
    for (int i = 0; i < 40; ++i) editor.tick(test::unvoicedBlock(1.0f), tone);
    const auto& bands = editor.monitor().analyzer.bands;
    EXPECT_EQ(loudestBand(editor.monitor()), 30);
    EXPECT_NEAR(bands[30], 0.927f, 0.003f);
    EXPECT_NEAR(bands[31], 0.916f, 0.003f);
}

// Which bands one bin lights on its own, at 44.1 kHz: where the bands are wider than the bin
// spacing, exactly the band that holds the bin's centre frequency; below that, bands narrower
// than a bin read the bin nearest them, so none lies more than a bin spacing away.
TEST(MonitorSpectrum, NeighbouringBandsShareNoBin) {
    auto analyzer = std::make_unique<SpectrumAnalyzer>();
    const double spacingHz = binHz(1, SpectrumAnalyzer::kDisplaySize);
    const auto edgeHz = [](int edge) { return 45.0 * std::pow(360.0, edge / 80.0); };
    for (int k = 1; k < SpectrumAnalyzer::kDisplaySize / 2; ++k) {
        const double hz = binHz(k, SpectrumAnalyzer::kDisplaySize);
        if (hz < edgeHz(0) || hz >= edgeHz(SpectrumAnalyzer::kBands)) continue;
        analyzer->magnitudes.fill(0.0);
        analyzer->magnitudes[static_cast<size_t>(k)] = 0.25;
        analyzer->bands.fill(0.0f);
        analyzer->addDisplayFrame(kSampleRate);
        std::vector<int> lit;
        for (int b = 0; b < SpectrumAnalyzer::kBands; ++b)
            if (analyzer->bands[static_cast<size_t>(b)] > 0.0f) lit.push_back(b);
        ASSERT_FALSE(lit.empty()) << "bin " << k;
        for (const int b : lit) {
            const bool holdsTheBin = edgeHz(b) <= hz && hz < edgeHz(b + 1);
            const bool narrowAndNear = edgeHz(b + 1) - edgeHz(b) < spacingHz &&
                                       std::fabs(std::sqrt(edgeHz(b) * edgeHz(b + 1)) - hz) < spacingHz;
            EXPECT_TRUE(holdsTheBin || narrowAndNear) << "bin " << k << " lights band " << b;
        }
        // Bands only widen upwards: when the lowest lit band is a bin wide, all are.
        if (edgeHz(lit.front() + 1) - edgeHz(lit.front()) >= spacingHz) {
            EXPECT_EQ(lit.size(), 1u) << "bin " << k;
        }
    }
}

TEST(MonitorSpectrum, BandsFallByAFactorOf088PerTickOnceTheToneHasLeftTheWindow) {
    test::MonitorHarness editor;
    const test::RingSignals tone{.input = test::sine(binHz(20, 2048), 1.0)};
    for (int i = 0; i < 10; ++i) editor.tick(test::unvoicedBlock(1.0f), tone);
    // Silence in the ring, while the engine still reports a level, so every tick is analysed.
    std::vector<float> band30;
    for (int i = 0; i < 8; ++i) {
        editor.tick(test::unvoicedBlock(0.2f));
        band30.push_back(editor.monitor().analyzer.bands[30]);
    }
    // The third silent block pushes the last tone sample out of the 2048-sample window.
    for (size_t i = 3; i < band30.size(); ++i) EXPECT_NEAR(band30[i] / band30[i - 1], 0.88f, 1e-4f) << i;
    EXPECT_GT(band30.back(), 0.2f);
}

TEST(MonitorSpectrum, TheBeatAnalysisTransforms8192SamplesOfTheSideChain) {
    test::MonitorHarness editor;
    // Bin 300 of 8192 is 1615 Hz; the vocal input carries another tone.
    const test::RingSignals signals{.input = test::sine(700.0, 0.8), .sideChain = test::sine(binHz(300, 8192), 1.0)};
    for (int i = 0; i < 13; ++i) editor.tick(test::unvoicedBlock(), signals);
    const std::span<const double> magnitudes = MonitorPage::analyseSpectrum(*editor.view, true);
    ASSERT_EQ(magnitudes.size(), 4096u);
    EXPECT_NEAR(magnitudes[300], 0.25, 1e-4);
    EXPECT_NEAR(magnitudes[299], 0.125, 1e-4);
    EXPECT_LT(magnitudes[130], 1e-4);   // 700 Hz
}

TEST(MonitorSpectrum, TheHeatMapShowsItsNewestColumnAtTheRightEdgeAndOlderOnesLeftOfIt) {
    test::MonitorHarness editor;
    editor.click(test::kViewChipX, test::kMonitorChipY);
    editor.click(test::kViewChipX, test::kMonitorChipY);
    ASSERT_EQ(editor.monitor().viewMode, 2);
    test::TestImage empty(editor.width(), editor.height());
    editor.view->paint(empty.surface());

    // 150 ticks of 861.3 Hz (bin 40: band 40 at 0.86 on row 24), then 40 of 430.7 Hz (bin 20:
    // band 30 at 0.94 on row 18): 190 columns, so the ring of 180 has wrapped.
    const test::RingSignals high{.input = test::sine(binHz(40, 2048), 0.5)};
    const test::RingSignals low{.input = test::sine(binHz(20, 2048), 1.0)};
    for (int i = 0; i < 150; ++i) editor.tick(test::unvoicedBlock(), high);
    for (int i = 0; i < 40; ++i) editor.tick(test::unvoicedBlock(), low);
    test::TestImage shown(editor.width(), editor.height());
    editor.view->paint(shown.surface());

    // The 144 shown columns are ticks 47 to 190, oldest at the left: the low tone fills the
    // columns from 104 on. Plot (507, 166) to (1047, 344); 48 rows from the bottom.
    const auto lit = [&](int column, int row) {
        const int x = static_cast<int>(507.0f + (static_cast<float>(column) + 0.5f) * 540.0f / 144.0f);
        const int y = static_cast<int>(344.0f - (static_cast<float>(row) + 0.5f) * 178.0f / 48.0f);
        return test::channelDifference(shown.pixel(x, y), empty.pixel(x, y)) > 80;
    };
    for (const int column : {0, 50, 100}) {
        EXPECT_TRUE(lit(column, 24)) << column;
        EXPECT_FALSE(lit(column, 18)) << column;
    }
    for (const int column : {106, 125, 143}) EXPECT_TRUE(lit(column, 18)) << column;
    for (const int column : {135, 143}) EXPECT_FALSE(lit(column, 24)) << column;
}

} // namespace
} // namespace kv
