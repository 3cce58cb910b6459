/*
 * Tests the whole Engine from the outside by feeding it synthetic voices and measuring the pitch,
 * level and timing of what comes back. The EngineTest fixture holds one parameter snapshot and one
 * engine: a test edits the snapshot, calls prepare, then runs blocks whose state continues from
 * one to the next. Output lags input by the latency, so comparisons shift the input by that many
 * samples. EngineInspector exposes internal values for checks that the audio can't settle, and can
 * force shifter states the analysis would seldom choose.
 */
#include "engine/engine.h"

#include "component/param_catalogue.h"
#include "engine/history_interpolation.h"
#include "engine/pitch_detector.h"
#include "voice_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kv {

// This sits in kv and not in the anonymous namespace below, since a type in there is local to this
// source file and Engine's header could not name it to grant access.
struct EngineInspector {
    static double voicing(const Engine& e) { return e.voicing_; }
    static double ratioTarget(const Engine& e) { return e.ratioTarget_; }
    static double trackedHz(const Engine& e) { return e.trackedHz_; }
    static double firstReadOffset(const Engine& e) { return e.grainRead_.first; }
    static double secondReadOffset(const Engine& e) { return e.grainRead_.second; }
    static int unvoicedHops(const Engine& e) { return e.unvoicedHops_; }
    static double transient(const Engine& e) { return e.transient_; }
    static bool formantLockActive(const Engine& e) { return e.formantLock_.active(); }
    static int analysisRingIndex(const Engine& e) { return e.frontEnd_.writeIndex; }
    static double readHistory(const Engine& e, int channel, double offset) { return e.readHistory(channel, offset); }
    static HistoryBuffer& history(Engine& e, int channel) { return e.history_[channel]; }
    // The dry voice is read one latency behind the write position. The mask wraps a negative
    // difference to the end of the ring, which works because the history size is a power of two.
    static int dryReadIndex(const Engine& e) { return (e.writeIndex_ - e.latencySamples_) & e.indexMask_; }
    static const SincTable& sincTable(const Engine& e) { return e.sincTable_; }
    // Overrides what the hop analysis decided, to reach shifter states a real voice rarely does.
    static void force(Engine& e, double trackedHz, double ratioTarget, double formantRatioTarget) {
        e.trackedHz_ = trackedHz;
        e.ratioTarget_ = ratioTarget;
        e.formantRatioTarget_ = formantRatioTarget;
    }
};

namespace {

using test::cents;
using test::measuredPeriod;

constexpr double kA3 = 220.0;

double flat30(double hz) { return hz * std::exp2(-0.3 / 12.0); }

class EngineTest : public ::testing::Test {
protected:
    ParamSnapshot params = defaultPlainValues();
    Engine engine;

    // Settings changed in params before this call are in force from the first sample. Tests also
    // call it again to start over, so prepare has to clear whatever an earlier run left behind.
    void prepare(double rate, Quality quality = Quality::kStudio, bool offline = false) {
        engine.prepare(rate, quality, offline);
        engine.applyParameters(params);
    }

    // Removes the settings that delay or soften the correction, so the output should sit on the
    // target note. It changes the snapshot alone and has to precede prepare or applyParameters.
    void hardTune() {
        params[kRetune] = 0.0;
        params[kHumanize] = 0.0;
        params[kVibrato] = 0.0;
        params[kVibratoLock] = 0.0;
    }

    void cMajor() {
        params[kKey] = 0;
        params[kScale] = 1;
    }

    // Runs a mono input through both channels; returns the left output. onHop runs after every
    // sample that closed a hop.
    template <class OnHop>
    std::vector<double> run(const std::vector<double>& input, OnHop&& onHop) {
        std::vector<double> out(input.size());
        const int hop = engine.hopSize();
        // n starts at zero for each block although the engine carries on, so sample positions in
        // callbacks are relative to the block passed in.
        for (size_t n = 0; n < input.size(); ++n) {
            double l = input[n], r = input[n];
            engine.processSample(l, r, params);
            out[n] = l;
            if ((n + 1) % static_cast<size_t>(hop) == 0) onHop(n);
        }
        return out;
    }
    std::vector<double> run(const std::vector<double>& input) {
        return run(input, [](size_t) {});
    }
};

TEST_F(EngineTest, SizesLatencyAndKernelFollowRateQualityAndMode) {
    struct Case {
        double rate;
        Quality quality;
        bool offline;
        int latency, hop, history, headroom;
        HistoryKernel kernel;
    };
    // Latency is 20 ms, or 10 ms for Live, and a hop is 3 ms, or 1.5 ms for Ultra. Headroom is the
    // latency less 4 samples, or less 8 offline: 882 - 8 = 874. The last row keeps the offline
    // margin, 20 - 8 = 12, even though it falls back to the cubic kernel.
    const Case cases[] = {
        {44100, Quality::kStudio, false, 882, 132, 32768, 878, HistoryKernel::kCubic},
        {44100, Quality::kLive, false, 441, 132, 32768, 437, HistoryKernel::kCubic},
        {48000, Quality::kLive, false, 480, 144, 32768, 476, HistoryKernel::kCubic},
        {48000, Quality::kUltra, false, 960, 72, 32768, 956, HistoryKernel::kLagrange8},
        {44100, Quality::kStudio, true, 882, 132, 32768, 874, HistoryKernel::kSinc},
        {48000, Quality::kUltra, true, 960, 72, 32768, 952, HistoryKernel::kSinc},
        {96000, Quality::kStudio, false, 1920, 288, 65536, 1916, HistoryKernel::kCubic},
        // 20 ms at 1 kHz is too short for the sinc kernel's reach.
        {1000, Quality::kStudio, true, 20, 3, 512, 12, HistoryKernel::kCubic},
    };
    for (const Case& c : cases) {
        prepare(c.rate, c.quality, c.offline);
        EXPECT_EQ(engine.latencySamples(), c.latency) << c.rate;
        EXPECT_EQ(engine.hopSize(), c.hop) << c.rate;
        EXPECT_EQ(engine.historySize(), c.history) << c.rate;
        EXPECT_EQ(engine.headroomSamples(), c.headroom) << c.rate;
        EXPECT_EQ(engine.historyKernel(), c.kernel) << c.rate;

        // The reads go through that kernel: compare with each reader on a noisy history.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        // Noise makes neighbouring samples unrelated, so a wrong kernel or an index off by one
        // can't produce the expected value by chance.
        for (int ch = 0; ch < 2; ++ch)
            for (double& v : EngineInspector::history(engine, ch)) v = noise(rng);
        const double* ring = EngineInspector::history(engine, 1).data();
        const int mask = engine.historySize() - 1;
        // Offsets count from the dry read point, negative ones into the past. -130.25 splits into
        // base -131 and fraction 0.75, which keeps the fraction in 0 to 1 for the readers.
        for (double offset : {-130.25, -0.6, 0.0, 3.375}) {
            const int base = (EngineInspector::dryReadIndex(engine) + static_cast<int>(std::floor(offset))) & mask;
            const double fraction = offset - std::floor(offset);
            const double expected =
                c.kernel == HistoryKernel::kSinc
                    ? readSinc(EngineInspector::sincTable(engine), ring, mask, base, fraction)
                : c.kernel == HistoryKernel::kLagrange8 ? readLagrange8(ring, mask, base, fraction)
                                                        : readCubic(ring, mask, base, fraction);
            // Exact equality is fair because both sides should evaluate the same reader with the
            // same arguments.
            EXPECT_EQ(EngineInspector::readHistory(engine, 1, offset), expected) << c.rate << " at " << offset;
        }
    }
}

TEST_F(EngineTest, FlatVoiceComesOutOnTheNote) {
    struct Case {
        const char* name;
        double rate;
        Quality quality;
        bool pulses;  // formant-filtered pulse train instead of a sawtooth
    };
    const Case cases[] = {
        {"sawtooth 44.1 kHz Studio", 44100, Quality::kStudio, false},
        {"pulses 48 kHz Live", 48000, Quality::kLive, true},
        {"sawtooth 48 kHz Ultra", 48000, Quality::kUltra, false},
        {"pulses 96 kHz Studio", 96000, Quality::kStudio, true},
    };
    hardTune();
    cMajor();
    for (const Case& c : cases) {
        prepare(c.rate, c.quality);
        // 30 cents below 220 Hz is about 216.2 Hz, still closest to A3 in C major. The allowed 3
        // cents are about 0.4 Hz.
        const double inputHz = flat30(kA3);
        const std::vector<double> input = c.pulses ? test::formantPulses(inputHz, 1.0, c.rate, 700.0, 1200.0)
                                                   : test::sawtooth(test::steady(inputHz, 1.0, c.rate), c.rate);
        const std::vector<double> out = run(input);
        // The first 0.4 s are left out so that detection and correction have settled before the
        // period is measured.
        const size_t begin = static_cast<size_t>(0.4 * c.rate);
        const double period = measuredPeriod(out, begin, out.size(), c.rate / kA3);
        EXPECT_NEAR(cents(c.rate / period / kA3), 0.0, 3.0) << c.name;
        // The input really was 30 cents flat by the same measurement.
        EXPECT_NEAR(cents(c.rate / measuredPeriod(input, begin, input.size(), c.rate / kA3) / kA3), -30.0, 1.0)
            << c.name;

        AnalysisFrontEnd outputAnalysis;
        outputAnalysis.reset(c.rate);
        for (double x : out) outputAnalysis.push(x);
        // The engine's own detector gives a second opinion on the output, independent of the
        // period measurement above.
        const PitchEstimate estimate = PitchDetector::detect(outputAnalysis, 0, 30.0, 0.0, false, 0.014, 0.75);
        EXPECT_NEAR(cents(estimate.frequencyHz / kA3), 0.0, 3.0) << c.name;
    }
}

TEST_F(EngineTest, HardTuneStepsStraightToEachNote) {
    hardTune();
    cMajor();
    params[kTransition] = 0.0;
    prepare(48000);
    // A3 30 cents flat, then C4 20 cents sharp.
    std::vector<double> contour = test::steady(flat30(kA3), 0.5, 48000);
    // C4 raised by 20 cents is about 264.7 Hz, so this half needs a correction downwards while the
    // first needs one upwards.
    const std::vector<double> second = test::steady(261.6256 * std::exp2(0.2 / 12.0), 0.5, 48000);
    contour.insert(contour.end(), second.begin(), second.end());
    int hopsOnA = 0, hopsOnC = 0;
    run(test::sawtooth(contour, 48000), [&](size_t) {
        const EngineReadout& r = engine.readout();
        // A negative target means that no note is currently reported, as at the onset, and there
        // is nothing to compare.
        if (r.targetNote < 0) return;
        EXPECT_NEAR(r.outputNote, r.targetNote, 1e-9) << "input " << r.inputNote;
        // These count MIDI notes, 57 for A3 and 60 for C4. They make sure the callback did not
        // skip its way through the test.
        hopsOnA += r.targetNote == 57;
        hopsOnC += r.targetNote == 60;
    });
    // Each half second holds about 166 hops of 144 samples, so 140 leaves some 26 for the onset
    // and for detection to follow the jump.
    EXPECT_GT(hopsOnA, 140);
    EXPECT_GT(hopsOnC, 140);
}

TEST_F(EngineTest, MidiSourceFollowsTheHeldNoteAndFallsBackToTheScale) {
    hardTune();
    cMajor();
    params[kSource] = 1;
    prepare(44100);
    const std::vector<double> input = test::sawtooth(test::steady(flat30(kA3), 1.5, 44100), 44100);
    // The split at 33075 samples is 0.75 s. Both parts belong to one continuous voice, so the
    // second run starts with the engine already tracking.
    std::vector<double> firstHalf(input.begin(), input.begin() + 33075), rest(input.begin() + 33075, input.end());

    engine.setActiveMidiNote(64);
    std::vector<double> out = run(firstHalf, [&](size_t n) {
        // The first 8000 samples, about 180 ms, are allowed for the voice to be recognized before
        // the held note must be the target.
        if (n > 8000) {
            EXPECT_EQ(engine.readout().targetNote, 64);
        }
    });
    // E4 is 7 semitones above A3: the output period is the note's.
    const double e4 = 440.0 * std::exp2(-5.0 / 12.0);
    EXPECT_NEAR(cents(44100 / measuredPeriod(out, 15000, out.size(), 44100 / e4) / e4), 0.0, 5.0);

    // -1 means no key is held. The source setting stays on MIDI, so the return to A3 has to come
    // from the fallback to the scale.
    engine.setActiveMidiNote(-1);
    out = run(rest, [&](size_t n) {
        if (n > 2000) {
            EXPECT_EQ(engine.readout().targetNote, 57);
        }
    });
    EXPECT_NEAR(cents(44100 / measuredPeriod(out, 8000, out.size(), 44100 / kA3) / kA3), 0.0, 3.0);
}

TEST_F(EngineTest, PatternSourceFollowsTheStepsAtTheTempo) {
    hardTune();
    cMajor();
    params[kSource] = 2;
    params[kTransition] = 0.0;
    // 1/16 steps at 150 BPM last 100 ms; step 3 is empty and falls back to the scale (A3).
    const int notes[] = {60, 62, 64, -1, 65, 67, 69, 71};
    // Step ids count from 1, hence s + 1. The eight notes are written twice to fill the 16 steps,
    // which is why the expected note below uses step % 8.
    for (int s = 0; s < 16; ++s) params[static_cast<size_t>(stepNoteId(s + 1))] = notes[s % 8];
    prepare(48000);
    engine.setTempo(150.0);
    engine.setBeatPosition(0.0);
    int checked = 0;
    run(test::sawtooth(test::steady(flat30(kA3), 1.6, 48000), 48000), [&](size_t n) {
        // Four steps make one beat, so beat 0.75 is step 3. At 150 BPM a step lasts 4800 samples,
        // and the 1.6 s of input cover the pattern once.
        const int step = static_cast<int>(std::floor(engine.beatPosition() * 4.0)) % 16;
        ASSERT_EQ(engine.patternStep(), step);
        // The note choice sees the step of its own hop; skip the first voiced hops.
        if (n < 4800) return;
        const int expected = notes[step % 8] < 0 ? 57 : notes[step % 8];
        EXPECT_EQ(engine.readout().targetNote, expected) << "step " << step;
        EXPECT_NEAR(engine.readout().outputNote, expected, 1e-9);
        ++checked;
    });
    // Of roughly 533 hops about 33 are skipped at the start, so more than 400 checks show that the
    // comparison ran over most of the pattern.
    EXPECT_GT(checked, 400);
}

TEST_F(EngineTest, UnityRatioPassesTheDryVoiceThroughTheWetPath) {
    params[kAmount] = 0.0;  // no correction: ratio 1, formant ratio 1
    prepare(44100);
    const std::vector<double> input = test::sawtooth(test::steady(flat30(kA3), 0.8, 44100), 44100);
    double largestVoicing = 0.0;
    const std::vector<double> out =
        run(input, [&](size_t) { largestVoicing = std::max(largestVoicing, EngineInspector::voicing(engine)); });
    // The wet share has to get close to 1, or the comparison below would merely prove that the dry
    // path works.
    EXPECT_GT(largestVoicing, 0.9);
    // Comparison starts at 882, one latency at 44.1 kHz, where the first input sample comes out.
    for (size_t n = 882; n < input.size(); ++n) ASSERT_NEAR(out[n], input[n - 882], 1e-12) << n;
}

TEST_F(EngineTest, FormantShiftKeepsThePitchAndMovesTheEnvelope) {
    params[kAmount] = 0.0;
    // Air would mix in the dry high band, whose formants are not shifted, and pull the measured
    // envelope back towards the original.
    params[kAir] = 0.0;
    const double rate = 48000, f0 = 150.0;
    const std::vector<double> input = test::formantPulses(f0, 1.0, rate, 800.0, 1500.0);
    // Centroid of the harmonics up to 4 kHz.
    auto centroid = [&](const std::vector<double>& x, size_t begin) {
        double weighted = 0.0, total = 0.0;
        // At 150 Hz this takes harmonics 1 to 26, up to 3900 Hz. Weighting by squared magnitude
        // lets the strong harmonics near the formants decide the result.
        for (int k = 1; k * f0 < 4000.0; ++k) {
            const double m = test::magnitudeAt(x, begin, x.size(), k * f0, rate);
            weighted += k * f0 * m * m;
            total += m * m;
        }
        return weighted / total;
    };

    prepare(rate);
    const std::vector<double> plain = run(input);
    params[kFormant] = 4.0;
    prepare(rate);
    const std::vector<double> shifted = run(input);

    const size_t begin = 19200;
    EXPECT_NEAR(cents(measuredPeriod(shifted, begin, shifted.size(), rate / f0) / (rate / f0)), 0.0, 2.0);
    // Four semitones up is a factor of 1.26 on every formant.
    const double ratio = centroid(shifted, begin) / centroid(plain, begin);
    // The limits lie well around 1.26 because the centroid is sampled at fixed harmonics and cut
    // off at 4 kHz, so it follows the formants without scaling exactly with them.
    EXPECT_GT(ratio, 1.15);
    EXPECT_LT(ratio, 1.38);
}

TEST_F(EngineTest, GrainReadsNeverPassTheHeadroom) {
    // The seed differs on each run to explore more states. It is printed so that a failing
    // sequence can be replayed by putting that number here.
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double rates[] = {8000, 44100, 48000, 96000};
    long checkedReads = 0;
    for (int trial = 0; trial < 12; ++trial) {
        params = defaultPlainValues();
        params[kRetune] = unit(rng) < 0.5 ? 0.0 : 40.0;
        const double rate = rates[trial % 4];
        // Four rates and three qualities share no common factor, so the 12 trials meet each
        // combination exactly once.
        const auto quality = static_cast<Quality>(trial % 3);
        prepare(rate, quality, unit(rng) < 0.3);
        const double headroom = engine.headroomSamples();
        const std::vector<double> input = test::sawtooth(test::steady(80.0 + 600.0 * unit(rng), 0.25, rate), rate);
        for (size_t n = 0; n < input.size(); ++n) {
            // 97 is prime and divides none of the hop sizes used here, so the forced values arrive
            // at shifting positions within a hop and not always at its edge.
            if (n % 97 == 0) {
                // Whatever the analysis could reach: 60 Hz to 1.13 kHz tracked, +-18 st, every
                // "Formant" and "Vocal size" with the "Morph" swing.
                EngineInspector::force(engine, 60.0 + 1070.0 * unit(rng), std::exp2((unit(rng) - 0.5) * 3.0),
                                       std::exp2((unit(rng) - 0.5) * (8.0 + 0.8 * 12.0 + 8.0) / 12.0));
            }
            double l = input[n], r = input[n];
            engine.processSample(l, r, params);
            // A positive offset reads newer samples than the dry point. Beyond the headroom the
            // interpolation kernel would reach samples that have not been written yet.
            ASSERT_LE(EngineInspector::firstReadOffset(engine), headroom + 1e-9) << "trial " << trial << " sample " << n;
            ASSERT_LE(EngineInspector::secondReadOffset(engine), headroom + 1e-9) << "trial " << trial << " sample " << n;
            // Reads count as exercised when the wet signal is present. The trials run 147075
            // samples in total, so the final check asks for about two thirds of them.
            checkedReads += EngineInspector::voicing(engine) > 1e-7;
        }
    }
    EXPECT_GT(checkedReads, 100000);
}

TEST_F(EngineTest, AirKeepsTheDryTopOctaveUnderASmallShift) {
    // A voice 30 cents flat with a 10 kHz partial: the shifter moves the partial to 10.18 kHz;
    // full "Air" puts back the dry signal's high band, (1 - lp6200) of the dry partial, times the
    // share 1 - 3 * 0.0175 for the ratio. The one-pole complement passes 0.55 at 10 kHz
    // (c = 0.556: 0.444 * |1 - z^-1| / |1 - 0.444 z^-1| = 0.444 * 1.2175 / 0.983), so 0.52 in all.
    hardTune();
    cMajor();
    const double rate = 48000;
    std::vector<double> input = test::sawtooth(test::steady(flat30(kA3), 1.0, rate), rate);
    for (size_t n = 0; n < input.size(); ++n) input[n] += 0.05 * std::sin(2.0 * std::numbers::pi * 10000.0 * n / rate);
    auto partialAt10kHz = [&](double airPercent) {
        params[kAir] = airPercent;
        prepare(rate);
        const std::vector<double> out = run(input);
        // The input window starts one latency earlier, so both magnitudes describe the same
        // stretch of the partial.
        return test::magnitudeAt(out, 24000, out.size(), 10000.0, rate) /
               test::magnitudeAt(input, 24000 - 960, input.size() - 960, 10000.0, rate);
    };
    EXPECT_LT(partialAt10kHz(0.0), 0.1);
    EXPECT_NEAR(partialAt10kHz(100.0), 0.52, 0.03);
}

TEST_F(EngineTest, ProtectionDucksTheWetSignalOnAnOnset) {
    params[kProtection] = 100.0;
    prepare(48000);
    // A steady voice, then a consonant-like burst ten times as loud.
    std::vector<double> input = test::sawtooth(test::steady(kA3, 0.5, 48000), 48000, 0.05);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    // The burst is 480 samples, or 10 ms, and ends the block. With 960 samples of delay it has not
    // yet reached the guard when this run finishes.
    for (int n = 0; n < 480; ++n) input.push_back(noise(rng));
    double steadyTransient = 0.0, burstTransient = 0.0;
    run(input, [&](size_t n) {
        if (n > 12000 && n < 24000) steadyTransient = std::max(steadyTransient, EngineInspector::transient(engine));
    });
    // The guard watches the delayed signal: the burst reaches it one latency later.
    run(std::vector<double>(960 + 240, 0.01), [&](size_t) {
        burstTransient = std::max(burstTransient, EngineInspector::transient(engine));
    });
    EXPECT_LT(steadyTransient, 0.05);
    EXPECT_GT(burstTransient, 0.8);
}

TEST_F(EngineTest, ExtremeRatesAndSettingsStayFinite) {
    struct Case {
        double rate;
        double transpose, formant, morph;
    };
    // The rates go far below and above normal audio use, each with transpose, formant and morph at
    // opposing or matching extremes, where read offsets and filter coefficients are under the most
    // strain.
    const Case cases[] = {{1000, 12, 4, 4},    {8000, -12, -4, -4}, {11025, 12, -4, 4},
                          {192000, -12, 4, -4}, {2000000, 12, 4, 4}};
    for (const Case& c : cases) {
        for (int q = 0; q < 3; ++q) {
            params = defaultPlainValues();
            params[kTranspose] = c.transpose;
            params[kFormant] = c.formant;
            params[kMorph] = c.morph;
            params[kVibratoDepth] = 100.0;
            params[kOvershoot] = 100.0;
            prepare(c.rate, static_cast<Quality>(q), q == 2);
            // At 1 kHz, 220 Hz is lowered to 200 Hz, which leaves five samples per period and
            // stays well under half the rate.
            const double hz = std::min(kA3, 0.2 * c.rate);
            const std::vector<double> out = run(test::sawtooth(test::steady(hz, 0.15, c.rate), c.rate, 0.3, 3000.0));
            // A finite check alone would accept a runaway feedback loop. The limit of 4 is
            // generous for an input of level 0.3 but catches growth.
            for (double y : out) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 4.0) << c.rate << " quality " << q;
        }
    }
}

TEST_F(EngineTest, FormantLockEngagesOnlyBeyondTheFormantBand) {
    hardTune();
    params[kSource] = 1;
    const std::vector<double> input = test::sawtooth(test::steady(kA3, 0.3, 48000), 48000);
    struct Case {
        int midiNote;
        double lockPercent;
        bool active;
    };
    // A3 to E4 is a ratio of 1.5, beyond 1.15; to A#3 it is 1.06, inside the band.
    const Case cases[] = {{64, 70.0, true}, {64, 0.0, false}, {58, 100.0, false}};
    for (const Case& c : cases) {
        params[kFormantLock] = c.lockPercent;
        prepare(48000);
        engine.setActiveMidiNote(c.midiNote);
        bool active = false;
        // One active hop after the first 200 ms is enough to set the flag, so the inactive cases
        // demand that the lock stays off throughout.
        run(input, [&](size_t n) { active = active || (n > 9600 && EngineInspector::formantLockActive(engine)); });
        EXPECT_EQ(active, c.active) << c.midiNote << " at " << c.lockPercent << " %";
    }
}

TEST_F(EngineTest, SilenceIdlesAndTheFirstSoundWakesTheEngine) {
    prepare(44100);
    run(test::sawtooth(test::steady(kA3, 0.3, 44100), 44100));
    // Voicing fades within a few ms of the end of the voice; a full history later the engine idles.
    const std::vector<double> silence(32768 + 2000, 0.0);
    const std::vector<double> out = run(silence);
    EXPECT_EQ(EngineInspector::voicing(engine), 0.0);
    for (size_t n = 32768 + 100; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0);
    const int ring = EngineInspector::analysisRingIndex(engine);
    const double beat = engine.beatPosition();
    run(std::vector<double>(500, 0.0));
    EXPECT_EQ(EngineInspector::analysisRingIndex(engine), ring);  // analysis stopped
    // Two beats per second is 120 BPM, the tempo in force when a test sets none. The clock has to
    // keep running so that a pattern is still in time when the voice returns.
    EXPECT_NEAR(engine.beatPosition() - beat, 500 * 2.0 / 44100, 1e-12);  // the clock did not

    // A single nonzero sample must end the idle state. The 100 zeros after it give the decimating
    // front end time to store entries and move its index.
    run(std::vector<double>(1, 0.25));
    run(std::vector<double>(100, 0.0));
    EXPECT_NE(EngineInspector::analysisRingIndex(engine), ring);
}

// The mono path does the work both channels share once; it must give the outputs of the
// stereo path fed the same sample twice, bit for bit, also when the doubler, the harmony voices
// and the effects (the stages that part the channels) come and go mid-stream.
TEST_F(EngineTest, MonoPathGivesTheStereoPathsOutputBitForBit) {
    struct Phase {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*set)(ParamSnapshot&);
    };
    const Phase phases[] = {
        {"defaults", [](ParamSnapshot&) {}},
        {"Double", [](ParamSnapshot& p) { p[kDouble] = 80.0; }},
        {"Double off again", [](ParamSnapshot& p) { p[kDouble] = 0.0; }},
        {"harmony and Synth", [](ParamSnapshot& p) {
             p[kHarmony] = 100.0;
             p[kSynth] = 40.0;
         }},
        {"effects", [](ParamSnapshot& p) {
             p[kHarmony] = 0.0;
             p[kStereo] = 150.0;
             p[kCeiling] = -3.0;
             p[kRepeat] = 30.0;
             p[kGate] = 2.0;
         }},
        {"a large shift with the formant lock", [](ParamSnapshot& p) {
             p[kTranspose] = 7.0;
             p[kStereo] = 100.0;
             p[kCeiling] = 0.0;
         }},
    };
    for (Quality quality : {Quality::kStudio, Quality::kUltra}) {
        Engine stereo, mono;
        stereo.prepare(48000.0, quality, false);
        mono.prepare(48000.0, quality, false);
        ParamSnapshot p = defaultPlainValues();
        const std::vector<double> voice = test::sawtooth(test::steady(kA3, 0.25, 48000.0), 48000.0);
        // The snapshot and both engines persist across phases, so each phase adds to the settings
        // before it. Repeat and Gate, for example, are still on in the last phase. Preparing again
        // here would hide errors in state carried over a change.
        for (const Phase& phase : phases) {
            phase.set(p);
            stereo.applyParameters(p);
            mono.applyParameters(p);
            for (size_t n = 0; n < voice.size(); ++n) {
                double l = voice[n], r = voice[n];
                stereo.processSample(l, r, p);
                // The right sample goes in as 0 and must come back filled, which shows that the
                // mono path takes its input from the left argument.
                double ml = voice[n], mr = 0.0;
                mono.processMonoSample(ml, mr, p);
                ASSERT_EQ(ml, l) << phase.what << ", frame " << n;
                ASSERT_EQ(mr, r) << phase.what << ", frame " << n;
            }
        }
    }
}

TEST_F(EngineTest, NonFiniteAndHugeSamplesAreProcessedAsZero) {
    prepare(44100);
    std::vector<double> clean = test::sawtooth(test::steady(kA3, 0.5, 44100), 44100);
    std::vector<double> hostile = clean;
    // The reference has zeros exactly where the other input has bad values, so equal output means
    // each one was replaced by zero and nothing else changed.
    for (size_t n : {3000u, 9001u, 15000u}) clean[n] = 0.0;
    hostile[3000] = std::numeric_limits<double>::quiet_NaN();
    // This value is finite, so a test for NaN and infinity alone would let it through.
    hostile[9001] = 2e6;
    hostile[15000] = -std::numeric_limits<double>::infinity();
    const std::vector<double> expected = run(clean);
    prepare(44100);
    const std::vector<double> out = run(hostile);
    // The whole run is compared because a NaN that got into a recursive filter would persist long
    // after its sample.
    for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], expected[n]) << n;
}

TEST_F(EngineTest, BypassGivesTheInputDelayedByTheLatency) {
    hardTune();
    prepare(48000);
    const std::vector<double> input = test::sawtooth(test::steady(flat30(kA3), 1.0, 48000), 48000);
    std::vector<double> first(input.begin(), input.begin() + 24000), second(input.begin() + 24000, input.end());
    const std::vector<double> corrected = run(first);
    // Corrected by 30 cents, the voice differs from the delayed input.
    double difference = 0.0;
    for (size_t n = 12000; n < first.size(); ++n) difference = std::max(difference, std::fabs(corrected[n] - input[n - 960]));
    // Without this check the test could pass on an engine that never corrected anything, since its
    // output would equal the delayed input before bypass as well.
    EXPECT_GT(difference, 0.01);

    params[kBypass] = 1.0;
    engine.applyParameters(params);
    const std::vector<double> out = run(second, [&](size_t) {
        if (engine.readout().targetNote >= 0) {
            // Under bypass the voice is still analysed, but the reported output note has to be the
            // sung one because no correction is heard.
            EXPECT_EQ(engine.readout().outputNote, engine.readout().inputNote);
        }
    });
    // The wet share falls below 1e-7 within 50 ms (3 ms smoothing), then the dry path is exact.
    for (size_t n = 2400; n < out.size(); ++n) ASSERT_NEAR(out[n], input[24000 + n - 960], 1e-12) << n;
}

TEST_F(EngineTest, ReadoutReportsVoicedHopsAndClearsFromTheSecondUnvoicedHop) {
    hardTune();
    cMajor();
    prepare(48000);
    // A3 with a 5.5 Hz vibrato of +-40 cents, then silence that is not yet idle.
    std::vector<double> contour(48000);
    for (size_t n = 0; n < contour.size(); ++n)
        contour[n] = kA3 * std::exp2(0.4 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * n / 48000.0));
    std::vector<double> input = test::sawtooth(contour, 48000);
    // The 9600 zeros are 200 ms, shorter than the history of 32768 samples, so hops are still
    // analysed and the unvoiced counter advances.
    input.resize(input.size() + 9600, 0.0);
    bool sawFirstUnvoiced = false, sawSecondUnvoiced = false;
    double vibratoRateHz = 0.0;
    run(input, [&](size_t n) {
        const EngineReadout& r = engine.readout();
        const int unvoiced = EngineInspector::unvoicedHops(engine);
        if (n > 9600 && n < 48000) {
            ASSERT_EQ(unvoiced, 0) << n;
            // MIDI note 69 is 440 Hz, so 220 Hz gives 57.
            EXPECT_NEAR(r.inputNote, 69.0 + 12.0 * std::log2(r.detectedHz / 440.0), 1e-9);
            // The output note is the input note moved by the ratio in semitones: a ratio of 1.0175
            // adds about 0.3.
            EXPECT_NEAR(r.outputNote, r.inputNote + 12.0 * std::log2(EngineInspector::ratioTarget(engine)), 1e-9);
            // The vibrato stays within 40 cents of A3, less than half a semitone, so the target
            // must not flip to a neighbour.
            EXPECT_EQ(r.targetNote, 57);
            EXPECT_GT(r.confidence, 0.9);
            vibratoRateHz = r.vibratoRateHz;
        }
        // One unvoiced hop may be a brief dropout, so the display values are kept. The sample
        // limit excludes the onset, where no earlier note exists to keep.
        if (unvoiced == 1 && n > 48000) {
            sawFirstUnvoiced = true;
            EXPECT_EQ(r.targetNote, 57);
            EXPECT_GT(r.detectedHz, 0.0);
        }
        if (unvoiced >= 2) {
            sawSecondUnvoiced = true;
            EXPECT_EQ(r.targetNote, -1);
            EXPECT_EQ(r.detectedHz, 0.0);
            EXPECT_EQ(r.inputNote, 0.0);
            EXPECT_EQ(r.outputNote, 0.0);
            EXPECT_EQ(r.confidence, 0.0);
        }
    });
    // The checks inside the callback are conditional, so these flags prove that both states really
    // occurred.
    EXPECT_TRUE(sawFirstUnvoiced);
    EXPECT_TRUE(sawSecondUnvoiced);
    EXPECT_NEAR(vibratoRateHz, 5.5, 0.6);
}

TEST_F(EngineTest, LastHopFollowsEveryHopAndIsUnvoicedAtOnce) {
    prepare(48000, Quality::kUltra, true);
    std::vector<double> input = test::sawtooth(test::steady(kA3, 0.5, 48000), 48000);
    input.resize(input.size() + 4800, 0.0);
    long long hops = 0;
    bool sawFirstUnvoiced = false;
    run(input, [&](size_t n) {
        const HopPitch& hop = engine.lastHop();
        // The counter goes up by one for voiced and silent hops alike and starts at 1 after
        // prepare, so a reader can tell a new hop from one it has already seen.
        EXPECT_EQ(hop.hops, ++hops);
        // "Ultra" looks 2.9 ms less far back than its 20 ms latency.
        EXPECT_NEAR(hop.lookbackMs, 17.1, 1e-9);
        if (n > 4800 && n < 24000) {
            EXPECT_NEAR(cents(hop.frequencyHz / kA3), 0.0, 0.5) << n;
        }
        if (n > 24000 && EngineInspector::unvoicedHops(engine) == 1) {
            sawFirstUnvoiced = true;
            // Here a single unvoiced hop already reports 0 Hz, while the readout holds its last
            // values for that hop. Consumers of the raw pitch see the dropout without delay.
            EXPECT_EQ(hop.frequencyHz, 0.0);
            EXPECT_GT(engine.readout().detectedHz, 0.0) << "the readout keeps a single dropout";
        }
    });
    EXPECT_TRUE(sawFirstUnvoiced);
}

} // namespace
} // namespace kv
