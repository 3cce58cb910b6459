/*
 * Estimates a musical key from a run of captured frames, either sung notes or the spectrum of a
 * beat, and derives suggestions from the voice's statistics. startKeyCapture clears both
 * structures, then one capture step runs per frame and counts ticks. On the tick that reaches the
 * capture length, the matching estimator writes tonic, mode and outcome into KeyAnalysis. The
 * vocal path scores the histogram in KeyAnalysis, while the beat path scores the chroma kept in
 * VocalStatistics.
 */
#include "engine/key_learning.h"

#include "engine/target_note.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// A vocal frame adds to the histogram only when the tracker is this sure and the pitch this close
// to a semitone; the statistics take every frame above their own confidence.
constexpr double kHistogramConfidence = 0.74;
// Rounding leaves at most 0.5 semitones, so this rejects only pitches almost midway between two
// notes.
constexpr double kHistogramReachSemitones = 0.46;
constexpr double kStatisticsConfidence = 0.78;
constexpr double kOffPitchSemitones = 0.35;

// A class needs this much histogram weight to count; its weight is then the square root.
constexpr double kClassWeightFloor = 1.6;
constexpr int kVocalMinimumClasses = 4;
constexpr int kVocalMinimumWeightedFrames = 30;
constexpr double kVocalMinimumInScaleShare = 0.81;

// Spectral peaks of the beat between these frequencies, at least this strong, name pitch classes.
constexpr double kBeatLowestHz = 75.0;
constexpr double kBeatHighestHz = 1250.0;
constexpr double kBeatPeakFloor = 0.0006;
constexpr double kBeatFrameFloor = 0.01;
constexpr int kBeatMinimumFrames = 40;
// A share of the counted frames. An even spread over twelve classes gives each 1/12, about 0.083,
// so a prominent class may lie slightly below even.
constexpr double kBeatProminentShare = 0.07;
constexpr int kBeatMinimumProminentClasses = 4;
constexpr double kBeatMinimumScorePerFrame = 0.16;

// Krumhansl and Kessler's key profiles, by interval above the tonic.
constexpr std::array<double, kPitchClasses> kMajorProfile{6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                          2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, kPitchClasses> kMinorProfile{6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                          2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
// The chroma deviations in estimateBeatKey sum to zero, so this constant cancels out of the score
// apart from rounding.
constexpr double kProfileCentre = 3.5;

// The population standard deviation of a profile's twelve values.
constexpr double profileSpread(const std::array<double, kPitchClasses>& profile) {
    double mean = 0.0;
    for (const double value : profile) mean += value / kPitchClasses;
    double variance = 0.0;
    for (const double value : profile) variance += (value - mean) * (value - mean) / kPitchClasses;
    // Newton's iteration: std::sqrt is not constexpr in C++20.
    double root = variance;
    // The variance must be above 0: a flat profile would divide 0 by 0 in the first round.
    for (int i = 0; i < 40; ++i) root = 0.5 * (root + variance / root);
    return root;
}

int nearestSemitone(double pitch) noexcept { return static_cast<int>(std::lround(pitch)); }

bool inMask(int mask, int pitchClass) noexcept { return ((mask >> pitchClass) & 1) != 0; }

} // namespace

// The state is set last because resetting the analysis would overwrite it.
void startKeyCapture(KeyAnalysis& analysis, VocalStatistics& statistics) noexcept {
    statistics = VocalStatistics{};
    analysis = KeyAnalysis{};
    analysis.state = kAnalysisCapturing;
}

// Adds a frame to its pitch class once the same semitone has held for two frames in a row. A
// rejected frame ends the run, so the same note must prove itself again after a gap. The notes 60,
// 60, 61, 61 therefore add two frames, one for each note.
void addVocalFrameToHistogram(KeyAnalysis& a, const VocalFrame& frame) noexcept {
    const double p = frame.inputNote;
    const double c = frame.confidence;
    const int n = nearestSemitone(p);
    const double d = std::fabs(p - n);
    if (!(frame.detectedHz > 0.0 && c > kHistogramConfidence && p > 0.0 && p < 128.0 && d < kHistogramReachSemitones)) {
        a.prevNote = -1;
        a.run = 0;
        return;
    }
    if (n != a.prevNote) {
        a.prevNote = n;
        a.run = 1;
        return;
    }
    // The first frame of a run may be a passing pitch; a note counts from its second frame.
    if (++a.run >= 2) {
        // Both closeness and confidence scale the weight: at confidence 0.9 a centred pitch adds
        // 0.9, and one 0.4 semitones off adds 0.68 * 0.9 = 0.612.
        a.histogram[static_cast<size_t>(pitchClassOf(n))] += (1.0 - 0.8 * d) * c;
        ++a.weightedFrames;
    }
}

// Gathers movement, range and deviation from frames with a confident pitch. A lastPitch of 0 means
// there is no previous frame, so no movement is measured across a gap.
void addVocalFrameToStatistics(VocalStatistics& s, const VocalFrame& frame) noexcept {
    const double p = frame.inputNote;
    if (!(p >= 1.0 && frame.confidence >= kStatisticsConfidence)) {
        s.lastPitch = 0.0;
        return;
    }
    // Capped at one semitone per frame, so an octave leap weighs no more than a semitone step.
    if (s.lastPitch > 0.0) s.movementSum += std::min(std::fabs(p - s.lastPitch), 1.0);
    s.lastPitch = p;
    s.minPitch = std::min(s.minPitch, p);
    s.maxPitch = std::max(s.maxPitch, p);
    ++s.frames;
    const double d = std::fabs(p - nearestSemitone(p));
    s.deviationSum += d;
    if (d > kOffPitchSemitones) ++s.offFrames;
}

void addBeatSpectrum(VocalStatistics& s, std::span<const double> m, double sampleRate, double referenceHz) noexcept {
    const int size = static_cast<int>(m.size()) * 2;  // the FFT length N
    const double binHz = sampleRate / size;
    std::array<double, kPitchClasses> frame{};
    double sum = 0.0;
    // The bounds keep both neighbours of the bin inside the span, and an empty span skips the
    // loop.
    for (int l = 2; l <= size / 2 - 2; ++l) {
        const double centreHz = l * binHz;
        if (centreHz < kBeatLowestHz || centreHz > kBeatHighestHz) continue;
        const double left = m[static_cast<size_t>(l - 1)], peak = m[static_cast<size_t>(l)],
                     right = m[static_cast<size_t>(l + 1)];
        // The strict comparisons with both neighbours also keep the divisor of the interpolation
        // below 0.
        if (!(peak > left && peak > right && peak >= kBeatPeakFloor)) continue;
        // The vertex of a parabola through the three bins, less than half a bin from the centre.
        // Magnitudes 0.2, 1.0 and 0.6 give 0.5 * -0.4 / -1.2, about 0.17 bins upwards.
        const double hz = centreHz + 0.5 * binHz * (left - right) / (left + right - 2.0 * peak);
        const int pitchClass = pitchClassOf(nearestSemitone(inputNoteOf(hz, referenceHz)));
        // The root holds back loud peaks: four times the magnitude counts only twice as much.
        const double weight = std::sqrt(peak);
        frame[static_cast<size_t>(pitchClass)] += weight;
        sum += weight;
    }
    if (!(sum > kBeatFrameFloor)) return;
    ++s.beatFrames;
    // Each counted frame adds shares that total 1, so loud passages do not outweigh quiet ones and
    // the chroma sums to beatFrames, which estimateBeatKey relies on.
    for (int q = 0; q < kPitchClasses; ++q) s.chroma[static_cast<size_t>(q)] += frame[static_cast<size_t>(q)] / sum;
}

// The frame enters the histogram before the tick is tested, so the last one still counts. The
// equality makes the estimate run once; the statistics may follow it, since the vocal estimate
// does not read them.
void vocalCaptureStep(KeyAnalysis& analysis, VocalStatistics& statistics, const VocalFrame& frame) noexcept {
    ++analysis.ticks;
    addVocalFrameToHistogram(analysis, frame);
    if (analysis.ticks == kVocalCaptureTicks) estimateVocalKey(analysis);
    addVocalFrameToStatistics(statistics, frame);
}

void beatCaptureStep(KeyAnalysis& analysis, VocalStatistics& statistics, std::span<const double> magnitudes,
                     double sampleRate, double referenceHz) noexcept {
    addBeatSpectrum(statistics, magnitudes, sampleRate, referenceHz);
    if (++analysis.ticks == kBeatCaptureTicks) estimateBeatKey(analysis, statistics);
}

// Scores all 24 major and minor keys against the root-compressed histogram and keeps the best.
KeyEstimate estimateVocalKey(KeyAnalysis& a) noexcept {
    std::array<double, kPitchClasses> w{};
    double total = 0.0;
    int classes = 0;
    for (int q = 0; q < kPitchClasses; ++q) {
        const double h = a.histogram[static_cast<size_t>(q)];
        if (h < kClassWeightFloor) continue;
        w[static_cast<size_t>(q)] = std::sqrt(h);
        total += w[static_cast<size_t>(q)];
        ++classes;
    }
    // Failure is the default, so the early return needs no further change of state and leaves the
    // tonic and mode as they were.
    a.state = kAnalysisFailed;
    KeyEstimate estimate;
    if (classes < kVocalMinimumClasses || a.weightedFrames < kVocalMinimumWeightedFrames) {
        estimate.failure = classes < kVocalMinimumClasses ? KeyFailure::fewPitchClasses : KeyFailure::fewFrames;
        return estimate;
    }

    double bestScore = -1e6;
    for (const int mode : {kModeMajor, kModeMinor}) {
        for (int t = 0; t < kPitchClasses; ++t) {
            const int mask = fixedScaleMask(t, mode);
            const int third = pitchClassOf(t + (mode == kModeMajor ? 4 : 3));
            const int fifth = pitchClassOf(t + 7);
            double inside = 0.0, outside = 0.0;
            for (int q = 0; q < kPitchClasses; ++q) (inMask(mask, q) ? inside : outside) += w[static_cast<size_t>(q)];
            // Weight outside the scale costs far more than the triad earns. With tonic 5, fifth 4,
            // third 3 and 1 outside, the score is 3.4 + 1.32 + 0.63 - 2.5 = 2.85. Keys with the
            // same mask differ only by their triad terms.
            const double score = 0.68 * w[static_cast<size_t>(t)] + 0.33 * w[static_cast<size_t>(fifth)] +
                                 0.21 * w[static_cast<size_t>(third)] - 2.5 * outside;
            // On a tie the earlier key stays, so major wins over minor.
            if (score > bestScore) {
                bestScore = score;
                estimate.tonic = t;
                estimate.mode = mode;
                estimate.inScaleShare = inside / total;
            }
        }
    }
    estimate.scored = true;
    estimate.score = bestScore;
    // The best key is stored even when its share proves too low; only the state tells whether it
    // was accepted.
    a.tonic = estimate.tonic;
    a.mode = estimate.mode;
    if (estimate.inScaleShare >= kVocalMinimumInScaleShare) {
        estimate.found = true;
        a.state = kAnalysisKeyFound;
    } else {
        estimate.failure = KeyFailure::lowInScaleShare;
    }
    return estimate;
}

// Matches the chroma with each profile turned to each tonic. When both minimums are missed it
// reports too few frames, whereas estimateVocalKey reports too few classes.
KeyEstimate estimateBeatKey(KeyAnalysis& a, const VocalStatistics& s) noexcept {
    a.state = kAnalysisFailed;
    KeyEstimate estimate;
    const int prominent = static_cast<int>(std::count_if(s.chroma.begin(), s.chroma.end(), [&](double value) {
        return value > kBeatProminentShare * s.beatFrames;
    }));
    if (s.beatFrames < kBeatMinimumFrames || prominent < kBeatMinimumProminentClasses) {
        estimate.failure = s.beatFrames < kBeatMinimumFrames ? KeyFailure::fewFrames : KeyFailure::fewPitchClasses;
        return estimate;
    }

    // Keys are compared by correlation: the major profile spreads wider than the minor one, so
    // its raw match would outweigh the minor key a beat is in.
    static constexpr double kMajorSpread = profileSpread(kMajorProfile);
    static constexpr double kMinorSpread = profileSpread(kMinorProfile);
    const double evenShare = s.beatFrames / 12.0;
    double bestCorrelation = -1e9;
    for (int t = 0; t < kPitchClasses; ++t) {
        for (const int mode : {kModeMajor, kModeMinor}) {
            const bool major = mode == kModeMajor;
            const auto& profile = major ? kMajorProfile : kMinorProfile;
            double score = 0.0;
            for (int k = 0; k < kPitchClasses; ++k)
                score += (profile[static_cast<size_t>(k)] - kProfileCentre) *
                         (s.chroma[static_cast<size_t>(pitchClassOf(t + k))] - evenShare);
            // The chroma's own spread is the same for every key, so leaving it out does not change
            // the ranking.
            const double correlation = score / (major ? kMajorSpread : kMinorSpread);
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                // The raw score is kept beside the winning correlation because the acceptance
                // threshold below applies to it: 100 frames need more than 16.
                estimate.score = score;
                estimate.tonic = t;
                estimate.mode = mode;
            }
        }
    }
    estimate.scored = true;
    a.tonic = estimate.tonic;
    a.mode = estimate.mode;
    if (estimate.score > kBeatMinimumScorePerFrame * s.beatFrames) {
        estimate.found = true;
        a.state = kAnalysisKeyFound;
    } else {
        estimate.failure = KeyFailure::lowScore;
    }
    return estimate;
}

double meanDeviationCents(const VocalStatistics& s) noexcept { return s.frames > 0 ? s.deviationSum * 100.0 / s.frames : 0.0; }

double offPitchPercent(const VocalStatistics& s) noexcept { return s.frames > 0 ? s.offFrames * 100.0 / s.frames : 0.0; }

// Movement is tested first, so a voice that is both restless and off the notes gets the restless
// answer. Both limits are means per frame in semitones; 0.215 is 21.5 cents.
int suggestedSound(const VocalStatistics& s) noexcept {
    if (!hasStatistics(s)) return -1;
    // A restless voice gets a quick, clean retune; a voice that sits off the notes a firm one;
    // a steady, well-placed voice a gentle one.
    if (s.movementSum / s.frames > 0.31) return 2;
    if (s.deviationSum / s.frames > 0.215) return 12;
    return 5;
}

// The upper limit is tested first, so a narrow voice between 59 and 63 gets 1, not 3.
int suggestedVoiceRange(const VocalStatistics& s) noexcept {
    if (s.maxPitch < 64.0) return 1;
    if (s.minPitch > 58.0) return 3;
    return 0;
}

} // namespace kv
