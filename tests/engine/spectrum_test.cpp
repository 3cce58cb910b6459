#include "engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace kv {
namespace {

struct Spectrum {
    std::vector<std::complex<double>> work;
    std::vector<double> magnitudes;
    explicit Spectrum(const std::vector<float>& samples) : work(samples.size()), magnitudes(samples.size() / 2) {
        magnitudeSpectrum(samples, work, magnitudes);
    }
};

TEST(MagnitudeSpectrum, AFullScaleSineOnABinReadsAQuarter) {
    // Bin 75 of 2048 at 48 kHz is 1757.8 Hz; the periodic Hann window halves the amplitude and
    // splits it over the positive and negative frequencies.
    std::vector<float> samples(2048);
    for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 75.0 * n / 2048.0));
    const Spectrum s(samples);
    EXPECT_NEAR(s.magnitudes[75], 0.25, 1e-6);
    EXPECT_NEAR(s.magnitudes[74], 0.125, 1e-6) << "the window's neighbouring bins";
    EXPECT_NEAR(s.magnitudes[76], 0.125, 1e-6);
    EXPECT_LT(s.magnitudes[78], 1e-6);
}

TEST(MagnitudeSpectrum, MatchesADirectTransformOfNoise) {
    const unsigned seed = 20260101;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(kBeatSpectrumSize);
    for (float& x : samples) x = noise(random);
    const Spectrum s(samples);
    const double n = static_cast<double>(samples.size());
    for (const int k : {1, 2, 333, 2048, 4095}) {
        std::complex<double> sum;
        for (std::size_t g = 0; g < samples.size(); ++g) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(g) / n);
            sum += samples[g] * window * std::polar(1.0, -2.0 * std::numbers::pi * k * static_cast<double>(g) / n);
        }
        EXPECT_NEAR(s.magnitudes[static_cast<std::size_t>(k)], std::abs(sum) / n, 1e-9) << "bin " << k << ", seed " << seed;
    }
}

} // namespace
} // namespace kv
