#include "engine/harmony_voice.h"

#include "component/param_catalogue.h"
#include "engine/engine.h"
#include "engine/history_interpolation.h"
#include "tests/engine/layer_signals.h"
#include "tests/engine/voice_signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

constexpr double kRate = 48000.0;
constexpr int kLatency = 960;            // "Studio" at 48 kHz
constexpr unsigned kCMajor = 0xAB5;      // C D E F G A B
constexpr unsigned kCMajorPentatonic = 0x295;  // C D E G A

// The engine's input history, driven sample by sample, with the real-time cubic reader.
struct HistoryRig {
    std::vector<double> ring[2] = {std::vector<double>(32768), std::vector<double>(32768)};
    int mask = 32767;
    int writeIndex = 0;

    double read(int channel, double offset) const {
        const double whole = std::floor(offset);
        return readCubic(ring[channel].data(), mask, writeIndex - kLatency + static_cast<int>(whole), offset - whole);
    }

    // Writes one input frame, renders the voices over silence and advances, returning the output.
    std::pair<double, double> step(HarmonyVoices& voices, double inLeft, double inRight, double trackedHz,
                                   double voiceGain = 1.0) {
        ring[0][static_cast<size_t>(writeIndex)] = inLeft;
        ring[1][static_cast<size_t>(writeIndex)] = inRight;
        const double leadFormantRatio = 1.0;
        const HarmonyRun run{&voiceGain, &leadFormantRatio, 1, kLatency - 4.0, kRate, trackedHz,
                             onePoleCoefficient(333.3333333333333, kRate),
                             onePoleCoefficient(1176.4705882352941, kRate)};
        double left = 0.0, right = 0.0;
        renderHarmony(voices, &left, &right, run, [this](int, __m128d offsets) {
            alignas(16) double at[2];
            _mm_store_pd(at, offsets);
            return VoicePairSample{_mm_set_pd(read(0, at[1]), read(0, at[0])),
                                   _mm_set_pd(read(1, at[1]), read(1, at[0]))};
        });
        writeIndex = (writeIndex + 1) & mask;
        return {left, right};
    }
};

// Only voice 1 audible: centred, 0 dB, "Harmony" 100 %.
ParamSnapshot oneVoice() {
    ParamSnapshot p = defaultPlainValues();
    p[kHarmony] = 100.0;
    for (int v = 1; v <= kHarmonyVoices; ++v) p[voiceLevelId(v)] = -48.0;
    p[voiceLevelId(1)] = 0.0;
    p[panId(1)] = 0.0;
    p[intervalId(1)] = 0.0;
    return p;
}

TEST(HarmonyNote, DiatonicIntervalsMoveToTheNearestScaleNote) {
    struct Case { int lead, interval; bool diatonic; unsigned mask; int expected; };
    const Case cases[] = {
        {64, 3, true, kCMajor, 67},           // E + 3 = G, in the scale
        {65, 3, true, kCMajor, 69},           // F + 3 = G#, moves away from the lead to A
        {60, -1, true, kCMajor, 59},          // C - 1 = B
        {64, -3, true, kCMajor, 60},          // E - 3 = C#, moves down (away) to C
        {60, 5, true, kCMajorPentatonic, 64}, // F and F# are out, so the nearer E wins
        {65, 3, false, kCMajor, 68},          // chromatic: G# stays
        {61, 0, true, kCMajor, 61},           // unison is never moved
        {60, 12, true, 0u, 72},               // an empty scale moves nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(harmonyNote(c.lead, c.interval, c.diatonic, c.mask), c.expected)
            << "lead " << c.lead << " interval " << c.interval;
}

TEST(HarmonyTargets, RatioCombinesIntervalOffsetsDetuneFlutterAndLeadRatio) {
    ParamSnapshot p = oneVoice();
    p[kDiatonic] = 1.0;
    p[intervalId(1)] = 3.0;
    p[intervalId(2)] = 12.0;
    p[detuneId(1)] = 10.0;
    p[flutterId(1)] = 20.0;
    p[flutterId(2)] = 20.0;
    p[kOffsetFirst + 9] = 5.0;   // A
    p[kOffsetFirst + 5] = -3.0;  // F
    HarmonyVoices voices;
    resetHarmonyVoices(voices);

    updateHarmonyTargets(voices, p, 65, kCMajor, 0.0, 1.05);
    // F + 3 sings A: 4 semitones, +10 detune, +8 from the offsets, flutter sin(0) = 0.
    EXPECT_NEAR(voices[0].ratioTarget, std::exp2(4.0 / 12.0 + 18.0 / 1200.0) * 1.05, 1e-12);
    // Voice 2's flutter LFO is 0.8 rad ahead; its octave lands on F again (offsets cancel).
    EXPECT_NEAR(voices[1].ratioTarget, std::exp2(1.0 + 20.0 * std::sin(0.8) / 1200.0) * 1.05, 1e-12);

    updateHarmonyTargets(voices, p, 65, kCMajor, 0.0, 2.5);
    EXPECT_EQ(voices[1].ratioTarget, 2.66);

    p[kHarmony] = 0.0;
    const double held = voices[0].ratioTarget;
    updateHarmonyTargets(voices, p, 60, kCMajor, 0.3, 0.5);
    EXPECT_EQ(voices[0].ratioTarget, held);
}

TEST(HarmonyTargets, PanLawAndVoiceLevelGiveTheGainTargets) {
    struct Case { double panPercent, levelDb; double left, right; };
    const double d = 0.5 * std::pow(10.0, -6.0 / 20.0);  // "Harmony" 50 % at -6 dB
    const Case cases[] = {
        {100.0, -6.0, 0.0, std::sqrt(2.0) * d * 0.5},
        {-100.0, -6.0, std::sqrt(2.0) * d * 0.5, 0.0},
        {0.0, -6.0, d * 0.5, d * 0.5},
        {50.0, -6.0, std::sqrt(0.5) * d * 0.5, std::sqrt(1.5) * d * 0.5},
        {0.0, -48.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        ParamSnapshot p = oneVoice();
        p[kHarmony] = 50.0;
        p[panId(1)] = c.panPercent;
        p[voiceLevelId(1)] = c.levelDb;
        HarmonyVoices voices;
        resetHarmonyVoices(voices);
        setHarmonyParameterTargets(voices, p, kRate);
        EXPECT_NEAR(voices[0].leftGainTarget, c.left, 1e-15) << "pan " << c.panPercent << " level " << c.levelDb;
        EXPECT_NEAR(voices[0].rightGainTarget, c.right, 1e-15) << "pan " << c.panPercent << " level " << c.levelDb;
    }
    ParamSnapshot p = oneVoice();
    p[voiceLevelId(1)] = -47.9;
    HarmonyVoices voices;
    setHarmonyParameterTargets(voices, p, kRate);
    EXPECT_GT(voices[0].leftGainTarget, 0.0);
}

TEST(HarmonyRender, VoiceSingsAFifthAboveA220HzInput) {
    ParamSnapshot p = oneVoice();
    p[intervalId(1)] = 7.0;
    HarmonyVoices voices;
    resetHarmonyVoices(voices);
    setHarmonyParameterTargets(voices, p, kRate);
    updateHarmonyTargets(voices, p, 57, kCMajor, 0.0, 1.0);
    HistoryRig rig;
    const std::vector<double> input = test::sine(220.0, 0.5, kRate, 48000);
    std::vector<double> left, right;
    for (double x : input) {
        const auto [l, r] = rig.step(voices, x, x, 220.0);
        left.push_back(l);
        right.push_back(r);
    }
    const double expectedHz = 220.0 * std::exp2(7.0 / 12.0);
    EXPECT_NEAR(test::peakFrequency(left, 8000, 32768, 280.0, 380.0, kRate), expectedHz, 0.5);
    EXPECT_NEAR(test::peakFrequency(right, 8000, 32768, 280.0, 380.0, kRate), expectedHz, 0.5);
    // Centred at 0 dB and "Harmony" 100 %: each side carries half the voice.
    EXPECT_NEAR(test::rms(left, 8000, 32768), 0.25 / std::sqrt(2.0), 0.02);
}

TEST(HarmonyRender, DelayedUnisonVoiceReadsItsFullDelayFromTheOnset) {
    ParamSnapshot p = oneVoice();
    p[voiceDelayId(1)] = 10.0;
    p[panId(1)] = 100.0;
    HarmonyVoices voices;
    resetHarmonyVoices(voices);
    setHarmonyParameterTargets(voices, p, kRate);
    updateHarmonyTargets(voices, p, 60, kCMajor, 0.0, 1.0);
    HistoryRig rig;
    const std::vector<double> input = test::noise(1234u, 0.5, 12000);
    std::vector<double> left, right;
    // The wet gain is 0 (unvoiced) for the first 4000 samples, then the voice comes in.
    constexpr size_t kOnset = 4000;
    for (size_t n = 0; n < input.size(); ++n) {
        const auto [l, r] = rig.step(voices, input[n], input[n], 200.0, n < kOnset ? 0.0 : 1.0);
        left.push_back(l);
        right.push_back(r);
    }
    // Unison at ratio 1 is a pure delay of latency + 10 ms, already at the onset: the silent voice
    // kept its smoothed delay on the target instead of sweeping towards it afterwards.
    const size_t lag = kLatency + 480;
    const double gain = std::sqrt(2.0) * 0.5;
    for (size_t n = 0; n < kOnset; ++n) ASSERT_EQ(right[n], 0.0) << n;
    for (size_t n = kOnset; n < input.size(); ++n) ASSERT_NEAR(right[n], input[n - lag] * gain, 1e-9) << n;
    for (double l : left) ASSERT_EQ(l, 0.0);
}

TEST(HarmonyRender, HarmonyAtZeroFadesTheVoicesAndThenSkipsThePass) {
    ParamSnapshot p = oneVoice();
    p[intervalId(1)] = 4.0;
    HarmonyVoices voices;
    resetHarmonyVoices(voices);
    setHarmonyParameterTargets(voices, p, kRate);
    updateHarmonyTargets(voices, p, 60, kCMajor, 0.0, 1.0);
    HistoryRig rig;
    const std::vector<double> input = test::sine(200.0, 0.5, kRate, 24000);
    std::vector<double> left;
    for (int n = 0; n < 9600; ++n) left.push_back(rig.step(voices, input[static_cast<size_t>(n)], 0.0, 200.0).first);
    const double before = test::rms(left, 4800, 4800);
    ASSERT_GT(before, 0.1);

    p[kHarmony] = 0.0;
    setHarmonyParameterTargets(voices, p, kRate);
    EXPECT_TRUE(harmonyPassNeeded(voices, p));
    int stopped = -1;
    std::vector<double> fade;
    for (int n = 9600; n < 24000 && stopped < 0; ++n) {
        fade.push_back(rig.step(voices, input[static_cast<size_t>(n)], 0.0, 200.0).first);
        if (!harmonyPassNeeded(voices, p)) stopped = n - 9600;
    }
    // 3 ms smoothing: 10 ms later the voice is 29 dB down; the pass stops when the gains (0.5 on
    // each side) sum below 1e-5, after ln(1 / 1e-5) time constants, about 35 ms.
    EXPECT_LT(test::rms(fade, 480, 240), before * 0.04);
    ASSERT_GT(stopped, 0);
    EXPECT_NEAR(stopped / kRate, 0.003 * std::log(1e5), 0.002);
}

TEST(HarmonyInEngine, VoiceAFifthAboveTheCorrectedLeadSoundsInTheOutput) {
    // A 220 Hz sawtooth has partials at multiples of 220 Hz only; the fifth above (329.6 Hz) can
    // only come from the harmony voice.
    const std::vector<double> input = test::sawtooth(test::steady(220.0, 1.5, kRate), kRate);
    const auto magnitudeOfFifth = [&](double harmonyPercent) {
        ParamSnapshot p = oneVoice();
        p[kHarmony] = harmonyPercent;
        p[intervalId(1)] = 7.0;
        Engine engine;
        engine.prepare(kRate, Quality::kStudio, false);
        engine.applyParameters(p);
        std::vector<double> out;
        for (double x : input) {
            double l = x, r = x;
            engine.processSample(l, r, p);
            out.push_back(l);
        }
        return test::magnitudeAt(out, 24000, 72000, 220.0 * std::exp2(7.0 / 12.0), kRate) /
               test::magnitudeAt(out, 24000, 72000, 220.0, kRate);
    };
    EXPECT_GT(magnitudeOfFifth(100.0), 0.3);
    EXPECT_LT(magnitudeOfFifth(0.0), 0.01);
}

} // namespace
} // namespace kv
