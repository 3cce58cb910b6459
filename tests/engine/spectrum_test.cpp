/*
 * Compares two routes from samples to a magnitude spectrum, the function magnitudeSpectrum and the
 * class SpectrumTransform. The first is tied to theory by a pure tone and to a sum taken straight
 * from the definition of the transform; through the Spectrum helper it then serves as the
 * reference for the second. Noise comes from fixed seeds that appear in the failure messages, so a
 * failing bin can be reproduced.
 */
#include "engine/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // The transform needs one complex work slot per sample and fills half as many magnitudes. Both
    // vectors are sized in the initialiser list because the body already writes into them.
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
    // A periodic Hann window spreads a bin-centred tone over one neighbour on each side, so three
    // bins away only rounding is left.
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
    // Bin 4095 exists only while kBeatSpectrumSize is at least 8192, as there are size / 2
    // magnitudes. Each bin costs a full pass over the samples, hence the short list.
    for (const int k : {1, 2, 333, 2048, 4095}) {
        std::complex<double> sum;
        for (std::size_t g = 0; g < samples.size(); ++g) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(g) / n);
            sum += samples[g] * window * std::polar(1.0, -2.0 * std::numbers::pi * k * static_cast<double>(g) / n);
        }
        EXPECT_NEAR(s.magnitudes[static_cast<std::size_t>(k)], std::abs(sum) / n, 1e-9) << "bin " << k << ", seed " << seed;
    }
}

std::vector<float> seededNoise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(n);
    for (float& x : samples) x = noise(random);
    return samples;
}

// The single-precision transform gives the double-precision reference's magnitudes up to float
// rounding: within a millionth of the largest magnitude, on noise and on a full-scale bin tone.
TEST(SpectrumTransform, EqualsTheReferenceTransformToRounding) {
    const unsigned seed = 20260102;
    for (const int n : {2048, kBeatSpectrumSize}) {
        SpectrumTransform transform(n);
        const SpectrumTransform copy = transform;   // plans anew, computes alike
        std::vector<float> bin300(static_cast<std::size_t>(n));
        for (std::size_t g = 0; g < bin300.size(); ++g)
            bin300[g] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * static_cast<double>(g) / n));
        for (const std::vector<float>& samples : {seededNoise(static_cast<std::size_t>(n), seed), bin300}) {
            const Spectrum reference(samples);
            // No magnitude is negative, so a bin that was left unwritten shows up as -1.
            std::vector<double> fast(static_cast<std::size_t>(n / 2), -1.0);
            std::vector<double> copied(fast.size(), -1.0);
            transform.magnitudes(samples, fast);
            SpectrumTransform(copy).magnitudes(samples, copied);
            const double largest = *std::max_element(reference.magnitudes.begin(), reference.magnitudes.end());
            // Bin 0 has to be exactly zero, even for noise, so it is kept out of the comparison
            // with the reference below.
            EXPECT_EQ(fast[0], 0.0);
            for (std::size_t k = 1; k < fast.size(); ++k) {
                ASSERT_NEAR(fast[k], reference.magnitudes[k], 1e-6 * largest) << "N " << n << ", bin " << k << ", seed " << seed;
                ASSERT_EQ(copied[k], fast[k]) << "N " << n << ", bin " << k;
            }
        }
        std::vector<double> tone(static_cast<std::size_t>(n / 2));
        transform.magnitudes(bin300, tone);
        EXPECT_NEAR(tone[300], 0.25, 1e-6) << n;
    }
}

} // namespace
} // namespace kv
