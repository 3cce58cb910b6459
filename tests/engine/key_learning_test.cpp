#include "engine/key_learning.h"

#include "engine/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace kv {
namespace {

constexpr double kConfidence = 0.9;

double hzOf(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

VocalFrame voiced(double note, double confidence = kConfidence) { return {hzOf(note), confidence, note}; }

// Each note held for `framesPerNote` frames, a short unvoiced break between notes.
struct Singer {
    KeyAnalysis analysis;
    VocalStatistics statistics;

    void sing(std::initializer_list<double> notes, int framesPerNote, double centsOff = 0.0) {
        for (double note : notes) {
            for (int f = 0; f < framesPerNote; ++f) frame(voiced(note + centsOff / 100.0));
            frame({});
        }
    }
    void frame(const VocalFrame& f) {
        addVocalFrameToHistogram(analysis, f);
        addVocalFrameToStatistics(statistics, f);
    }
};

// C4 D4 E4 F4 G4 A4 B4 C5 and back down: C is held three times, every other class twice.
const std::initializer_list<double> kCMajorUpAndDown{60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60};
// A3 .. A4 and back: A three times.
const std::initializer_list<double> kAMinorUpAndDown{57, 59, 60, 62, 64, 65, 67, 69, 67, 65, 64, 62, 60, 59, 57};

TEST(VocalKey, ScalesSungUpAndDownGiveTheirKey) {
    struct Case {
        const char* name;
        std::initializer_list<double> notes;
        int tonic;
        int mode;
    };
    const Case cases[] = {
        {"C major", kCMajorUpAndDown, 0, kModeMajor},
        {"A minor", kAMinorUpAndDown, 9, kModeMinor},
        // Equal weight on every class of C major: A minor scores the same, and major is tried first.
        {"C major once up", {60, 62, 64, 65, 67, 69, 71}, 0, kModeMajor},
    };
    for (const Case& c : cases) {
        Singer singer;
        singer.sing(c.notes, 12);
        const KeyEstimate estimate = estimateVocalKey(singer.analysis);
        EXPECT_TRUE(estimate.found) << c.name;
        EXPECT_EQ(singer.analysis.state, kAnalysisKeyFound) << c.name;
        EXPECT_EQ(singer.analysis.tonic, c.tonic) << c.name;
        EXPECT_EQ(singer.analysis.mode, c.mode) << c.name;
        EXPECT_DOUBLE_EQ(estimate.inScaleShare, 1.0) << c.name;
    }
}

TEST(VocalKey, TooLittleMaterialFails) {
    struct Case {
        const char* name;
        std::initializer_list<double> notes;
        int framesPerNote;
        KeyFailure failure;
    };
    const Case cases[] = {
        {"only A, C and E", {57, 60, 64, 60, 57, 64, 69, 72, 76}, 30, KeyFailure::fewPitchClasses},
        {"a single A4", {69}, 300, KeyFailure::fewPitchClasses},
        // Four classes of 1.6 or more, but 4 x 7 = 28 weighted frames (the first of each run
        // does not count).
        {"four short notes", {60, 62, 64, 65}, 8, KeyFailure::fewFrames},
        // All twelve classes alike: no scale holds 81 % of the weight.
        {"chromatic", {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}, 12, KeyFailure::lowInScaleShare},
    };
    for (const Case& c : cases) {
        Singer singer;
        singer.sing(c.notes, c.framesPerNote);
        const KeyEstimate estimate = estimateVocalKey(singer.analysis);
        EXPECT_FALSE(estimate.found) << c.name;
        EXPECT_EQ(estimate.failure, c.failure) << c.name;
        EXPECT_EQ(singer.analysis.state, kAnalysisFailed) << c.name;
    }
}

TEST(VocalKey, ANoteCountsFromItsSecondStableFrame) {
    KeyAnalysis analysis;
    for (int f = 0; f < 5; ++f) addVocalFrameToHistogram(analysis, voiced(69.1));
    EXPECT_EQ(analysis.weightedFrames, 4);
    // Four frames of (1 - 0.8 x 0.1) x 0.9.
    EXPECT_NEAR(analysis.histogram[9], 4 * 0.92 * kConfidence, 1e-12);

    // An unsure frame or a new note restarts the run.
    addVocalFrameToHistogram(analysis, voiced(69.0, 0.7));
    addVocalFrameToHistogram(analysis, voiced(69.0));
    EXPECT_EQ(analysis.weightedFrames, 4);
    addVocalFrameToHistogram(analysis, voiced(69.0));
    EXPECT_EQ(analysis.weightedFrames, 5);
    addVocalFrameToHistogram(analysis, voiced(71.0));
    EXPECT_EQ(analysis.prevNote, 71);
    EXPECT_EQ(analysis.run, 1);
}

TEST(VocalStatistics, WideVibratoLeavesTheHistogramButNotTheStatistics) {
    Singer singer;
    // +-0.5 semitone around A4: about a quarter of the frames, near the turning points, lie more
    // than 0.46 from A4 (and from every other semitone).
    for (int f = 0; f < 200; ++f) singer.frame(voiced(69.0 + 0.5 * std::sin(f * 0.35)));
    EXPECT_EQ(singer.statistics.frames, 200);
    EXPECT_LT(singer.analysis.weightedFrames, 170);
    EXPECT_GT(singer.analysis.weightedFrames, 80);
    EXPECT_EQ(singer.analysis.histogram[8] + singer.analysis.histogram[10], 0.0);
    EXPECT_NEAR(singer.statistics.maxPitch, 69.5, 0.01);
    EXPECT_NEAR(singer.statistics.minPitch, 68.5, 0.01);
}

TEST(VocalStatistics, AScaleTwentyCentsSharpDeviatesTwentyCents) {
    Singer singer;
    singer.sing(kCMajorUpAndDown, 12, 20.0);
    EXPECT_EQ(singer.statistics.frames, 15 * 12);
    EXPECT_NEAR(meanDeviationCents(singer.statistics), 20.0, 1e-9);
    EXPECT_EQ(offPitchPercent(singer.statistics), 0.0);
    EXPECT_NEAR(singer.statistics.minPitch, 60.2, 1e-9);
    EXPECT_NEAR(singer.statistics.maxPitch, 72.2, 1e-9);
    EXPECT_TRUE(estimateVocalKey(singer.analysis).found) << "20 cents is still near the notes";
}

TEST(VocalStatistics, SuggestionsFollowMovementDeviationAndRange) {
    struct Case {
        const char* name;
        std::vector<double> pitches;
        int sound;
        int voiceRange;
    };
    std::vector<double> restless, offPitch, steadyLow, steadyHigh, tooFew;
    for (int f = 0; f < 31; ++f) {
        restless.push_back(f % 2 == 0 ? 57.0 : 65.0);  // moves count at most 1 semitone a frame
        offPitch.push_back(67.3);                      // 30 cents from G4 on every frame
        steadyLow.push_back(55.05);
        steadyHigh.push_back(67.0);
    }
    tooFew.assign(30, 60.0);
    const Case cases[] = {
        {"restless", restless, 2, 0},
        {"off pitch", offPitch, 12, 3},
        {"steady below E4", steadyLow, 5, 1},
        {"steady above A#3", steadyHigh, 5, 3},
        {"30 frames", tooFew, -1, 1},
    };
    for (const Case& c : cases) {
        VocalStatistics statistics;
        for (double p : c.pitches) addVocalFrameToStatistics(statistics, voiced(p));
        EXPECT_EQ(suggestedSound(statistics), c.sound) << c.name;
        EXPECT_EQ(suggestedVoiceRange(statistics), c.voiceRange) << c.name;
    }
}

TEST(VocalCapture, EstimatesAfter270TicksAndStartsAfresh) {
    KeyAnalysis analysis;
    VocalStatistics statistics;
    startKeyCapture(analysis, statistics);
    ASSERT_EQ(analysis.state, kAnalysisCapturing);
    const double notes[] = {60, 62, 64, 65, 67, 69, 71, 72, 71};
    for (int tick = 0; tick < kVocalCaptureTicks - 1; ++tick) vocalCaptureStep(analysis, statistics, voiced(notes[tick / 30]));
    EXPECT_EQ(analysis.state, kAnalysisCapturing);
    vocalCaptureStep(analysis, statistics, voiced(71));
    EXPECT_EQ(analysis.state, kAnalysisKeyFound);
    EXPECT_EQ(analysis.tonic, 0);
    EXPECT_EQ(statistics.frames, kVocalCaptureTicks);

    startKeyCapture(analysis, statistics);
    EXPECT_EQ(analysis.ticks, 0);
    EXPECT_EQ(analysis.weightedFrames, 0);
    EXPECT_EQ(analysis.prevNote, -1);
    EXPECT_EQ(statistics.frames, 0);
    EXPECT_EQ(statistics.minPitch, 128.0);
}

// One side-chain spectrum of equal sines at the given notes (each in two octaves), 48 kHz, tuned
// with note 69 at `referenceHz`.
std::vector<double> chordSpectrum(std::initializer_list<int> notes, double referenceHz = 440.0) {
    constexpr double rate = 48000.0;
    std::vector<float> samples(kBeatSpectrumSize);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        double x = 0.0;
        for (int note : notes)
            for (int octave : {0, 12}) {
                const double hz = referenceHz * std::exp2((note + octave - 69.0) / 12.0);
                x += 0.05 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
            }
        samples[n] = static_cast<float>(x);
    }
    std::vector<std::complex<double>> work(kBeatSpectrumSize);
    std::vector<double> magnitudes(kBeatSpectrumSize / 2);
    magnitudeSpectrum(samples, work, magnitudes);
    return magnitudes;
}

using Triad = std::initializer_list<int>;
constexpr Triad kAm{57, 60, 64}, kDm{50, 53, 57}, kEm{52, 55, 59}, kE{52, 56, 59};
constexpr Triad kC{48, 52, 55}, kF{53, 57, 60}, kG{55, 59, 62};

// A whole capture of chords in turn, each for an equal share of its ticks, tuned to
// `referenceHz` and heard with the same "Reference".
struct BeatCapture {
    KeyAnalysis analysis;
    VocalStatistics statistics;

    BeatCapture(std::initializer_list<Triad> triads, double referenceHz) {
        std::vector<std::vector<double>> spectra;
        for (const Triad& triad : triads) spectra.push_back(chordSpectrum(triad, referenceHz));
        startKeyCapture(analysis, statistics);
        const int ticksPerChord = kBeatCaptureTicks / static_cast<int>(spectra.size());
        for (int tick = 0; tick < kBeatCaptureTicks; ++tick) {
            const auto chord = std::min(static_cast<size_t>(tick / ticksPerChord), spectra.size() - 1);
            beatCaptureStep(analysis, statistics, spectra[chord], 48000.0, referenceHz);
        }
    }
};

TEST(BeatKey, ChordsOnTheSideChainGiveTheirKeyAtAnyReference) {
    struct Case {
        const char* name;
        std::initializer_list<Triad> chords;
        double referenceHz;
        int tonic;
        int mode;
    };
    const Case cases[] = {
        {"Am Dm Em", {kAm, kDm, kEm}, 440.0, 9, kModeMinor},
        {"Am Dm E", {kAm, kDm, kE}, 440.0, 9, kModeMinor},
        // Compared by raw profile match rather than by correlation, the major profile's wider
        // spread makes this E major.
        {"Am, then Dm and E five times as long", {kAm, kDm, kDm, kDm, kDm, kDm, kE, kE, kE, kE, kE}, 440.0, 9,
         kModeMinor},
        {"C F G", {kC, kF, kG}, 440.0, 0, kModeMajor},
        // 425 Hz lies more than half a semitone below 440: named from 440, every A would be a G#.
        {"Am Dm Em at 425 Hz", {kAm, kDm, kEm}, 425.0, 9, kModeMinor},
        {"Am Dm E at 425 Hz", {kAm, kDm, kE}, 425.0, 9, kModeMinor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeatCapture capture(c.chords, c.referenceHz);
        EXPECT_EQ(capture.statistics.beatFrames, kBeatCaptureTicks);
        EXPECT_EQ(capture.analysis.state, kAnalysisKeyFound);
        EXPECT_EQ(capture.analysis.tonic, c.tonic);
        EXPECT_EQ(capture.analysis.mode, c.mode);
    }
}

TEST(BeatKey, FortyFramesAreEnoughAndThirtyNineTooFew) {
    const std::vector<double> spectra[] = {chordSpectrum(kAm), chordSpectrum(kDm), chordSpectrum(kEm)};
    for (const int frames : {39, 40}) {
        SCOPED_TRACE(frames);
        KeyAnalysis analysis;
        VocalStatistics statistics;
        for (int frame = 0; frame < frames; ++frame)
            addBeatSpectrum(statistics, spectra[frame * 3 / frames], 48000.0, 440.0);
        const KeyEstimate estimate = estimateBeatKey(analysis, statistics);
        EXPECT_EQ(estimate.found, frames == 40);
        EXPECT_EQ(estimate.failure, frames == 40 ? KeyFailure::none : KeyFailure::fewFrames);
        // A failed step 1 ends the estimate: no key is chosen.
        EXPECT_EQ(estimate.scored, frames == 40);
    }
}

TEST(BeatKey, ASilentSideChainFailsAfter450Ticks) {
    const std::vector<double> silence(kBeatSpectrumSize / 2, 0.0);
    KeyAnalysis analysis;
    VocalStatistics statistics;
    startKeyCapture(analysis, statistics);
    for (int tick = 0; tick < kBeatCaptureTicks - 1; ++tick)
        beatCaptureStep(analysis, statistics, silence, 48000.0, 440.0);
    EXPECT_EQ(analysis.state, kAnalysisCapturing);
    beatCaptureStep(analysis, statistics, silence, 48000.0, 440.0);
    EXPECT_EQ(analysis.state, kAnalysisFailed);
    EXPECT_EQ(statistics.beatFrames, 0);
    EXPECT_EQ(estimateBeatKey(analysis, statistics).failure, KeyFailure::fewFrames);
}

TEST(BeatKey, ASingleChordHasTooFewProminentClasses) {
    const std::vector<double> aMinor = chordSpectrum(kAm);
    KeyAnalysis analysis;
    VocalStatistics statistics;
    for (int frame = 0; frame < 60; ++frame) addBeatSpectrum(statistics, aMinor, 48000.0, 440.0);
    const KeyEstimate estimate = estimateBeatKey(analysis, statistics);
    EXPECT_FALSE(estimate.found);
    EXPECT_EQ(estimate.failure, KeyFailure::fewPitchClasses);
}

} // namespace
} // namespace kv
