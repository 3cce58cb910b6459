// Signal makers and measurements shared by the layer and effect tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kv::test {

// Builds repeatable test signals as vectors of doubles and measures spectrum and level over a
// window given by its first index and length. peakFrequency calls spectrumMagnitude once per
// candidate frequency, so its cost grows with both window length and search span. Callers must
// keep first + length within the vector, since the indexing is unchecked.
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline std::vector<double> sine(double hz, double amplitude, double sampleRate, int count) {
    std::vector<double> out(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) out[static_cast<size_t>(n)] = amplitude * std::sin(kTwoPi * hz * n / sampleRate);
    return out;
}

inline std::vector<double> noise(uint32_t seed, double amplitude, int count) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<double> out(static_cast<size_t>(count));
    for (double& x : out) x = uniform(generator);
    return out;
}

// Magnitude of the Hann-windowed spectrum of x[first, first + length) at hz.
inline double spectrumMagnitude(const std::vector<double>& x, size_t first, size_t length, double hz,
                                double sampleRate) {
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < length; ++n) {
        // The sum stays unnormalised: the window adds up to length / 2, so a sine of amplitude A
        // at hz gives about A * length / 4. Compare magnitudes only between windows of equal
        // length.
        const double window = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(n) / static_cast<double>(length));
        const double phase = kTwoPi * hz * static_cast<double>(n) / sampleRate;
        re += x[first + n] * window * std::cos(phase);
        im -= x[first + n] * window * std::sin(phase);
    }
    return std::hypot(re, im);
}

// The frequency of the strongest spectral peak between loHz and hiHz, to about 0.05 Hz.
inline double peakFrequency(const std::vector<double>& x, size_t first, size_t length, double loHz, double hiHz,
                            double sampleRate) {
    double best = loHz, bestMagnitude = -1.0;
    for (double hz = loHz; hz <= hiHz; hz += 1.0) {
        const double m = spectrumMagnitude(x, first, length, hz, sampleRate);
        if (m > bestMagnitude) bestMagnitude = m, best = hz;
    }
    // Refines the 1 Hz grid with steps 0.5, 0.25, 0.125 and 0.0625. From a whole-numbered loHz, a
    // peak at 220.3 Hz goes 220, 220.5, 220.25, stays there at 0.125, then ends at 220.3125.
    for (double step = 0.5; step > 0.04; step *= 0.5) {
        const double down = spectrumMagnitude(x, first, length, best - step, sampleRate);
        const double up = spectrumMagnitude(x, first, length, best + step, sampleRate);
        if (down > bestMagnitude && down >= up) bestMagnitude = down, best -= step;
        else if (up > bestMagnitude) bestMagnitude = up, best += step;
    }
    return best;
}

inline double rms(const std::vector<double>& x, size_t first, size_t length) {
    double sum = 0.0;
    for (size_t n = first; n < first + length; ++n) sum += x[n] * x[n];
    return std::sqrt(sum / static_cast<double>(length));
}

} // namespace kv::test
