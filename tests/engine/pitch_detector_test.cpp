/*
 * Checks the pitch detector on synthetic voices, silence and noise, and its correlation kernels
 * against a plain double-precision sum. Most detector tests build a signal with makeVoice, run it
 * through trackSignal, which pushes samples into a fresh front end and calls the detector hop by
 * hop, and then judge the collected estimates. A frequency of zero stands for "no pitch" and has
 * to be sorted out before any conversion to cents. The kernel tests bypass the front end and feed
 * random samples directly; AVX2 code is run only after a check of the processor.
 */
#include "engine/pitch_detector.h"

#include "engine/correlation.h"
#include "engine/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

// What the engine passes in "Studio" with "Retune" at 40 ms: lookback 20 - 3.1 ms.
constexpr double kStudioLookbackMs = 16.9;
// At 12 kHz this is 0.014 * 12000 = 168 samples, the window length in the first case of the
// correlation test. trackSignal passes the same value for "Live" too, so the 9 ms window used
// there is not set from here.
constexpr double kStudioWindowSeconds = 0.014;
constexpr double kStudioTrackingWeight = 0.75;
constexpr double kLiveLookbackMs = 13.6;

// These values go as plain integers to both detect and voiceRange, so they have to match the
// numbering the engine uses for its ranges.
constexpr int kFullRange = 0;
constexpr int kLowRange = 1;
constexpr int kMidRange = 2;
constexpr int kHighRange = 3;

enum class Voice { kSine, kSawtooth, kPulseVowel };

const char* voiceName(Voice voice)
{
    switch (voice) {
    case Voice::kSine: return "sine";
    case Voice::kSawtooth: return "sawtooth";
    case Voice::kPulseVowel: return "pulse vowel";
    }
    return "";
}

// Sum of harmonics of f0 below 8 kHz (alias-free at every rate used here), each harmonic
// advanced by a complex rotation so that long signals stay cheap.
std::vector<double> harmonicSum(double sampleRate, double f0, double seconds, bool sawtooth)
{
    const int length = static_cast<int>(sampleRate * seconds);
    std::vector<double> out(length, 0.0);
    // The 8 kHz limit decides at the rates used here; the 0.45 * sampleRate limit takes over below
    // about 17.8 kHz. At f0 = 440 Hz the last harmonic is k = 18 at 7920 Hz, because k = 19 would
    // be 8360 Hz.
    for (int k = 1; k * f0 < std::min(8000.0, 0.45 * sampleRate); ++k) {
        const double amplitude = sawtooth ? 0.5 / k : 0.05;
        const std::complex<double> step = std::polar(1.0, 2.0 * kPi * k * f0 / sampleRate);
        std::complex<double> phasor = 1.0;
        for (int n = 0; n < length; ++n) {
            // The imaginary part gives sines falling off as 1 / k, which add up to a sawtooth. The
            // real part gives cosines of equal size that all peak together at n = 0 and once per
            // period after it, which makes the pulse train.
            out[n] += amplitude * (sawtooth ? phasor.imag() : phasor.real());
            phasor *= step;
            // Repeated multiplication lets rounding move the phasor off the unit circle, so its
            // length is set back to 1 every 1024 samples. Only the magnitude is restored; the
            // phase is left as it is.
            if ((n & 1023) == 0) phasor /= std::abs(phasor);
        }
    }
    return out;
}

// Two-pole resonator (unity peak gain) in place.
void resonate(std::vector<double>& signal, double sampleRate, double centreHz, double bandwidthHz)
{
    // A positive bandwidth gives r below 1, which keeps the poles inside the unit circle and the
    // recursion stable. For 90 Hz at 48 kHz r is about 0.9941; a narrower bandwidth moves it
    // closer to 1 and makes the ringing last longer.
    const double r = std::exp(-kPi * bandwidthHz / sampleRate);
    const double a1 = -2.0 * r * std::cos(2.0 * kPi * centreHz / sampleRate);
    const double a2 = r * r;
    const double gain = 1.0 - r;
    double y1 = 0.0, y2 = 0.0;
    for (double& x : signal) {
        const double y = gain * x - a1 * y1 - a2 * y2;
        // The older output must be saved before y1 is overwritten. Filtering in place works
        // because the recursion needs the current input and its own two past outputs, not earlier
        // inputs.
        y2 = y1;
        y1 = y;
        x = y;
    }
}

std::vector<double> makeVoice(Voice voice, double sampleRate, double f0, double seconds)
{
    switch (voice) {
    case Voice::kSine: {
        std::vector<double> out(static_cast<int>(sampleRate * seconds));
        for (size_t n = 0; n < out.size(); ++n) out[n] = 0.5 * std::sin(2.0 * kPi * f0 * n / sampleRate);
        return out;
    }
    case Voice::kSawtooth: return harmonicSum(sampleRate, f0, seconds, true);
    case Voice::kPulseVowel: {
        // Band-limited pulse train through the first three formants of an open "a".
        std::vector<double> out = harmonicSum(sampleRate, f0, seconds, false);
        // The copies have to be made before out is filtered. The three resonators then work in
        // parallel on the same raw pulse train; copying later would put the second and third
        // behind the first.
        std::vector<double> f2 = out, f3 = out;
        resonate(out, sampleRate, 730.0, 90.0);
        resonate(f2, sampleRate, 1090.0, 110.0);
        resonate(f3, sampleRate, 2440.0, 170.0);
        for (size_t n = 0; n < out.size(); ++n) out[n] = 4.0 * (out[n] + 0.5 * f2[n] + 0.2 * f3[n]);
        return out;
    }
    }
    return {};
}

struct Track {
    std::vector<PitchEstimate> hops;  // one per 3 ms hop after the first 100 ms
};

// Feeds the signal through a front end and detects every 3 ms as the engine does in "Studio" at
// "Retune" 40 ms, or in "Live", passing the last found pitch on as the tracked one.
Track trackSignal(const std::vector<double>& signal, double sampleRate, int range, bool wideVectors,
                  bool live = false)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(sampleRate);
    frontEnd.wideVectors = wideVectors;
    // The hop is rounded to whole samples: 144 at 48 kHz, 288 at 96 kHz, and 132 at 44.1 kHz,
    // where 3 ms would be 132.3.
    const int hop = static_cast<int>(std::lround(0.003 * sampleRate));
    const int settle = static_cast<int>(0.1 * sampleRate);
    Track track;
    double previousHz = 0.0;
    for (size_t n = 0; n < signal.size(); ++n) {
        frontEnd.push(signal[n]);
        if ((n + 1) % hop != 0) continue;
        const PitchEstimate estimate =
            PitchDetector::detect(frontEnd, range, live ? kLiveLookbackMs : kStudioLookbackMs, previousHz, live,
                                  kStudioWindowSeconds, kStudioTrackingWeight);
        // A hop without a pitch sets this back to zero, so the next call starts with no tracked
        // pitch. Hops inside the settling time update it as well, which means the first recorded
        // estimate already comes from a running track.
        previousHz = estimate.frequencyHz;
        // Estimates from the first 100 ms are dropped, as the front end is still filling and
        // settling. For 0.4 s at 48 kHz the detector runs 133 times and the last 100 results are
        // kept.
        if (static_cast<int>(n) >= settle) track.hops.push_back(estimate);
    }
    return track;
}

// Positive when hz lies above the reference. Both arguments must be above zero, so callers deal
// with unpitched hops first. The 3 cent limit of the tests is a ratio of about 1.0017, or 0.76 Hz
// at 440 Hz.
double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

int naturalRange(double f0) { return f0 < 150.0 ? kLowRange : f0 < 600.0 ? kMidRange : kHighRange; }

TEST(PitchDetector, SteadyVowelsAreReportedWithinThreeCents)
{
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const double frequencies[] = {80.0, 110.0, 220.0, 440.0, 880.0};
    const Voice voices[] = {Voice::kSine, Voice::kSawtooth, Voice::kPulseVowel};
    for (const double rate : rates) {
        for (const double f0 : frequencies) {
            for (const Voice voice : voices) {
                const std::vector<double> signal = makeVoice(voice, rate, f0, 0.4);
                double worstCents = 0.0;
                double lowestConfidence = 1.0;
                // Each voice is tracked twice, over the full range and over the range that suits
                // its pitch, and the worst figures of both runs are pooled before the limits are
                // checked.
                for (const int range : {kFullRange, naturalRange(f0)}) {
                    const Track track = trackSignal(signal, rate, range, cpuHasUsableAvx2());
                    int unvoiced = 0;
                    for (const PitchEstimate& e : track.hops) {
                        if (e.frequencyHz <= 0.0) {
                            ++unvoiced;
                            continue;
                        }
                        worstCents = std::max(worstCents, std::abs(centsBetween(e.frequencyHz, f0)));
                        lowestConfidence = std::min(lowestConfidence, e.confidence);
                    }
                    EXPECT_EQ(unvoiced, 0) << rate << " Hz rate, " << f0 << " Hz " << voiceName(voice) << ", range "
                                           << range;
                }
                std::printf("%6.0f Hz rate %4.0f Hz %-11s: worst %.3f cents, lowest confidence %.4f\n", rate, f0,
                            voiceName(voice), worstCents, lowestConfidence);
                EXPECT_LE(worstCents, 3.0) << rate << " Hz rate, " << f0 << " Hz " << voiceName(voice);
                EXPECT_GE(lowestConfidence, 0.9) << rate << " Hz rate, " << f0 << " Hz " << voiceName(voice);
            }
        }
    }
}

// "Live" shortens the window to 9 ms and, once a pitch above 145 Hz is tracked, the lag search
// and the lookback.
TEST(PitchDetector, LiveQualityTracksSteadyVowels)
{
    for (const double rate : {44100.0, 48000.0}) {
        // The first two pitches stay below the 145 Hz threshold and the others lie above it, so
        // both the full and the shortened lag search are exercised.
        for (const double f0 : {80.0, 110.0, 160.0, 220.0, 440.0, 880.0}) {
            const Track track = trackSignal(makeVoice(Voice::kPulseVowel, rate, f0, 0.3), rate, kFullRange,
                                            cpuHasUsableAvx2(), true);
            double worstCents = 0.0;
            for (const PitchEstimate& e : track.hops) {
                ASSERT_GT(e.frequencyHz, 0.0) << rate << " Hz rate, " << f0 << " Hz";
                worstCents = std::max(worstCents, std::abs(centsBetween(e.frequencyHz, f0)));
            }
            std::printf("live %6.0f Hz rate %4.0f Hz pulse vowel: worst %.3f cents\n", rate, f0, worstCents);
            EXPECT_LE(worstCents, 3.0) << rate << " Hz rate, " << f0 << " Hz";
        }
    }
}

TEST(PitchDetector, SilenceHasNoPitch)
{
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        const Track track = trackSignal(std::vector<double>(static_cast<size_t>(rate * 0.2), 0.0), rate,
                                        kFullRange, cpuHasUsableAvx2());
        for (const PitchEstimate& e : track.hops) {
            // The comparison is exact on purpose: digital silence must give true zeros, not merely
            // small values.
            EXPECT_EQ(e.frequencyHz, 0.0);
            EXPECT_EQ(e.confidence, 0.0);
        }
    }
}

TEST(PitchDetector, WhiteNoiseHasNoPitch)
{
    const unsigned seed = 20260107u;
    std::printf("white noise seed %u\n", seed);
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        std::vector<double> signal(static_cast<size_t>(rate * 1.0));
        // The generator carries on from one rate to the next, so every rate gets different noise,
        // while the four ranges at one rate share the same signal. Reordering the loops changes
        // the data behind the printed seed.
        for (double& x : signal) x = noise(generator);
        for (const int range : {kFullRange, kLowRange, kMidRange, kHighRange}) {
            const Track track = trackSignal(signal, rate, range, cpuHasUsableAvx2());
            int pitched = 0;
            for (const PitchEstimate& e : track.hops) pitched += e.frequencyHz > 0.0;
            EXPECT_EQ(pitched, 0) << rate << " Hz rate, range " << range << ", seed " << seed;
        }
    }
}

TEST(PitchDetector, ReportsOnlyInsideTheVoiceRange)
{
    struct Case {
        int range;
        double f0;
    };
    // Voices outside each range, low and high.
    const Case cases[] = {{kLowRange, 700.0}, {kLowRange, 1000.0}, {kMidRange, 80.0}, {kMidRange, 1000.0},
                          {kHighRange, 80.0}, {kHighRange, 130.0}, {kFullRange, 1400.0}};
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const Case& c : cases) {
            const VoiceRange limits = voiceRange(c.range);
            const Track track = trackSignal(makeVoice(Voice::kSawtooth, rate, c.f0, 0.3), rate, c.range,
                                            cpuHasUsableAvx2());
            for (const PitchEstimate& e : track.hops) {
                if (e.frequencyHz <= 0.0) continue;
                // A voice outside the range may go unreported or appear at another frequency
                // inside it; both pass. The 2.5 % margin allows roughly 43 cents beyond either
                // limit.
                EXPECT_GE(e.frequencyHz, limits.lowestHz * 0.975) << rate << " Hz rate, " << c.f0 << " Hz";
                EXPECT_LE(e.frequencyHz, limits.highestHz * 1.025) << rate << " Hz rate, " << c.f0 << " Hz";
            }
        }
    }
}

TEST(PitchDetector, LowRangeReportsAHighVoiceAtASubharmonicOrNotAtAll)
{
    const double rate = 48000.0;
    for (const Voice voice : {Voice::kSawtooth, Voice::kPulseVowel}) {
        const Track track = trackSignal(makeVoice(voice, rate, 700.0, 0.3), rate, kLowRange, cpuHasUsableAvx2());
        int reported = 0;
        for (const PitchEstimate& e : track.hops) {
            if (e.frequencyHz <= 0.0) continue;
            ++reported;
            // 350 Hz (lag 34.3 at 12 kHz) or 233 Hz; nothing near 700 Hz, whose lag 17 is below 33.
            const double harmonicNumber = 700.0 / e.frequencyHz;
            EXPECT_NEAR(harmonicNumber, std::round(harmonicNumber), 0.01) << voiceName(voice);
            // A ratio of 1 would pass the whole-number check above, so this bound is what rules
            // out a report near 700 Hz itself.
            EXPECT_GE(harmonicNumber, 1.9) << voiceName(voice);
        }
        std::printf("700 Hz %s in Low: %d of %zu hops reported\n", voiceName(voice), reported, track.hops.size());
    }
}

// Correlation sums in double precision straight from their definition.
void referenceSums(const std::vector<float>& x, int start, int length, int lag, double& f, double& g)
{
    f = 0.0;
    g = 0.0;
    for (int n = 0; n < length; ++n) {
        // The two windows lie lag samples apart and are spread around start, with the odd sample
        // going to the later one: lag 5 begins them at start - 2 and start + 3. The kernels must
        // split odd lags the same way to agree. At lag 0 both windows coincide and g equals 2 * f.
        const double a = x[start - lag / 2 + n];
        const double b = x[start - lag / 2 + lag + n];
        f += a * b;
        g += a * a + b * b;
    }
}

TEST(CorrelationSums, FourAndEightLaneVersionsAgreeWithTheDefinition)
{
    const unsigned seed = 777u;
    std::printf("correlation seed %u\n", seed);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(AnalysisFrontEnd::kLinearSize);
    for (float& v : x) v = uniform(generator);

    const bool haveAvx2 = cpuHasUsableAvx2();
    struct Case {
        int length;
        int maxLag;
    };
    // Window and lag counts of 48 and 44.1 kHz plus lengths and lag counts that leave every
    // remainder of the vector loops and the unpaired last lag pair.
    const Case cases[] = {{168, 195}, {154, 180}, {108, 87}, {180, 292}, {3, 1}, {13, 2}, {101, 318}, {7, 5}};
    for (const Case& c : cases) {
        const int start = AnalysisFrontEnd::kLinearCentre - c.length / 2;
        std::vector<float> fSse(c.maxLag + 2), gSse(c.maxLag + 2), fAvx(c.maxLag + 2), gAvx(c.maxLag + 2);
        correlationSumsSse(x.data(), start, c.length, c.maxLag, fSse.data(), gSse.data());
        if (haveAvx2) correlationSumsAvx2(x.data(), start, c.length, c.maxLag, fAvx.data(), gAvx.data());
        for (int lag = 0; lag <= c.maxLag; ++lag) {
            double f = 0.0, g = 0.0;
            referenceSums(x, start, c.length, lag, f, g);
            // Single-precision rounding of sums of up to a few hundred terms of size 1.
            const double tolerance = 2e-6 * c.length;
            EXPECT_NEAR(fSse[lag], f, tolerance) << "length " << c.length << " lag " << lag;
            EXPECT_NEAR(gSse[lag], g, tolerance) << "length " << c.length << " lag " << lag;
            // Without AVX2 the fAvx and gAvx vectors still hold their initial zeros, so comparing
            // them would fail.
            if (!haveAvx2) continue;
            EXPECT_NEAR(fAvx[lag], f, tolerance) << "length " << c.length << " lag " << lag;
            EXPECT_NEAR(gAvx[lag], g, tolerance) << "length " << c.length << " lag " << lag;
            EXPECT_NEAR(fAvx[lag], fSse[lag], tolerance) << "length " << c.length << " lag " << lag;
            EXPECT_NEAR(gAvx[lag], gSse[lag], tolerance) << "length " << c.length << " lag " << lag;
        }
    }
    // Skipping comes after the loops so that the four-lane results are checked on every machine.
    if (!haveAvx2) GTEST_SKIP() << "no usable AVX2: only the four-lane version was checked";
}

// The detector makes its curves a few lag pairs at a time and stops where its search does; each
// lag's sums must not depend on the steps they were made in.
TEST(CorrelationSums, PairsMadeInStepsEqualTheWholeRange)
{
    std::mt19937 generator(4242u);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(AnalysisFrontEnd::kLinearSize);
    for (float& v : x) v = uniform(generator);
    using Pairs = void (*)(const float*, int, int, int, int, int, float*, float*, float*) noexcept;
    std::vector<Pairs> kernels = {correlationPairsSse};
    if (cpuHasUsableAvx2()) kernels.push_back(correlationPairsAvx2);
    for (Pairs pairs : kernels) {
        for (int maxLag : {1, 2, 31, 32, 195, 292, 318}) {
            for (int length : {7, 101, 168}) {
                const int start = AnalysisFrontEnd::kLinearCentre - length / 2;
                // Lags are made two at a time, and rounding up to whole pairs may go one past
                // maxLag: 195 needs 98 pairs for lags 0 to 195, while 292 needs 147 and reaches
                // lag 293. The buffers are sized for that extra lag.
                const int pairCount = maxLag / 2 + 1;
                std::vector<float> f(2 * pairCount + 2), left(pairCount + 1), right(pairCount + 1);
                std::vector<float> fSteps = f, leftSteps = left, rightSteps = right;
                pairs(x.data(), start, length, maxLag, 0, pairCount, f.data(), left.data(), right.data());
                // Steps of six pairs leave a shorter last one in many cases; 98 pairs make sixteen
                // full steps and one of two.
                for (int first = 0; first < pairCount; first += 6) {
                    const int end = std::min(pairCount, first + 6);
                    pairs(x.data(), start, length, maxLag, first, end, fSteps.data(), leftSteps.data(), rightSteps.data());
                }
                // Equality is exact, because the same kernel must do the same arithmetic for a lag
                // wherever a step begins. Comparing whole vectors also covers the spare elements
                // at the end, which start as zeros in both sets.
                EXPECT_EQ(fSteps, f) << "maxLag " << maxLag << " length " << length;
                EXPECT_EQ(leftSteps, left) << "maxLag " << maxLag << " length " << length;
                EXPECT_EQ(rightSteps, right) << "maxLag " << maxLag << " length " << length;
            }
        }
    }
}

TEST(CorrelationSums, BothPathsDetectTheSamePitch)
{
    if (!cpuHasUsableAvx2()) GTEST_SKIP() << "no usable AVX2";
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const double f0 : {80.0, 220.0, 880.0}) {
            const std::vector<double> signal = makeVoice(Voice::kPulseVowel, rate, f0, 0.25);
            const Track narrow = trackSignal(signal, rate, kFullRange, false);
            const Track wide = trackSignal(signal, rate, kFullRange, true);
            // The loop below indexes both tracks with one counter, so a difference in length has
            // to end the test here.
            ASSERT_EQ(narrow.hops.size(), wide.hops.size());
            for (size_t h = 0; h < wide.hops.size(); ++h) {
                // Four and eight lanes add the terms in different orders and round differently, so
                // a small gap is allowed: 1e-4 of f0 is about 0.17 cents.
                EXPECT_NEAR(wide.hops[h].frequencyHz, narrow.hops[h].frequencyHz, 1e-4 * f0) << rate << " " << f0;
                EXPECT_NEAR(wide.hops[h].confidence, narrow.hops[h].confidence, 1e-5) << rate << " " << f0;
            }
        }
    }
}

// Arguments far outside what the engine passes must neither crash nor produce garbage.
TEST(PitchDetector, ExtremeArgumentsStayFiniteAndInRange)
{
    AnalysisFrontEnd frontEnd;
    frontEnd.reset(17999.0);  // the highest decimated rate, where lags reach 292
    // The front end is filled once and then only read from: all 504 argument combinations below
    // are tried on the same stored signal.
    for (const double x : makeVoice(Voice::kSawtooth, 17999.0, 70.0, 0.3)) frontEnd.push(x);
    const double windows[] = {0.0, -1.0, 1e-4, 0.009, 0.2, 10.0, std::nan("")};
    const double lookbacks[] = {-5.0, 0.0, 16.9, 150.0, 1e9, std::nan("")};
    for (const int range : {-3, 0, 1, 2, 3, 9}) {
        for (const double window : windows) {
            for (const double lookback : lookbacks) {
                for (const bool live : {false, true}) {
                    const PitchEstimate e =
                        PitchDetector::detect(frontEnd, range, lookback, live ? 200.0 : 0.0, live, window, 1.0);
                    // Finiteness is asserted first, which ends the test at the first NaN or
                    // infinity instead of repeating the failure through the remaining
                    // combinations.
                    ASSERT_TRUE(std::isfinite(e.frequencyHz) && std::isfinite(e.confidence));
                    EXPECT_GE(e.frequencyHz, 0.0);
                    EXPECT_GE(e.confidence, 0.0);
                    EXPECT_LE(e.confidence, 1.0);
                }
            }
        }
    }
}

} // namespace
} // namespace kv
