// Cost of one second of 48 kHz stereo audio through the engine ("Studio") with each layer or
// effect switched on, on a 220 Hz sawtooth vowel with a slow vibrato. The engine at its defaults
// is the baseline; the stages alone follow for the effect chain's own share.
#include "component/param_catalogue.h"
#include "engine/effects_stage.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kv {
namespace {

// One pass over kFrames is exactly one second of audio at this rate, so the milliseconds per
// iteration read directly as milliseconds per audio second; change both constants together.
constexpr double kSampleRate = 48000.0;
constexpr int kFrames = 48000;

// Built on the first call and shared by both benchmark functions, which fetch it before their
// timed loops, so the synthesis is not measured.
const std::vector<double>& vowel() {
    static const std::vector<double> signal = [] {
        std::vector<double> x(kFrames, 0.0);
        double phase = 0.0;
        for (int n = 0; n < kFrames; ++n) {
            // The vibrato swings 0.3 semitone either way: 220 * 2^(0.3/12) is about 223.9 Hz at
            // the top and 216.2 Hz at the bottom.
            const double hz = 220.0 * std::exp2(0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * n / kSampleRate));
            phase += hz / kSampleRate;
            // The partial count comes from the fixed 220 Hz, not from hz, so it stays at 27 (27 *
            // 220 = 5940) and no partial switches on or off with the vibrato.
            for (int k = 1; k * 220.0 < 6000.0; ++k)
                x[static_cast<size_t>(n)] += 0.2 / k * std::sin(2.0 * std::numbers::pi * k * phase);
        }
        return x;
    }();
    return signal;
}

using Setting = void (*)(ParamSnapshot&);

// Leaves the snapshot as defaultPlainValues() returned it, which gives the baseline run.
void defaults(ParamSnapshot&) {}
void fourHarmonyVoices(ParamSnapshot& p) { p[kHarmony] = 100.0; }
void doubleAndSynth(ParamSnapshot& p) {
    p[kDouble] = 100.0;
    p[kSynth] = 50.0;
}
void vocoder(ParamSnapshot& p) { p[kVocoder] = 100.0; }
void everyEffect(ParamSnapshot& p) {
    p[kVocoder] = 60.0;
    p[kStereo] = 140.0;
    p[kNoiseGate] = -70.0;
    p[kRingMod] = 50.0;
    p[kBody] = 3.0;
    p[kShine] = 3.0;
    p[kDeEss] = 50.0;
    p[kDcFilter] = 1.0;
    p[kDrive] = 50.0;
    p[kBitDepth] = 10.0;
    p[kCeiling] = -3.0;
    p[kGate] = 2.0;
    p[kRepeat] = 40.0;
}

void engineSecond(benchmark::State& state, Setting setting) {
    Engine engine;
    engine.prepare(kSampleRate, Quality::kStudio, false);
    ParamSnapshot p = defaultPlainValues();
    setting(p);
    engine.applyParameters(p);
    const std::vector<double>& input = vowel();
    // Engine state carries over from pass to pass. Each frame is copied first because
    // processSample takes the channels by reference, and the shared input must stay the same for
    // the next pass.
    const auto second = [&] {
        for (int n = 0; n < kFrames; ++n) {
            double left = input[static_cast<size_t>(n)];
            double right = left;
            engine.processSample(left, right, p);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    };
    second();  // voicing and every smoother settle
    for (auto _ : state) second();
    // The rate flag multiplies by the iterations and divides by the time, and the inversion turns
    // frames per second into seconds per frame: 48 ms per pass gives 0.048 / 48000 = 1
    // microsecond.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void effectsStageSecond(benchmark::State& state, Setting setting) {
    EffectsStage stage;
    stage.reset(kSampleRate);
    ParamSnapshot p = defaultPlainValues();
    setting(p);
    stage.setTargets(p);
    // Starts the stage at the targets just set, so it needs no untimed pass as the engine does.
    stage.snapToTargets();
    const std::vector<double>& input = vowel();
    for (auto _ : state) {
        for (int n = 0; n < kFrames; ++n) {
            double left = input[static_cast<size_t>(n)];
            double right = left;
            // The last three arguments stay constant, so no pitch analysis is included in this
            // time.
            stage.process(left, right, 220.0, 1.0, 1.0);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(engineSecond, defaults, defaults)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineSecond, four_harmony_voices, fourHarmonyVoices)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineSecond, double_and_synth, doubleAndSynth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineSecond, vocoder, vocoder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineSecond, every_effect, everyEffect)->Unit(benchmark::kMillisecond);
// Subtract this run from the other stage runs to get what their settings add.
BENCHMARK_CAPTURE(effectsStageSecond, neutral, defaults)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(effectsStageSecond, vocoder, vocoder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(effectsStageSecond, every_effect, everyEffect)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kv

BENCHMARK_MAIN();
