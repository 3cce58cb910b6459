/*
 * Drives DoubleSynth frame by frame over a silent wet signal, so whatever comes out is the layers'
 * own contribution. Rig stands in for the engine: it owns the input history, writes each frame
 * into it and hands the layers a reader that interpolates at an offset from the dry read point.
 * Within a frame the order is write, smooth, advance once, apply for both channels, then move the
 * write index. The tests check delay, stereo spread, pitch, level and the conditions under which
 * the layers stand still.
 */
#include "engine/double_synth.h"

#include "component/param_catalogue.h"
#include "engine/engine.h"
#include "engine/history_interpolation.h"
#include "tests/engine/layer_signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

constexpr double kRate = 48000.0;
constexpr int kLatency = 960;

struct Rig {
    std::vector<double> ring[2] = {std::vector<double>(32768), std::vector<double>(32768)};
    int mask = 32767;
    int writeIndex = 0;
    DoubleSynth layers;
    double c3 = onePoleCoefficient(333.3333333333333, kRate);

    explicit Rig(const ParamSnapshot& p) {
        layers.reset();
        layers.setTargets(p);
    }

    // Floor splits the offset so the fraction lies in 0 to 1 for negative offsets too: -768.25
    // becomes whole -769 and fraction 0.75. A cast alone would give -768 and a negative fraction.
    double read(int channel, double offset) const {
        const double whole = std::floor(offset);
        return readCubic(ring[channel].data(), mask, writeIndex - kLatency + static_cast<int>(whole), offset - whole);
    }

    // One frame over a silent wet signal, as the engine runs it.
    std::pair<double, double> step(double inLeft, double inRight, double leadRatio, double trackedHz) {
        ring[0][static_cast<size_t>(writeIndex)] = inLeft;
        ring[1][static_cast<size_t>(writeIndex)] = inRight;
        layers.smooth(c3);
        const double delayed = ring[0][static_cast<size_t>((writeIndex - kLatency) & mask)];
        // One advance serves both channels. Calling it per channel would move the oscillator
        // phases twice per frame and double the pitch.
        layers.advance(1.0, leadRatio, trackedHz, delayed, kRate, c3);
        const auto reader = [this](int channel, double offset) { return read(channel, offset); };
        const std::pair<double, double> out{layers.apply(0.0, 0, reader), layers.apply(0.0, 1, reader)};
        writeIndex = (writeIndex + 1) & mask;
        return out;
    }
};

TEST(Double, CopiesSitSixteenAndTwentyFourMillisecondsBehindTheDryVoice) {
    ParamSnapshot p = defaultPlainValues();
    p[kDouble] = 100.0;
    p[kWidth] = 0.0;
    Rig rig(p);
    std::vector<double> out;
    for (int n = 0; n < 4000; ++n) out.push_back(rig.step(n == 100 ? 1.0 : 0.0, n == 100 ? 1.0 : 0.0, 1.0, 200.0).first);
    // The impulse reaches the dry read point at 100 + latency; a copy shows it once its moving
    // offset equals the time since then: lag = (base + 0.003 sin(2 pi f (dry + lag + 1) / rate)) rate.
    const size_t dry = 100 + kLatency;
    // The lag appears on both sides, so it is found by repeated substitution. One round shrinks
    // the error by about 0.003 * 2 pi * 0.47 = 0.009, so 20 rounds settle it far below a sample.
    const auto expectedLag = [&](double baseSeconds, double lfoHz) {
        double lag = baseSeconds * kRate;
        for (int i = 0; i < 20; ++i)
            lag = (baseSeconds + 0.003 * std::sin(test::kTwoPi * lfoHz * (dry + lag + 1.0) / kRate)) * kRate;
        return lag;
    };
    // The 3 ms swing keeps the near copy within 624 to 912 samples and the far one within 1008 to
    // 1296, so a window of 20 samples either side can't catch the other copy.
    const auto peakLag = [&](double expected) {
        size_t best = dry + static_cast<size_t>(expected) - 20;
        for (size_t n = best; n <= dry + static_cast<size_t>(expected) + 20; ++n)
            if (out[n] > out[best]) best = n;
        return static_cast<double>(best - dry);
    };
    const double nearLag = expectedLag(0.016, 0.47), farLag = expectedLag(0.024, 0.61);
    EXPECT_NEAR(peakLag(nearLag), nearLag, 1.0);
    EXPECT_NEAR(peakLag(farLag), farLag, 1.0);
    // Each copy weighs 0.5 * 0.47; the interpolated impulse peaks at 0.56 or more of its height.
    EXPECT_GT(out[dry + static_cast<size_t>(peakLag(nearLag))], 0.56 * 0.5 * 0.47);
    EXPECT_LT(out[dry + static_cast<size_t>(peakLag(nearLag))], 1.01 * 0.5 * 0.47);
}

TEST(Double, WidthZeroGivesBothChannelsTheSameBlend) {
    ParamSnapshot p = defaultPlainValues();
    p[kDouble] = 100.0;
    const std::vector<double> input = test::noise(77u, 0.5, 6000);
    for (double widthPercent : {0.0, 100.0}) {
        p[kWidth] = widthPercent;
        Rig rig(p);
        double largestSide = 0.0;
        for (int n = 0; n < 6000; ++n) {
            const auto [l, r] = rig.step(input[static_cast<size_t>(n)], input[static_cast<size_t>(n)], 1.0, 200.0);
            largestSide = std::max(largestSide, std::fabs(l - r));
        }
        // At width 0 the match must be exact, not just close; at 100 equal inputs must still give
        // different channels.
        if (widthPercent == 0.0)
            EXPECT_EQ(largestSide, 0.0);
        else
            EXPECT_GT(largestSide, 0.1);
    }
}

TEST(Synth, OscillatorRunsAtTheCorrectedPitchAtTheVoicesLevel) {
    ParamSnapshot p = defaultPlainValues();
    p[kSynth] = 100.0;
    Rig rig(p);
    std::vector<double> left, right;
    for (int n = 0; n < 40000; ++n) {
        // A steady input of RMS 0.5 sets the oscillator's level; tracked 200 Hz, corrected by 1.5.
        const auto [l, r] = rig.step(0.5, 0.5, 1.5, 200.0);
        left.push_back(l);
        right.push_back(r);
    }
    EXPECT_NEAR(test::peakFrequency(left, 4000, 32768, 250.0, 350.0, kRate), 300.0, 0.2);
    EXPECT_EQ(left, right);
    // Harmonics 1, 0.54 and 0.3 at RMS 0.5 each, times the voice's RMS of 0.5.
    EXPECT_NEAR(test::rms(left, 4000, 32000), 0.5 * std::sqrt(0.5 * (1.0 + 0.54 * 0.54 + 0.3 * 0.3)), 1e-3);
}

TEST(DoubleSynth, NothingAdvancesWhileTheWetSignalIsSilentOrBothLayersAreOff) {
    ParamSnapshot p = defaultPlainValues();
    p[kSynth] = 100.0;
    DoubleSynth layers;
    layers.reset();
    layers.setTargets(p);
    const double c3 = onePoleCoefficient(333.3333333333333, kRate);
    for (int n = 0; n < 100; ++n) {
        layers.smooth(c3);
        // The first argument, the wet share, is 0 here, so the full Synth setting must leave phase
        // and energy untouched.
        layers.advance(0.0, 1.0, 200.0, 0.5, kRate, c3);
    }
    EXPECT_EQ(layers.synthPhase, 0.0);
    EXPECT_EQ(layers.synthEnergy, 0.0);
    p[kSynth] = 0.0;
    layers.reset();
    layers.setTargets(p);
    layers.smooth(c3);
    layers.advance(1.0, 1.0, 200.0, 0.5, kRate, c3);
    EXPECT_EQ(layers.lfoPhase[0], 0.0);
    // The reader returns 1.0, so any read mixed in would move the result away from the wet input
    // 0.25.
    EXPECT_EQ(layers.apply(0.25, 0, [](int, double) { return 1.0; }), 0.25);
}

} // namespace
} // namespace kv
