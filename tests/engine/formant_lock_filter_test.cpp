#include "engine/formant_lock_filter.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kUpExcess = 1.5 / 1.15;   // ratio 1.5, beyond the band's top of 1.15
constexpr double kDownExcess = 0.6 / 0.87; // ratio 0.6, below the band's bottom of 0.87

int historySizeFor(double sampleRate) {
    int size = 1;
    while (size < 0.4 * sampleRate) size <<= 1;
    return size;
}

double sumOfMagnitudes(const std::array<double, FormantLockFilter::kTaps>& taps) {
    double sum = 0.0;
    for (double t : taps) sum += std::fabs(t);
    return sum;
}

struct Formant {
    double hz;
    double bandwidthHz;
};

// Two-pole resonator with unit gain at DC scaled away later by the peak normalisation.
class Resonator {
public:
    Resonator(Formant f, double sampleRate) {
        const double radius = std::exp(-kPi * f.bandwidthHz / sampleRate);
        b1_ = 2.0 * radius * std::cos(2.0 * kPi * f.hz / sampleRate);
        b2_ = -radius * radius;
    }
    double tick(double x) {
        const double y = x + b1_ * y1_ + b2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b1_ = 0.0, b2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

// A vowel-like ring: a pulse train at f0 through a cascade of formant resonators, peak-normalised.
std::vector<double> makeVowel(double sampleRate, int size, double f0, const std::vector<Formant>& formants,
                              double peak = 0.5) {
    std::vector<Resonator> tract;
    for (const Formant& f : formants) tract.emplace_back(f, sampleRate);
    std::vector<double> ring(static_cast<std::size_t>(size));
    const double period = sampleRate / f0;
    double phase = period;
    double largest = 0.0;
    for (double& v : ring) {
        double x = 0.0;
        if (++phase >= period) {
            phase -= period;
            x = 1.0;
        }
        for (Resonator& r : tract) x = r.tick(x);
        v = x;
        largest = std::max(largest, std::fabs(x));
    }
    for (double& v : ring) v *= peak / largest;
    return ring;
}

const std::vector<Formant> kVowelA = {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}};

// Power-weighted mean frequency of a Hann-windowed block, up to maxHz.
double spectralCentroidHz(const std::vector<double>& block, double sampleRate, double maxHz) {
    const int n = static_cast<int>(block.size());
    std::vector<double> windowed(block.size());
    for (int i = 0; i < n; ++i) windowed[i] = block[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / n));
    double weighted = 0.0, total = 0.0;
    for (int bin = 1; bin * sampleRate / n <= maxHz; ++bin) {
        const std::complex<double> rotation = std::polar(1.0, -2.0 * kPi * bin / n);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += windowed[i] * phasor;
            phasor *= rotation;
        }
        const double power = std::norm(sum);
        weighted += bin * sampleRate / n * power;
        total += power;
    }
    return weighted / total;
}

// Runs the three updates that make up one analysis, advancing the write index by a hop each time.
void analyse(FormantLockFilter& filter, const std::vector<double>& ring, int& writeIndex, double sampleRate,
             double excessRatio, double lockAmount) {
    const int hop = static_cast<int>(std::lround(0.003 * sampleRate));
    const int mask = static_cast<int>(ring.size()) - 1;
    for (int call = 0; call < FormantLockFilter::kHopsPerUpdate; ++call) {
        filter.update(ring.data(), writeIndex, mask, sampleRate, excessRatio, lockAmount);
        writeIndex = (writeIndex + hop) & mask;
    }
}

TEST(FormantLockFilterTest, StaysOffInsideTheDeadBandOrWithoutLockAmount) {
    struct Case {
        double excessRatio;
        double lockAmount;
    };
    const Case cases[] = {{1.0, 1.0}, {1.034, 1.0}, {0.966, 1.0}, {kUpExcess, 0.0}, {kUpExcess, 0.0009}};
    constexpr double kRate = 48000.0;
    const int size = historySizeFor(kRate);
    const std::vector<double> ring = makeVowel(kRate, size, 140.0, kVowelA);
    for (const Case& c : cases) {
        FormantLockFilter filter;
        filter.reset();
        int writeIndex = size / 2;
        for (int analysis = 0; analysis < 3; ++analysis) analyse(filter, ring, writeIndex, kRate, c.excessRatio, c.lockAmount);
        EXPECT_FALSE(filter.active()) << "h " << c.excessRatio << " g " << c.lockAmount;
        EXPECT_EQ(sumOfMagnitudes(filter.targetTaps()), 0.0) << "h " << c.excessRatio << " g " << c.lockAmount;
        EXPECT_EQ(filter.apply(0.25, 0), 0.25);
    }
}

TEST(FormantLockFilterTest, LargeShiftActivatesOnTheThirdUpdate) {
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        const int size = historySizeFor(rate);
        const std::vector<double> ring = makeVowel(rate, size, 140.0, kVowelA);
        FormantLockFilter filter;
        filter.reset();
        for (int call = 1; call <= 3; ++call) {
            filter.update(ring.data(), size / 2 + call * 100, size - 1, rate, kUpExcess, 1.0);
            EXPECT_EQ(filter.active(), call == 3) << rate << " Hz, update " << call;
        }
        const double magnitude = sumOfMagnitudes(filter.targetTaps());
        EXPECT_GT(magnitude, 0.05) << rate << " Hz";
        EXPECT_LE(magnitude, 0.92 + 1e-12) << rate << " Hz";
    }
}

// The analysis frame is every step-th sample from the one at the write index (the newest) back
// through n steps: n = min(1120, rate * 0.022 / step) with step = 1 below 80 kHz and 2 above, also
// at 192 kHz. A lone impulse makes the filter active exactly when the frame contains it; the
// frame wraps below index 0 of the ring. Hand-worked: 44.1 kHz n = 970; 48 kHz n = 1056;
// 96 kHz n = 1056 at step 2 (2112 samples); 192 kHz n = 1120 at step 2 (2240 samples).
TEST(FormantLockFilterTest, FrameTakesEveryStepthSampleBackFromTheWriteIndex) {
    struct Case {
        double sampleRate;
        int impulseOffset;   // relative to the write index
        bool seen;
    };
    const Case cases[] = {
        {44100.0, 0, true},     {44100.0, 1, false},     {44100.0, -970, true},   {44100.0, -971, false},
        {48000.0, -1056, true}, {48000.0, -1057, false}, {96000.0, -1, false},    {96000.0, -2112, true},
        {96000.0, -2114, false}, {192000.0, -2, true},   {192000.0, -2240, true}, {192000.0, -2242, false},
    };
    const int writeIndex = 1000;
    for (const Case& c : cases) {
        const int size = historySizeFor(c.sampleRate);
        std::vector<double> ring(static_cast<std::size_t>(size), 0.0);
        ring[static_cast<std::size_t>((writeIndex + c.impulseOffset) & (size - 1))] = 1.0;
        FormantLockFilter filter;
        filter.reset();
        for (int call = 0; call < 3; ++call)
            filter.update(ring.data(), writeIndex, size - 1, c.sampleRate, kUpExcess, 1.0);
        EXPECT_EQ(filter.active(), c.seen) << c.sampleRate << " Hz, impulse at write index " << c.impulseOffset;
    }
}

// For h > 1 the shifter has moved the formants up by h, so the lock lowers the envelope; for
// h < 1 it raises it. Measured on the unshifted vowel as the movement of the spectral centroid
// below 5 kHz (806 Hz at the input). The filter's strength is capped by its tap budget, and from
// 88.2 kHz up (analysis step 2) its 40 taps hold only half as many lags of the envelope model,
// so the movement there is small: measured -5 % and +11 % at 44.1/48 kHz, -0.4 % and +1.1 % at
// 96 kHz.
TEST(FormantLockFilterTest, MovesTheSpectralEnvelopeAgainstTheExcessShift) {
    struct Case {
        double sampleRate;
        double excessRatio;
        double minimumRelativeChange;   // signed: negative means the centroid must fall
    };
    const Case cases[] = {
        {44100.0, kUpExcess, -0.03},  {48000.0, kUpExcess, -0.03},  {48000.0, kDownExcess, 0.06},
        {96000.0, kUpExcess, -0.002}, {96000.0, kDownExcess, 0.005},
    };
    constexpr int kBlock = 4096;
    for (const Case& c : cases) {
        const int size = historySizeFor(c.sampleRate);
        const std::vector<double> ring = makeVowel(c.sampleRate, size, 140.0, kVowelA);
        FormantLockFilter filter;
        filter.reset();
        int writeIndex = size / 2;
        analyse(filter, ring, writeIndex, c.sampleRate, c.excessRatio, 1.0);
        ASSERT_TRUE(filter.active());
        filter.smooth(1.0);

        const int start = size / 4;
        std::vector<double> input(kBlock), output(kBlock);
        for (int i = -FormantLockFilter::kHistory; i < kBlock; ++i) {
            const double x = ring[static_cast<std::size_t>(start + i)];
            const double y = filter.apply(x, 0);
            filter.advanceHistory();
            if (i >= 0) {
                input[static_cast<std::size_t>(i)] = x;
                output[static_cast<std::size_t>(i)] = y;
            }
        }
        const double before = spectralCentroidHz(input, c.sampleRate, 5000.0);
        const double after = spectralCentroidHz(output, c.sampleRate, 5000.0);
        const double change = after / before - 1.0;
        if (c.minimumRelativeChange < 0.0)
            EXPECT_LT(change, c.minimumRelativeChange) << c.sampleRate << " Hz, h " << c.excessRatio;
        else
            EXPECT_GT(change, c.minimumRelativeChange) << c.sampleRate << " Hz, h " << c.excessRatio;
    }
}

TEST(FormantLockFilterTest, FadesOutWhenTheShiftReturnsIntoTheBand) {
    constexpr double kRate = 48000.0;
    const int size = historySizeFor(kRate);
    const std::vector<double> ring = makeVowel(kRate, size, 140.0, kVowelA);
    FormantLockFilter filter;
    filter.reset();
    int writeIndex = size / 2;
    analyse(filter, ring, writeIndex, kRate, kUpExcess, 1.0);
    filter.smooth(1.0);
    analyse(filter, ring, writeIndex, kRate, 1.0, 1.0);
    EXPECT_EQ(sumOfMagnitudes(filter.targetTaps()), 0.0);
    ASSERT_TRUE(filter.active());
    // The 3 ms smoother takes the taps below the 1e-7 threshold in well under 100 ms.
    const double c3 = onePoleCoefficient(333.3333333333333, kRate);
    for (int i = 0; i < static_cast<int>(0.1 * kRate) && filter.active(); ++i) filter.smooth(c3);
    EXPECT_FALSE(filter.active());
    EXPECT_EQ(filter.apply(0.25, 1), 0.25);
}

// Random ratios, lock amounts, signals and write positions (frames that wrap below index 0) at
// every rate up to 192 kHz, where an unlimited analysis step would place predictor lags past the
// 40 taps. The taps keep their budget (sum of magnitudes at most 0.92 g) and the output stays
// finite and within (1 + 0.92) times the input's peak.
TEST(FormantLockFilterTest, FuzzedShiftsAndSignalsKeepTheFilterBounded) {
    const unsigned seed = 31337;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };

    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 120000.0, 176400.0, 192000.0}) {
        const int size = historySizeFor(rate);
        const int mask = size - 1;
        const int hop = static_cast<int>(std::lround(0.003 * rate));
        const double c3 = onePoleCoefficient(333.3333333333333, rate);
        FormantLockFilter filter;
        filter.reset();
        // Targets persist until the next acting update and the filter's history spans trials.
        double previousLockAmount = 0.0;
        double previousPeak = 0.0;
        for (int trial = 0; trial < 16; ++trial) {
            const int kind = static_cast<int>(unit(rng) * 5.0);
            const double peak = logUniform(1e-4, 1e6);
            std::vector<double> ring;
            if (kind <= 1) {
                std::vector<Formant> formants;
                for (int f = 0; f < 3; ++f) formants.push_back({logUniform(250.0, 0.4 * rate), logUniform(40.0, 400.0)});
                ring = makeVowel(rate, size, logUniform(60.0, 900.0), formants, peak);
            } else {
                ring.resize(static_cast<std::size_t>(size));
                const double hz = logUniform(50.0, 0.45 * rate);
                for (int i = 0; i < size; ++i)
                    ring[static_cast<std::size_t>(i)] = kind == 2 ? peak * (2.0 * unit(rng) - 1.0)
                                                       : kind == 3 ? peak * std::sin(2.0 * kPi * hz / rate * i)
                                                                   : (i % 4096 < 2048 ? peak : -peak);
            }
            const double excessRatio = logUniform(0.5, 2.0);
            const double lockAmount = unit(rng);
            int writeIndex = static_cast<int>(unit(rng) * 64.0);   // frames reach below index 0
            for (int h = 0; h < 9; ++h) {
                filter.update(ring.data(), writeIndex, mask, rate, excessRatio, lockAmount);
                const double budget = sumOfMagnitudes(filter.targetTaps());
                ASSERT_TRUE(std::isfinite(budget));
                ASSERT_LE(budget, 0.92 * std::max(lockAmount, previousLockAmount) + 1e-12)
                    << rate << " Hz, trial " << trial;
                for (int i = 0; i < hop; ++i) {
                    filter.smooth(c3);
                    const double x = ring[static_cast<std::size_t>((writeIndex + i) & mask)];
                    // The right channel gets a reversed copy, as a second, different history.
                    const double outputs[2] = {filter.apply(x, 0), filter.apply(-x, 1)};
                    filter.advanceHistory();
                    for (double y : outputs) {
                        ASSERT_TRUE(std::isfinite(y)) << rate << " Hz, trial " << trial;
                        ASSERT_LE(std::fabs(y), 1.92 * std::max(peak, previousPeak) * (1.0 + 1e-9))
                            << rate << " Hz, trial " << trial;
                    }
                }
                ASSERT_LE(sumOfMagnitudes(filter.taps()), 0.92 + 1e-12);
                writeIndex = (writeIndex + hop) & mask;
            }
            previousLockAmount = lockAmount;
            previousPeak = peak;
        }
    }
}

} // namespace
} // namespace kv
