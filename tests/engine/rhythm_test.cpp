#include "engine/rhythm.h"

#include "component/param_catalogue.h"
#include "engine/engine.h"
#include "tests/engine/layer_signals.h"
#include "tests/engine/voice_signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

constexpr double kRate = 48000.0;

TEST(RhythmicGate, OpensForFiftySevenPercentOfEachCycleAt120Bpm) {
    struct Case { int gate; double cycleMs; };
    for (const Case c : {Case{1, 250.0}, Case{2, 125.0}, Case{3, 62.5}}) {
        RhythmicGate gate;
        gate.reset();
        const double c18 = onePoleCoefficient(555.5555555555555, kRate);
        const double beatIncrement = 2.0 / kRate;  // 120 beats per minute
        std::vector<double> amount;
        for (int n = 0; n < 48000; ++n) {
            gate.advance(c.gate, n * beatIncrement, c18);
            amount.push_back(gate.amount);
        }
        // Count open samples over whole cycles after the first; the smoothing delays both edges alike.
        const int cycle = static_cast<int>(c.cycleMs * 48.0);
        int open = 0;
        double lowest = 1.0;
        for (int n = cycle; n < 3 * cycle; ++n) {
            if (amount[static_cast<size_t>(n)] > 0.525) ++open;
            lowest = std::min(lowest, amount[static_cast<size_t>(n)]);
        }
        EXPECT_NEAR(open / 2.0 / 48.0, 0.57 * c.cycleMs, 0.05) << "gate " << c.gate;
        EXPECT_NEAR(lowest, 0.05, 1e-6) << "gate " << c.gate;
    }
}

TEST(RhythmicGate, OffStaysOpenAndEdgesFollowThePositionItIsGiven) {
    RhythmicGate gate;
    gate.reset();
    const double c18 = onePoleCoefficient(555.5555555555555, kRate);
    for (int n = 0; n < 1000; ++n) gate.advance(0, 0.3 + n * 0.01, c18);
    EXPECT_EQ(gate.amount, 1.0);
    // At 0.29 quarter notes a gate of 1 is at 0.58 of its cycle: closed. Negative positions (the
    // output just after a start at 0, one latency earlier) use their magnitude.
    gate.advance(1, 0.29, 1.0);
    EXPECT_EQ(gate.amount, 0.05);
    gate.advance(1, -0.29, 1.0);
    EXPECT_EQ(gate.amount, 0.05);
    gate.advance(1, 0.27, 1.0);
    EXPECT_EQ(gate.amount, 1.0);
}

TEST(Repeat, FiftyMillisecondSliceAt48kHzPlaysThreeTimesThenRecaptures) {
    constexpr int kLatency = 960, kMask = 32767;
    std::vector<double> history(32768);
    const std::vector<double> input = test::noise(4242u, 0.5, 20000);
    Repeat repeat;
    repeat.reset();
    const double c3 = onePoleCoefficient(333.3333333333333, kRate);
    std::vector<double> out;
    std::vector<int> starts;
    int writeIndex = 0;
    for (double x : input) {
        history[static_cast<size_t>(writeIndex)] = x;
        repeat.beginFrame(50.0, kRate, writeIndex, kLatency, kMask, c3);
        if (repeat.counter == 0) starts.push_back(writeIndex);
        out.push_back(repeat.apply(0.0, history.data(), kMask, kRate));
        repeat.endFrame();
        writeIndex = (writeIndex + 1) & kMask;
    }
    ASSERT_EQ(repeat.sliceLength, 2400);
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 7200);
    EXPECT_EQ(starts[2], 14400);
    // Second capture: the 2400 input samples just before the dry read point at 7200, three times
    // (the mix has settled by then), with 0.9 ms fades at the slice ends.
    for (int n = 7200; n < 14400; ++n) {
        const int p = (n - 7200) % 2400;
        const double ramp = std::clamp(std::min(2399 - p, p) * 1111.111111111111 / kRate, 0.0, 1.0);
        const int source = 7200 - kLatency - 2400 + p;
        ASSERT_NEAR(out[static_cast<size_t>(n)], ramp * input[static_cast<size_t>(source)], 1e-9) << n;
    }
}

TEST(Repeat, SwitchingOffFadesOutThenStops) {
    Repeat repeat;
    repeat.reset();
    const double c3 = onePoleCoefficient(333.3333333333333, kRate);
    for (int n = 0; n < 4800; ++n) {
        repeat.beginFrame(20.0, kRate, n, 960, 32767, c3);
        repeat.endFrame();
    }
    EXPECT_GT(repeat.mix, 0.999);
    int frames = 0;
    while (repeat.sliceLength > 0 && frames < 48000) {
        repeat.beginFrame(0.0, kRate, frames, 960, 32767, c3);
        repeat.endFrame();
        ++frames;
    }
    // The mix decays with the 3 ms time constant down to 1e-5.
    EXPECT_NEAR(frames / kRate, 0.003 * std::log(1e5), 0.001);
    EXPECT_EQ(repeat.mix, 0.0);
}

TEST(RhythmicGateInEngine, EdgesFallOnTheBeatOfTheDelayedOutput) {
    // "Gate" 1 at 120 beats per minute from beat 0: the gate closes 0.57 * 250 ms = 142.5 ms into
    // the music, which leaves the engine one latency (960 samples) later.
    ParamSnapshot p = defaultPlainValues();
    p[kGate] = 1.0;
    Engine engine;
    engine.prepare(kRate, Quality::kStudio, false);
    engine.applyParameters(p);
    engine.setTempo(120.0);
    engine.setBeatPosition(0.0);
    const std::vector<double> input = test::sawtooth(test::steady(220.0, 0.5, kRate), kRate);
    std::vector<double> out;
    for (double x : input) {
        double l = x, r = x;
        engine.processSample(l, r, p);
        out.push_back(l);
    }
    // Short-term level against the delayed input's: the first drop below a third after 100 ms.
    const auto level = [](const std::vector<double>& x, size_t centre) {
        double sum = 0.0;
        for (size_t n = centre - 48; n < centre + 48; ++n) sum += x[n] * x[n];
        return std::sqrt(sum / 96.0);
    };
    size_t closed = 0;
    for (size_t n = 4800; n < 12000 && closed == 0; ++n)
        if (level(out, n) < level(input, n - 960) / 3.0) closed = n;
    EXPECT_NEAR(static_cast<double>(closed), 960.0 + 0.1425 * kRate, 96.0);
}

} // namespace
} // namespace kv
