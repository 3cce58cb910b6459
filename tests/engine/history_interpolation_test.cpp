#include "engine/history_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace kv {
namespace {

enum class Kernel { kCubic, kLagrange8, kSinc };

const char* kernelName(Kernel k) {
    switch (k) {
    case Kernel::kCubic: return "cubic";
    case Kernel::kLagrange8: return "lagrange8";
    case Kernel::kSinc: return "sinc";
    }
    return "?";
}

// A ring of size entries placed between two runs of NaN, so that any tap read without the mask
// poisons the result.
class GuardedRing {
public:
    static constexpr int kGuard = 32;
    explicit GuardedRing(int size)
        : storage_(static_cast<std::size_t>(size + 2 * kGuard), std::numeric_limits<double>::quiet_NaN()),
          mask_(size - 1) {}
    double& operator[](int i) { return storage_[static_cast<std::size_t>(kGuard + i)]; }
    const double* data() const { return storage_.data() + kGuard; }
    int mask() const { return mask_; }

private:
    std::vector<double> storage_;
    int mask_;
};

class HistoryInterpolationTest : public ::testing::Test {
protected:
    void SetUp() override { table.build(); }

    double read(Kernel k, const GuardedRing& ring, int base, double fraction) const {
        switch (k) {
        case Kernel::kCubic: return readCubic(ring.data(), ring.mask(), base, fraction);
        case Kernel::kLagrange8: return readLagrange8(ring.data(), ring.mask(), base, fraction);
        case Kernel::kSinc: return readSinc(table, ring.data(), ring.mask(), base, fraction);
        }
        return 0.0;
    }

    SincTable table;
};

constexpr Kernel kAllKernels[] = {Kernel::kCubic, Kernel::kLagrange8, Kernel::kSinc};

TEST_F(HistoryInterpolationTest, WholeSampleReadsReturnTheStoredSample) {
    const unsigned seed = 20261230;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    GuardedRing ring(256);
    for (int i = 0; i < 256; ++i) ring[i] = value(rng);
    for (int base = 0; base < 256; ++base) {
        EXPECT_EQ(read(Kernel::kCubic, ring, base, 0.0), ring[base]);
        EXPECT_EQ(read(Kernel::kLagrange8, ring, base, 0.0), ring[base]);
        // The sinc's off-centre taps at fraction 0 are rounding residue of sin(pi * k), ~1e-17.
        EXPECT_NEAR(read(Kernel::kSinc, ring, base, 0.0), ring[base], 1e-12);
    }
}

// Maximum error against the analytic sine over fractions 0.05 .. 0.95. At low frequency the
// maximally flat Lagrange kernel is far ahead of the sinc, whose accuracy there is set by the
// linear interpolation between its 128 phases; towards a quarter of the sample rate the order is
// the expected one, cubic worst and sinc best. Measured maxima, in order: 0.01 cycles/sample
// 3.9e-6, 2.6e-13, 1.5e-5; 0.25 cycles/sample 0.11, 0.02, 2.2e-4.
struct SineCase {
    Kernel kernel;
    double cyclesPerSample;
    double tolerance;
};

constexpr SineCase kSineCases[] = {
    {Kernel::kCubic, 0.01, 1e-5},    {Kernel::kLagrange8, 0.01, 1e-11}, {Kernel::kSinc, 0.01, 4e-5},
    {Kernel::kCubic, 0.25, 0.15},    {Kernel::kLagrange8, 0.25, 0.03},  {Kernel::kSinc, 0.25, 5e-4},
};

TEST_F(HistoryInterpolationTest, FractionalReadsFollowASine) {
    constexpr int kSize = 512;
    for (const SineCase& c : kSineCases) {
        GuardedRing ring(kSize);
        const double omega = 2.0 * std::numbers::pi * c.cyclesPerSample;
        for (int i = 0; i < kSize; ++i) ring[i] = std::sin(omega * i + 0.3);
        double worst = 0.0;
        for (int base = 16; base < kSize - 16; base += 7)
            for (double fraction = 0.05; fraction < 1.0; fraction += 0.1)
                worst = std::max(worst, std::fabs(read(c.kernel, ring, base, fraction) -
                                                  std::sin(omega * (base + fraction) + 0.3)));
        EXPECT_LT(worst, c.tolerance) << kernelName(c.kernel) << " at " << c.cyclesPerSample << " cycles/sample";
    }
}

// A read whose taps straddle the end of the ring must see the same samples as the same read in
// the middle of a ring rotated by half its size, bit for bit; bases below 0 and above the mask
// wrap too.
TEST_F(HistoryInterpolationTest, ReadsWrapAcrossTheRingEnd) {
    constexpr int kSize = 64;
    constexpr int kHalf = kSize / 2;
    const unsigned seed = 7741;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    GuardedRing ring(kSize);
    GuardedRing rotated(kSize);
    for (int i = 0; i < kSize; ++i) ring[i] = value(rng);
    for (int i = 0; i < kSize; ++i) rotated[i] = ring[(i - kHalf) & (kSize - 1)];
    for (Kernel k : kAllKernels)
        for (int base = -12; base < kSize + 12; ++base)
            for (double fraction : {0.0, 0.3, 0.77}) {
                const double wrapped = read(k, ring, base, fraction);
                ASSERT_TRUE(std::isfinite(wrapped)) << kernelName(k) << " read outside the ring at base " << base;
                EXPECT_EQ(wrapped, read(k, rotated, base + kHalf, fraction)) << kernelName(k) << " base " << base;
            }
}

} // namespace
} // namespace kv
