// The editor's spectrum transform (window, forward transform, magnitudes) at the display's 2048
// points and the beat analysis's 8192: the engine's own radix-2 transform in double precision,
// the baseline, against FFTW's single-precision real transform as SpectrumTransform plans it.
// Compare the two rows of one size within the same run.
#include "engine/spectrum.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <vector>

namespace kv {
namespace {

std::vector<float> noise(int n) {
    std::vector<float> samples(static_cast<std::size_t>(n));
    std::uint32_t state = 1;
    for (float& x : samples) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return samples;
}

void radix2Transform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> samples = noise(n);
    std::vector<std::complex<double>> work(samples.size());
    std::vector<double> magnitudes(samples.size() / 2);
    for (auto _ : state) {
        magnitudeSpectrum(samples, work, magnitudes);
        benchmark::DoNotOptimize(magnitudes.data());
    }
}

void plannedTransform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> samples = noise(n);
    SpectrumTransform transform(n);
    std::vector<double> magnitudes(samples.size() / 2);
    for (auto _ : state) {
        transform.magnitudes(samples, magnitudes);
        benchmark::DoNotOptimize(magnitudes.data());
    }
}

// Planning happens once per editor: what opening the editor pays for both sizes.
void planBoth(benchmark::State& state) {
    for (auto _ : state) {
        SpectrumTransform display(2048);
        SpectrumTransform beat(kBeatSpectrumSize);
        benchmark::DoNotOptimize(&display);
        benchmark::DoNotOptimize(&beat);
    }
}

BENCHMARK(radix2Transform)->Arg(2048)->Arg(kBeatSpectrumSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(plannedTransform)->Arg(2048)->Arg(kBeatSpectrumSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(planBoth)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kv

BENCHMARK_MAIN();
