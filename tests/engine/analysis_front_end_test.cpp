/*
 * Feeds known signals through AnalysisFrontEnd::push and inspects the public state it leaves:
 * decimation factor, ring contents and write index. The filters run at the input rate and the ring
 * fills at the decimated rate, so a test has to push factor samples for each entry it wants to
 * see. reset sets both rates and must come before the first push.
 */
#include "engine/analysis_front_end.h"

#include "engine/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

struct DecimationCase {
    double sampleRate;
    int factor;
    double decimatedRate;
};

TEST(AnalysisFrontEnd, DecimatesToAboutTwelveKilohertz)
{
    const DecimationCase cases[] = {
        {44100.0, 4, 11025.0}, {48000.0, 4, 12000.0}, {96000.0, 8, 12000.0},
        {17999.0, 1, 17999.0}, {22050.0, 2, 11025.0}, {192000.0, 16, 12000.0},
    };
    // The expected factors agree with rounding rate / 12000: 17999 / 12000 is just under 1.5 and
    // gives 1, 44100 / 12000 = 3.675 gives 4.
    for (const DecimationCase& c : cases) {
        AnalysisFrontEnd frontEnd;
        frontEnd.reset(c.sampleRate);
        EXPECT_EQ(frontEnd.decimationFactor, c.factor) << c.sampleRate;
        EXPECT_DOUBLE_EQ(frontEnd.decimatedRate, c.decimatedRate) << c.sampleRate;
        EXPECT_EQ(frontEnd.wideVectors, cpuHasUsableAvx2());

        // One ring entry per factor input samples.
        for (int n = 0; n < 1000 * c.factor + c.factor - 1; ++n) frontEnd.push(0.1);
        // The trailing factor - 1 samples fall one short of another entry, so an index of 1001
        // would mean the front end stores too early.
        EXPECT_EQ(frontEnd.writeIndex, 1000) << c.sampleRate;
    }
}

// Peak level in the ring of a steady sine after the filters have settled.
double ringPeakForSine(double sampleRate, double frequencyHz)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(sampleRate);
    const int samples = static_cast<int>(sampleRate * 0.5);
    for (int n = 0; n < samples; ++n)
        frontEnd.push(0.25 + std::sin(2.0 * std::numbers::pi * frequencyHz * n / sampleRate));
    float peak = 0.0f;
    // The newest 1000 entries span about 83 to 91 ms here, many periods of the lowest tone, and
    // exclude the start-up transient.
    for (int i = 0; i < 1000; ++i)
        peak = std::max(peak, std::abs(frontEnd.ring[(frontEnd.writeIndex - 1 - i) & AnalysisFrontEnd::kRingMask]));
    return peak;
}

TEST(AnalysisFrontEnd, RemovesDcPassesTheVoiceBandAndSuppressesAliases)
{
    struct Case {
        double frequencyHz;
        double lowestPeak;
        double highestPeak;
    };
    // Three 2400 Hz one-poles after the 48 Hz DC tracker: about -0.35 dB at 200 Hz, -2 dB at
    // 1 kHz, -26 dB at 6 kHz. The 0.25 offset must be gone, or the peak would exceed 1.
    const Case cases[] = {{200.0, 0.95, 0.98}, {1000.0, 0.74, 0.81}, {6000.0, 0.0, 0.07}};
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const Case& c : cases) {
            const double peak = ringPeakForSine(rate, c.frequencyHz);
            EXPECT_GE(peak, c.lowestPeak) << rate << " Hz rate, " << c.frequencyHz << " Hz tone";
            EXPECT_LE(peak, c.highestPeak) << rate << " Hz rate, " << c.frequencyHz << " Hz tone";
        }
    }
}

TEST(AnalysisFrontEnd, ResetClearsTheSignalState)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(48000.0);
    for (int n = 0; n < 10000; ++n) frontEnd.push(std::sin(n * 0.05));
    frontEnd.reset(48000.0);
    EXPECT_EQ(frontEnd.writeIndex, 0);
    EXPECT_TRUE(std::all_of(frontEnd.ring.begin(), frontEnd.ring.end(), [](float v) { return v == 0.0f; }));
    // At 48 kHz the factor is 4, so four zeros complete ring[0]; filter state surviving the reset
    // would make it nonzero.
    for (int n = 0; n < 4; ++n) frontEnd.push(0.0);
    EXPECT_EQ(frontEnd.ring[0], 0.0f);
}

} // namespace
} // namespace kv
