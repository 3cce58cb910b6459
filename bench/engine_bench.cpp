// Cost of the whole engine per second of audio at default settings, in blocks of 512 frames with
// one applyParameters per block, flush-to-zero on as in the block driver. The input is a sung
// vowel: a sawtooth 30 cents flat of A3 with a 5.5 Hz vibrato through one formant resonance.
// Counters: realtime = seconds of audio per CPU second; cpu_per_audio_s = CPU seconds per second
// of audio; per_frame = CPU time per stereo frame. "Mix 0" is the baseline: the same analysis
// with the wet path skipped, so the difference is the shifter's share.
#include "component/param_catalogue.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kv {
namespace {

constexpr int kBlockFrames = 512;

std::vector<double> sungVowel(double rate) {
    const size_t length = static_cast<size_t>(rate);
    std::vector<double> out(length);
    const double r = std::exp(-std::numbers::pi * 90.0 / rate);
    const double a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * 730.0 / rate), a2 = -r * r;
    double phase = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double f = 220.0 * std::exp2((-0.3 + 0.3 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) / 12.0);
        double saw = 0.0;
        for (int k = 1; k * f < 0.45 * rate; ++k) saw += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        phase += f / rate;
        phase -= std::floor(phase);
        const double y = (1.0 - r) * saw + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[n] = 0.1 * saw + 1.5 * y;
    }
    return out;
}

struct FlushDenormals {
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
};

// stereo: the right channel is the voice 0.7 times as loud and 5 frames late; mono: both the same.
void engineSecond(benchmark::State& state, double rate, Quality quality, bool offline, double mixPercent,
                  bool stereo) {
    const FlushDenormals flush;
    const std::vector<double> voice = sungVowel(rate);
    ParamSnapshot params = defaultPlainValues();
    params[kScale] = 1;  // C major, so the flat A is corrected
    params[kMix] = mixPercent;
    Engine engine;
    engine.prepare(rate, quality, offline);
    engine.applyParameters(params);
    double sink = 0.0;
    for (auto _ : state) {
        for (size_t start = 0; start < voice.size(); start += kBlockFrames) {
            engine.applyParameters(params);
            const size_t end = std::min(voice.size(), start + kBlockFrames);
            for (size_t n = start; n < end; ++n) {
                double l = voice[n], r = stereo ? (n >= 5 ? 0.7 * voice[n - 5] : 0.0) : voice[n];
                engine.processSample(l, r, params);
                sink += l + r;
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    const double audioSeconds = static_cast<double>(state.iterations());
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_frame"] = benchmark::Counter(audioSeconds * static_cast<double>(voice.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerAll() {
    struct Mode {
        const char* name;
        Quality quality;
        bool offline;
    };
    const Mode modes[] = {{"Studio", Quality::kStudio, false},
                          {"Live", Quality::kLive, false},
                          {"Ultra", Quality::kUltra, false},
                          {"StudioOffline", Quality::kStudio, true}};
    for (double rate : {44100.0, 48000.0}) {
        for (const Mode& m : modes) {
            const std::string name = std::string("Engine/stereo/") + std::to_string(static_cast<int>(rate)) + "/" + m.name;
            benchmark::RegisterBenchmark(name.c_str(), [rate, m](benchmark::State& s) {
                engineSecond(s, rate, m.quality, m.offline, 100.0, true);
            })->Unit(benchmark::kMillisecond);
        }
    }
    // A mono track reaches the engine as the same sample on both channels.
    benchmark::RegisterBenchmark("Engine/mono/48000/Studio", [](benchmark::State& s) {
        engineSecond(s, 48000.0, Quality::kStudio, false, 100.0, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Engine/mono/48000/Studio/Mix0_baseline", [](benchmark::State& s) {
        engineSecond(s, 48000.0, Quality::kStudio, false, 0.0, false);
    })->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    kv::registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
