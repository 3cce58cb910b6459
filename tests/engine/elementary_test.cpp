/*
 * Measures the engine's own elementary functions against long-double library results, or bit for
 * bit against the standard double functions where exactness is promised. Each test mixes chosen
 * boundary values with random arguments from a fixed seed, so a failure repeats on the next run.
 * The sine and cosine bound is absolute, while tanh and expm1 are judged in units of the last
 * place.
 */
#include "engine/elementary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace kv {
namespace {

constexpr long double kTwoPiLong = 6.283185307179586476925286766559005768L;

// Distance from the long-double reference in units of the double result's last place.
double ulpsFrom(double value, long double reference) {
    const double nearest = static_cast<double>(reference);
    // Stepping towards positive infinity takes the smaller neighbouring gap at negative powers of
    // two: at -1 it is half the gap at +1, which makes the measure stricter there. A zero
    // reference gives the smallest subnormal, so the division stays defined.
    const double ulp = std::fabs(std::nextafter(nearest, std::numeric_limits<double>::infinity()) - nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / ulp);
}

// Unlike ==, this tells -0.0 from 0.0 and lets a NaN match an identical NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> turnPhases() {
    std::vector<double> phases;
    // Every eighth of a turn and its neighbours, where the reduction changes quarter.
    for (int eighth = 0; eighth < 8; ++eighth) {
        const double at = eighth / 8.0;
        phases.push_back(at);
        // The neighbour below 0 is skipped because it would leave the range of 0 up to 1 that the
        // phases keep to.
        if (at > 0.0) phases.push_back(std::nextafter(at, 0.0));
        phases.push_back(std::nextafter(at, 1.0));
    }
    phases.push_back(std::nextafter(1.0, 0.0));
    std::mt19937_64 rng(20261230);
    std::uniform_real_distribution<double> turn(0.0, 1.0);
    for (int n = 0; n < 200000; ++n) phases.push_back(turn(rng));
    return phases;
}

TEST(Elementary, SineAndCosineOfTurnsStayWithin2_2e16OfTheExactValues) {
    double sineError = 0.0, cosineError = 0.0;
    for (const double phase : turnPhases()) {
        double s, c;
        sinCosOfTurns(phase, s, c);
        const long double angle = kTwoPiLong * phase;
        // Near a zero of the sine, such as half a turn, the reference itself is a tiny rounding
        // residue, so a relative error would be meaningless.
        sineError = std::max(sineError, static_cast<double>(std::fabs(s - sinl(angle))));
        cosineError = std::max(cosineError, static_cast<double>(std::fabs(c - cosl(angle))));
        ASSERT_TRUE(sameBits(sinOfTurns(phase), s)) << phase;
    }
    EXPECT_LT(sineError, 2.2e-16);
    EXPECT_LT(cosineError, 2.2e-16);
}

TEST(Elementary, TanhStaysWithin3UlpFromTinyArgumentsToSaturation) {
    std::mt19937_64 rng(7);
    std::vector<double> arguments{0.0, 1e-300, 1e-20, 0.5, 0.5493, 1.0, 10.0, 19.99, 20.0, 1e300};
    // A uniform draw rarely lands far below its upper limit, so small magnitudes need scales of
    // their own.
    for (const double scale : {1e-9, 1e-3, 0.3, 3.0, 25.0}) {
        std::uniform_real_distribution<double> magnitude(0.0, scale);
        for (int n = 0; n < 40000; ++n) arguments.push_back(magnitude(rng));
    }
    double worst = 0.0;
    for (const double x : arguments) {
        for (const double signedX : {x, -x}) {
            const double y = tanhOf(signedX);
            worst = std::max(worst, y == 0.0 && signedX == 0.0 ? 0.0 : ulpsFrom(y, tanhl(signedX)));
            // The sign must survive at zero as well: -0.0 has to give -0.0, which a comparison of
            // values would not notice.
            ASSERT_EQ(std::signbit(y), std::signbit(signedX)) << signedX;
        }
    }
    EXPECT_LE(worst, 3.0);
    EXPECT_EQ(tanhOf(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(tanhOf(-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_TRUE(std::isnan(tanhOf(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Elementary, Expm1StaysWithin2_5UlpOverItsRange) {
    std::mt19937_64 rng(11);
    double worst = 0.0;
    for (const double scale : {1e-12, 1e-4, 0.35, 1.0, 40.0}) {
        std::uniform_real_distribution<double> argument(0.0, scale);
        for (int n = 0; n < 40000; ++n) {
            const double x = argument(rng);
            if (x > 0.0) worst = std::max(worst, ulpsFrom(expm1NonNegative(x), expm1l(x)));
        }
    }
    EXPECT_LE(worst, 2.5);
    EXPECT_EQ(expm1NonNegative(0.0), 0.0);
}

TEST(Elementary, RoundingAndFractionsAreTheStandardOnesBitForBit) {
    const double half = 0.5;
    // These values break rounding by adding 0.5 and taking the floor. The double just below 0.5
    // would sum to 1 and round up, and 4503599627370497 is already whole but its sum would round
    // to the next even number.
    std::vector<double> values{0.0,  -0.0, half, -half, 1.5, -1.5, 2.5, -2.5, std::nextafter(half, 0.0),
                               -std::nextafter(half, 0.0), -0.3, 4503599627370495.5, -4503599627370495.5,
                               4503599627370497.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::nextafter(1.0, 0.0), 1.0, 1.999};
    std::mt19937_64 rng(3);
    for (const double scale : {1e-3, 1.0, 16.0, 40000.0, 3e10}) {
        std::uniform_real_distribution<double> value(-scale, scale);
        for (int n = 0; n < 40000; ++n) values.push_back(value(rng));
    }
    // Whole numbers and halves, where rounding decides.
    for (int n = -64; n <= 64; ++n) values.push_back(n * 0.5);
    for (const double x : values) {
        ASSERT_TRUE(sameBits(roundHalfAway(x), std::round(x))) << x;
        const double magnitude = std::fabs(x);
        // For infinity both reference expressions give NaN, so just the rounding is compared
        // there.
        if (std::isfinite(magnitude)) {
            ASSERT_TRUE(sameBits(fractionOf(magnitude), std::fmod(magnitude, 1.0))) << x;
            // Negative phases wrap upwards: -0.3 has floor -1 and becomes 0.7.
            ASSERT_TRUE(sameBits(wrapTurns(x), x - std::floor(x))) << x;
        }
    }
}

} // namespace
} // namespace kv
