/*
 * Runs EffectsStage on synthetic signals whose correct output can be computed, then repeats the
 * key guarantees through the whole Engine. StageRig fixes pitch, mix and voicing and processes
 * both channels in place, one sample at a time. The smoothed settings are snapped at construction,
 * so a test that changes a parameter later sees a glide, while one that builds a new rig starts at
 * the final value. Effects left at their defaults must be bit-exact, which is why several checks
 * compare doubles for equality.
 */
#include "engine/effects_stage.h"

#include "component/param_catalogue.h"
#include "engine/engine.h"
#include "tests/engine/layer_signals.h"
#include "tests/engine/voice_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kv {
namespace {

constexpr double kRate = 48000.0;

// The stage as the engine drives it: reset, then the first snapshot snaps the smoothed values.
struct StageRig {
    EffectsStage stage;
    double mix = 1.0;
    double voicing = 1.0;
    double pitchHz = 200.0;

    explicit StageRig(const ParamSnapshot& p) {
        stage.reset(kRate);
        stage.setTargets(p);
        // Without the snap the settings would glide in from the reset state and the early samples
        // would not show the requested values, which the gate and bit depth tests compare from
        // near the start.
        stage.snapToTargets();
    }

    void run(const std::vector<double>& inLeft, const std::vector<double>& inRight, std::vector<double>& outLeft,
             std::vector<double>& outRight) {
        outLeft.resize(inLeft.size());
        outRight.resize(inLeft.size());
        for (size_t n = 0; n < inLeft.size(); ++n) {
            // process overwrites its arguments, so copies keep the input available for comparison.
            double l = inLeft[n], r = inRight[n];
            stage.process(l, r, pitchHz, mix, voicing);
            outLeft[n] = l;
            outRight[n] = r;
        }
    }
};

TEST(EffectsStage, NeutralChainIsTheIdentityAgainAfterAnEffectWasUsed) {
    const std::vector<double> left = test::noise(11u, 0.9, 48000), right = test::noise(12u, 0.9, 48000);
    ParamSnapshot p = defaultPlainValues();
    StageRig rig(p);
    std::vector<double> outLeft, outRight;
    rig.run(left, right, outLeft, outRight);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);

    // Ring mod on, then off: the amount glides down (no click), then the stage is exact again.
    p[kRingMod] = 100.0;
    rig.stage.setTargets(p);
    // A constant input turns each change of output into a change of the effect itself, so a click
    // shows up as a large step.
    const std::vector<double> dc(9600, 0.5);
    rig.run(dc, dc, outLeft, outRight);
    p[kRingMod] = 0.0;
    rig.stage.setTargets(p);
    double largestStep = 0.0;
    // Starting from the last sample of the previous run includes the seam where the setting
    // changed, the likeliest place for a click.
    double previous = outLeft.back();
    rig.run(dc, dc, outLeft, outRight);
    for (double x : outLeft) largestStep = std::max(largestStep, std::fabs(x - std::exchange(previous, x)));
    EXPECT_LT(largestStep, 0.01);
    // Exact equality requires the gliding amount to arrive at zero. A residue that only decays
    // would still alter the samples and fail the noise comparison below.
    EXPECT_EQ(outLeft.back(), 0.5);
    rig.run(left, right, outLeft, outRight);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
}

TEST(EffectsStage, CeilingIsNeverExceededOnAFullScaleSine) {
    ParamSnapshot p = defaultPlainValues();
    p[kCeiling] = -6.0;
    StageRig rig(p);
    // 997 shares no factor with 48000, so one second of samples visits 48000 different phases and
    // comes very close to the crests. A tone dividing the rate evenly would repeat a few phases.
    const std::vector<double> in = test::sine(997.0, 1.0, kRate, 48000);
    std::vector<double> outLeft, outRight;
    rig.run(in, in, outLeft, outRight);
    const double ceiling = std::pow(10.0, -6.0 / 20.0);
    double peak = 0.0;
    for (double x : outLeft) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, ceiling);
    // The lower bound rules out a limiter that satisfies the ceiling by turning the signal down
    // too far.
    EXPECT_GT(peak, 0.999 * ceiling);

    // Under "Bypass" the ceiling is skipped.
    p[kBypass] = 1.0;
    // A new rig snaps to bypass, so the comparison holds from the first sample without waiting for
    // a fade.
    StageRig bypassed(p);
    bypassed.run(in, in, outLeft, outRight);
    EXPECT_EQ(outLeft, in);
}

TEST(EffectsStage, NoiseGateClosesWithItsReleaseTimeConstantBelowTheThreshold) {
    struct Case { double levelDb, mix; bool gated; };
    // The cases are below the threshold, above it, and below it with no wet mix, where the gate
    // must leave the signal alone.
    for (const Case c : {Case{-50.0, 1.0, true}, Case{-30.0, 1.0, false}, Case{-50.0, 0.0, false}}) {
        ParamSnapshot p = defaultPlainValues();
        p[kNoiseGate] = -40.0;
        StageRig rig(p);
        rig.mix = c.mix;
        const double level = std::pow(10.0, c.levelDb / 20.0);
        const std::vector<double> in(24000, level);
        std::vector<double> outLeft, outRight;
        rig.run(in, in, outLeft, outRight);
        const double decay = std::exp(-2.0 * std::numbers::pi * 4.0 / kRate);  // the 4 Hz release
        for (int n : {1920, 4800, 23999}) {  // 40 ms (one time constant), 100 ms, 500 ms
            const double gain = outLeft[static_cast<size_t>(n)] / level;
            // Sample n already includes n + 1 smoothing steps. The gain falls from 1 towards a
            // floor of 0.04: about 0.39 at 40 ms, 0.12 at 100 ms and 0.04 at 500 ms.
            const double expected = c.gated ? 0.04 + 0.96 * std::pow(decay, n + 1) : 1.0;
            EXPECT_NEAR(gain, expected, 1e-6) << c.levelDb << " dB, mix " << c.mix << ", sample " << n;
        }
    }
}

TEST(EffectsStage, BitDepthEightQuantizesToStepsOfOneOver128) {
    ParamSnapshot p = defaultPlainValues();
    p[kBitDepth] = 8.0;
    StageRig rig(p);
    const std::vector<double> in = test::sine(440.0, 0.9, kRate, 4800);
    std::vector<double> outLeft, outRight;
    rig.run(in, in, outLeft, outRight);
    std::set<double> levels;
    for (size_t n = 0; n < in.size(); ++n) {
        // 128 is a power of two, so the scaling is exact and a quantized sample must come out as a
        // whole number without tolerance.
        const double steps = outLeft[n] * 128.0;
        ASSERT_EQ(steps, std::round(steps)) << n;
        ASSERT_LE(std::fabs(outLeft[n] - in[n]), 0.5 / 128.0 + 1e-15) << n;
        levels.insert(outLeft[n]);
    }
    // 0.9 * 128 = 115.2 allows 115 levels on each side of zero. 440 Hz gives 1200 distinct phases,
    // at most about 0.6 of a step apart, so no level is skipped. Positive and negative zero
    // compare equal and count once.
    EXPECT_EQ(levels.size(), 2u * 115u + 1u);  // -0.9 .. 0.9 in 1/128 steps
}

TEST(EffectsStage, StereoScalesTheSideSignal) {
    const std::vector<double> left = test::noise(21u, 0.5, 4800), right = test::noise(22u, 0.5, 4800);
    for (double stereoPercent : {0.0, 50.0, 180.0}) {
        ParamSnapshot p = defaultPlainValues();
        p[kStereo] = stereoPercent;
        StageRig rig(p);
        std::vector<double> outLeft, outRight;
        rig.run(left, right, outLeft, outRight);
        // The sum stays and the difference scales: at 180 %, left 0.3 and right 0.1 become 0.38
        // and 0.02.
        for (size_t n = 0; n < left.size(); ++n) {
            ASSERT_NEAR(outLeft[n] + outRight[n], left[n] + right[n], 1e-15);
            // At 0 % the channels become equal (mono).
            ASSERT_NEAR(outLeft[n] - outRight[n], (left[n] - right[n]) * stereoPercent / 100.0, 1e-15);
        }
    }
}

TEST(EffectsStage, RingModulatorMultipliesBySineAtTheRingRate) {
    ParamSnapshot p = defaultPlainValues();
    p[kRingMod] = 100.0;
    p[kRingRate] = 86.0;
    StageRig rig(p);
    // With a constant 0.5 the output is the modulating sine itself at half height, so its rate and
    // peak can be read directly.
    const std::vector<double> in(48000, 0.5);
    std::vector<double> outLeft, outRight;
    rig.run(in, in, outLeft, outRight);
    int crossings = 0;
    double peak = 0.0;
    for (size_t n = 1; n < outLeft.size(); ++n) {
        if ((outLeft[n - 1] < 0.0) != (outLeft[n] < 0.0)) ++crossings;
        peak = std::max(peak, std::fabs(outLeft[n]));
    }
    // One second holds 86 cycles with two sign changes each; the tolerance covers a crossing at
    // either end.
    EXPECT_NEAR(crossings, 2 * 86, 1);
    EXPECT_NEAR(peak, 0.5, 1e-4);
    EXPECT_NEAR(test::peakFrequency(outLeft, 0, 48000, 60.0, 120.0, kRate), 86.0, 0.1);
}

TEST(EffectsStage, VocoderImposesTheCarrierPitchOnNoise) {
    ParamSnapshot p = defaultPlainValues();
    p[kVocoder] = 100.0;
    StageRig rig(p);
    rig.pitchHz = 200.0;
    const std::vector<double> in = test::noise(31u, 0.5, 24000);
    std::vector<double> outLeft, outRight;
    rig.run(in, in, outLeft, outRight);
    // Periodic at the carrier's 240-sample period, unlike the noise that drives it.
    const auto correlation = [&](const std::vector<double>& x, int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        // Only the second half is used, to let the bands settle. The result is normalized, so 1
        // means exact repetition whatever the level.
        for (size_t n = 12000; n < 24000; ++n) {
            xy += x[n] * x[n - static_cast<size_t>(lag)];
            xx += x[n] * x[n];
            yy += x[n - static_cast<size_t>(lag)] * x[n - static_cast<size_t>(lag)];
        }
        return xy / std::sqrt(xx * yy);
    };
    EXPECT_GT(correlation(outLeft, 240), 0.8);
    EXPECT_LT(std::fabs(correlation(in, 240)), 0.1);
    // Correlation ignores level, so this check rejects an output that is periodic but practically
    // silent.
    EXPECT_GT(test::rms(outLeft, 12000, 12000), 0.05);
}

TEST(EffectsStage, ToneEffectsShapeTheirBands) {
    struct Case { int id; double value; double hz; double minGain, maxGain; };
    const Case cases[] = {
        {kBody, 9.0, 50.0, 2.6, 2.9},       // +9 dB below 320 Hz
        {kBody, 9.0, 8000.0, 0.95, 1.08},
        {kShine, 9.0, 12000.0, 2.15, 2.3},  // 1 + 1.82 |1 - lp4600| at 12 kHz: 2.21
        {kShine, 9.0, 100.0, 0.98, 1.02},
        {kDcFilter, 1.0, 0.0, 0.0, 0.001},  // DC goes
        {kDcFilter, 1.0, 1000.0, 0.98, 1.01},
        {kDrive, 100.0, 100.0, 0.53, 0.54}, // tanh(3.5 y) / 2.375 on a full-scale sine: 0.536
    };
    for (const Case& c : cases) {
        ParamSnapshot p = defaultPlainValues();
        p[c.id] = c.value;
        StageRig rig(p);
        // A sine at 0 Hz would be all zeros and leave nothing to divide by, so the DC case uses a
        // constant 1.
        const std::vector<double> in =
            c.hz == 0.0 ? std::vector<double>(48000, 1.0) : test::sine(c.hz, 1.0, kRate, 48000);
        std::vector<double> outLeft, outRight;
        rig.run(in, in, outLeft, outRight);
        const double gain = test::rms(outLeft, 24000, 24000) / test::rms(in, 24000, 24000);
        EXPECT_GE(gain, c.minGain) << "param " << c.id << " at " << c.hz << " Hz";
        EXPECT_LE(gain, c.maxGain) << "param " << c.id << " at " << c.hz << " Hz";
    }
}

class EffectsInEngine : public ::testing::Test {
protected:
    ParamSnapshot params = defaultPlainValues();
    Engine engine;

    // Engine state carries over between calls, so a test can split one signal and change
    // parameters in the middle.
    std::vector<double> run(const std::vector<double>& input) {
        std::vector<double> out;
        for (double x : input) {
            double l = x, r = x;
            engine.processSample(l, r, params);
            out.push_back(l);
        }
        return out;
    }
};

TEST_F(EffectsInEngine, CeilingHoldsOnTheFinalOutputWithLayersAndGain) {
    params[kOutput] = 12.0;
    params[kHarmony] = 100.0;
    params[kDouble] = 60.0;
    params[kDrive] = 40.0;
    params[kCeiling] = -6.0;
    engine.prepare(kRate, Quality::kStudio, false);
    engine.applyParameters(params);
    const std::vector<double> out = run(test::sawtooth(test::steady(220.0, 1.0, kRate), kRate, 0.9));
    double peak = 0.0;
    for (double x : out) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, std::pow(10.0, -6.0 / 20.0));
    // The ceiling is about 0.501. Reaching 0.45 shows that the boosted signal really pressed
    // against it.
    EXPECT_GT(peak, 0.45);
}

TEST_F(EffectsInEngine, BypassWithOutputGainBecomesTheExactDelayedInput) {
    // The output gain glides from +6 dB back to 1 and must land on it exactly.
    params[kOutput] = 6.0;
    params[kRingMod] = 50.0;
    engine.prepare(kRate, Quality::kStudio, false);
    engine.applyParameters(params);
    const std::vector<double> input = test::sawtooth(test::steady(220.0, 1.0, kRate), kRate);
    run(std::vector<double>(input.begin(), input.begin() + 24000));
    params[kBypass] = 1.0;
    engine.applyParameters(params);
    const std::vector<double> out = run(std::vector<double>(input.begin() + 24000, input.end()));
    // The second block starts at input sample 24000 and the latency is 960. The first 250 ms are
    // left out for the glides; after that a gain of merely almost 1 would fail.
    for (size_t n = 12000; n < out.size(); ++n) ASSERT_EQ(out[n], input[24000 + n - 960]) << n;
}

} // namespace
} // namespace kv
