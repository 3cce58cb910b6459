#include "engine/vibrato_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace kv {
namespace {

TEST(VibratoDetector, FindsTheRateOfASteadyVibrato)
{
    struct Case {
        double rateHz;
        double hopMs;  // "Studio" and "Live" hop, and the "Ultra" one
    };
    // The lag search steps two hops (6 ms or 3 ms), so the rate is found to about 2 %.
    const Case cases[] = {{5.5, 3.0}, {5.5, 1.5}, {4.5, 3.0}, {7.0, 3.0}, {7.0, 1.5}, {4.0, 3.0}};
    for (const Case& c : cases) {
        VibratoDetector detector;
        detector.reset();
        double confidence = 0.0;
        for (int hop = 0; hop < static_cast<int>(1500.0 / c.hopMs); ++hop) {
            const double t = hop * c.hopMs * 0.001;
            confidence = detector.push(0.35 * std::sin(2.0 * std::numbers::pi * c.rateHz * t), c.hopMs);
        }
        EXPECT_NEAR(detector.lastRateHz(), c.rateHz, 0.03 * c.rateHz) << c.rateHz << " Hz, hop " << c.hopMs << " ms";
        EXPECT_GT(confidence, 0.9) << c.rateHz << " Hz, hop " << c.hopMs << " ms";
        EXPECT_EQ(confidence, detector.confidence());
    }
}

TEST(VibratoDetector, SteadyToneGivesNoConfidence)
{
    const unsigned seed = 4242u;
    std::printf("jitter seed %u\n", seed);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    for (const double hopMs : {3.0, 1.5}) {
        VibratoDetector detector;
        detector.reset();
        // First a clear vibrato, so that the confidence has to fall back.
        for (int hop = 0; hop < static_cast<int>(1000.0 / hopMs); ++hop)
            detector.push(0.35 * std::sin(2.0 * std::numbers::pi * 5.5 * hop * hopMs * 0.001), hopMs);
        ASSERT_GT(detector.confidence(), 0.9);
        double confidence = 1.0;
        for (int hop = 0; hop < static_cast<int>(2000.0 / hopMs); ++hop) confidence = detector.push(jitter(generator), hopMs);
        EXPECT_LT(confidence, 0.01) << "hop " << hopMs << " ms";
        EXPECT_EQ(detector.lastRateHz(), 0.0) << "hop " << hopMs << " ms";
    }
}

TEST(VibratoDetector, ResetForgetsTheVibrato)
{
    VibratoDetector detector;
    detector.reset();
    for (int hop = 0; hop < 400; ++hop) detector.push(0.3 * std::sin(2.0 * std::numbers::pi * 5.5 * hop * 0.003), 3.0);
    ASSERT_GT(detector.confidence(), 0.5);
    detector.reset();
    EXPECT_EQ(detector.confidence(), 0.0);
    EXPECT_EQ(detector.lastRateHz(), 0.0);
    // The ring must be empty again: no estimate until 315 ms of new hops are in.
    for (int hop = 0; hop < 100; ++hop) detector.push(0.3 * std::sin(2.0 * std::numbers::pi * 5.5 * hop * 0.003), 3.0);
    EXPECT_EQ(detector.confidence(), 0.0);
}

} // namespace
} // namespace kv
