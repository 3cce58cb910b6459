// Cost of the pitch detector per analysis hop, "Studio" defaults at 48 kHz ("Retune" 40 ms,
// "Tracking" 75 %, "Full Range"), on a 220 Hz sawtooth vowel. The plain scalar correlation
// sums are the baseline; the summary after the table gives each path's ratio to it.
#include "engine/analysis_front_end.h"
#include "engine/correlation.h"
#include "engine/cpu_features.h"
#include "engine/pitch_detector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace kv {
namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kHopSamples = 144;  // 3 ms
constexpr double kHopsPerSecond = kSampleRate / kHopSamples;
constexpr double kLookbackMs = 16.9;
constexpr double kWindowSeconds = 0.014;
constexpr double kTrackingWeight = 0.75;
constexpr int kFullRange = 0;

// 12 kHz decimated: 14 ms window and lags up to ceil(12000 / 62) + 1.
constexpr int kWindowLength = 168;
constexpr int kMaxLag = 195;

std::vector<double> sawtoothVowel(double f0, double seconds)
{
    const int length = static_cast<int>(kSampleRate * seconds);
    std::vector<double> signal(length, 0.0);
    for (int k = 1; k * f0 < 8000.0; ++k)
        for (int n = 0; n < length; ++n)
            signal[n] += 0.5 / k * std::sin(2.0 * std::numbers::pi * k * f0 * n / kSampleRate);
    // One resonance at the first formant of an open vowel, mixed with the source.
    const double r = std::exp(-std::numbers::pi * 90.0 / kSampleRate);
    const double a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * 730.0 / kSampleRate);
    const double a2 = r * r;
    double y1 = 0.0, y2 = 0.0;
    for (double& x : signal) {
        const double y = (1.0 - r) * x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        x = 0.3 * x + 3.0 * y;
    }
    return signal;
}

const std::vector<double>& voice()
{
    static const std::vector<double> signal = sawtoothVowel(220.0, 1.0);
    return signal;
}

AnalysisFrontEnd loadedFrontEnd(bool wideVectors)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(kSampleRate);
    frontEnd.wideVectors = wideVectors;
    for (const double x : voice()) frontEnd.push(x);
    // Fills the linear copy for the benchmarks of the sums alone.
    PitchDetector::detect(frontEnd, kFullRange, kLookbackMs, 220.0, false, kWindowSeconds, kTrackingWeight);
    return frontEnd;
}

// The sums as written in the detector's definition, one lag at a time.
void correlationSumsScalar(const float* x, int start, int length, int maxLag, float* f, float* g)
{
    for (int lag = 1; lag <= maxLag; ++lag) {
        const float* a = x + start - lag / 2;
        const float* b = a + lag;
        float fs = 0.0f;
        float gs = 0.0f;
        for (int n = 0; n < length; ++n) {
            fs += a[n] * b[n];
            gs += a[n] * a[n] + b[n] * b[n];
        }
        f[lag] = fs;
        g[lag] = gs;
    }
}

using SumsFunction = void (*)(const float*, int, int, int, float*, float*);

void runSums(benchmark::State& state, SumsFunction sums, bool needsAvx2)
{
    if (needsAvx2 && !cpuHasUsableAvx2()) {
        state.SkipWithError("no usable AVX2");
        return;
    }
    AnalysisFrontEnd frontEnd = loadedFrontEnd(false);
    const int start = AnalysisFrontEnd::kLinearCentre - kWindowLength / 2;
    for (auto _ : state) {
        sums(frontEnd.linear.data(), start, kWindowLength, kMaxLag, frontEnd.nsdf.data(), frontEnd.cmnd.data());
        benchmark::ClobberMemory();
    }
}

void BM_CorrelationSumsScalar(benchmark::State& state) { runSums(state, correlationSumsScalar, false); }
void BM_CorrelationSumsSse(benchmark::State& state) { runSums(state, correlationSumsSse, false); }
void BM_CorrelationSumsAvx2(benchmark::State& state) { runSums(state, correlationSumsAvx2, true); }

void runDetect(benchmark::State& state, bool wideVectors)
{
    if (wideVectors && !cpuHasUsableAvx2()) {
        state.SkipWithError("no usable AVX2");
        return;
    }
    AnalysisFrontEnd frontEnd = loadedFrontEnd(wideVectors);
    double previousHz = 220.0;
    for (auto _ : state) {
        const PitchEstimate estimate = PitchDetector::detect(frontEnd, kFullRange, kLookbackMs, previousHz, false,
                                                             kWindowSeconds, kTrackingWeight);
        previousHz = estimate.frequencyHz;
        benchmark::DoNotOptimize(previousHz);
    }
}

void BM_DetectSse(benchmark::State& state) { runDetect(state, false); }
void BM_DetectAvx2(benchmark::State& state) { runDetect(state, true); }

// The per-sample front end for one hop, for the engine's budget beside the detector.
void BM_FrontEndPushHop(benchmark::State& state)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(kSampleRate);
    const std::vector<double>& signal = voice();
    size_t position = 0;
    for (auto _ : state) {
        if (position + kHopSamples > signal.size()) position = 0;
        for (int n = 0; n < kHopSamples; ++n) frontEnd.push(signal[position + n]);
        position += kHopSamples;
        benchmark::DoNotOptimize(frontEnd.writeIndex);
    }
}

BENCHMARK(BM_CorrelationSumsScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrelationSumsSse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrelationSumsAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectSse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontEndPushHop)->Unit(benchmark::kMicrosecond);

// Console output plus a summary in microseconds per hop, CPU milliseconds per second of
// audio and the ratio of the scalar sums' time to each detector benchmark's time.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                microsecondsPerHop_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        const auto baseline = microsecondsPerHop_.find("BM_CorrelationSumsScalar");
        std::printf("\n%-28s %10s %16s %18s\n", "per 3 ms hop at 48 kHz", "us/hop", "CPU ms/audio s",
                    "scalar sums/this");
        for (const auto& [name, microseconds] : microsecondsPerHop_) {
            std::printf("%-28s %10.3f %16.3f", name.c_str(), microseconds, microseconds * kHopsPerSecond * 1e-3);
            const bool comparable = name.find("FrontEnd") == std::string::npos;
            if (comparable && baseline != microsecondsPerHop_.end())
                std::printf(" %18.2f", baseline->second / microseconds);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> microsecondsPerHop_;
};

} // namespace
} // namespace kv

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
