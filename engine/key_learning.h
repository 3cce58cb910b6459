// Key learning of the Analyze page: the vocal pitch-class histogram and statistics fed one frame
// (display tick) at a time, the beat chroma fed one side-chain spectrum at a time, the key and
// scale estimates, and the factory sound and "Voice" range suggested from the statistics.
// Plain records and pure functions, so that the editor's page and the offline tools share one
// definition. Nothing here allocates.
#pragma once

#include "engine/param_ids.h"

#include <array>
#include <span>

namespace kv {

// KeyAnalysis::state.
inline constexpr int kAnalysisIdle = 0;
inline constexpr int kAnalysisCapturing = 1;
inline constexpr int kAnalysisKeyFound = 2;
inline constexpr int kAnalysisFailed = 3;

// KeyAnalysis::mode: the "Scale" values of the two scales the estimates choose between.
inline constexpr int kModeMajor = 1;
inline constexpr int kModeMinor = 2;

// A capture ends by itself after this many frames.
inline constexpr int kVocalCaptureTicks = 270;
inline constexpr int kBeatCaptureTicks = 450;

// Statistics of this many frames or fewer are too few to show or to suggest from.
inline constexpr int kMinimumStatisticFrames = 30;

// What one display tick reads from the telemetry.
struct VocalFrame {
    double detectedHz = 0.0;   // above 0 while a voiced pitch is tracked
    double confidence = 0.0;   // 0..1
    double inputNote = 0.0;    // fractional MIDI note, 0 when unvoiced
};

struct KeyAnalysis {
    int state = kAnalysisIdle;
    int ticks = 0;            // frames since the capture started
    int weightedFrames = 0;   // vocal frames that added to the histogram
    int tonic = 0;            // pitch class of the found key, C = 0
    int mode = kModeMajor;
    int prevNote = -1;        // note of the previous vocal frame, -1 none
    int run = 0;              // consecutive frames on prevNote
    std::array<double, kPitchClasses> histogram{};
};

struct VocalStatistics {
    double minPitch = 128.0;     // lowest accepted pitch, MIDI
    double maxPitch = 0.0;
    double deviationSum = 0.0;   // semitones from the nearest semitone, summed
    double movementSum = 0.0;    // frame-to-frame pitch changes, each capped at 1 semitone
    double lastPitch = 0.0;      // 0: none
    int frames = 0;              // accepted vocal frames
    int beatFrames = 0;          // side-chain spectra added to chroma
    int offFrames = 0;           // accepted frames more than 35 cents from the nearest semitone
    std::array<double, kPitchClasses> chroma{};  // beat pitch-class profile, each spectrum adding 1 in all
};

// Why an estimate did not find a key.
enum class KeyFailure {
    none,
    fewPitchClasses,   // vocal: fewer than 4 classes weigh at least 1.6; beat: 3 or fewer prominent classes
    fewFrames,         // vocal: fewer than 30 weighted frames; beat: 40 spectra or fewer
    lowInScaleShare,   // vocal: less than 81 % of the weight inside the best scale
    lowScore,          // beat: the best profile match is too weak
};

struct KeyEstimate {
    bool found = false;
    KeyFailure failure = KeyFailure::none;
    bool scored = false;          // candidates were compared: tonic, mode and score are the best one
    int tonic = 0;
    int mode = kModeMajor;
    double score = 0.0;           // beat: the chosen key's profile match before its division by the spread
    double inScaleShare = 0.0;    // vocal: the best scale's share of the histogram weight, 0..1
};

// Starting a capture: fresh statistics and analysis, state capturing.
void startKeyCapture(KeyAnalysis& analysis, VocalStatistics& statistics) noexcept;

// The histogram step of one vocal frame (stable frames near a semitone, from the second of a run).
void addVocalFrameToHistogram(KeyAnalysis& analysis, const VocalFrame& frame) noexcept;
// The statistics step of one vocal frame (confident frames, no deviation limit).
void addVocalFrameToStatistics(VocalStatistics& statistics, const VocalFrame& frame) noexcept;
// Adds one side-chain spectrum's pitch-class profile to the chroma. `magnitudes` are |X[k]| / N
// of an N-point spectrum for k = 0 .. N/2 - 1 (magnitudeSpectrum's output); peaks are named with
// note 69 at `referenceHz` (the "Reference" parameter), as the engine names the voice's pitch.
void addBeatSpectrum(VocalStatistics& statistics, std::span<const double> magnitudes, double sampleRate,
                     double referenceHz) noexcept;

// One capture tick while capturing: counts the tick, adds the frame or spectrum, and estimates
// once the capture is long enough.
void vocalCaptureStep(KeyAnalysis& analysis, VocalStatistics& statistics, const VocalFrame& frame) noexcept;
void beatCaptureStep(KeyAnalysis& analysis, VocalStatistics& statistics, std::span<const double> magnitudes,
                     double sampleRate, double referenceHz) noexcept;

// The estimates end the capture: state found or failed, with tonic and mode when found.
KeyEstimate estimateVocalKey(KeyAnalysis& analysis) noexcept;
KeyEstimate estimateBeatKey(KeyAnalysis& analysis, const VocalStatistics& statistics) noexcept;

// Enough frames for the statistics to be shown and suggested from.
inline bool hasStatistics(const VocalStatistics& s) noexcept { return s.frames > kMinimumStatisticFrames; }
// Mean distance to the nearest semitone, cents.
double meanDeviationCents(const VocalStatistics& statistics) noexcept;
// Share of accepted frames more than 35 cents off, percent.
double offPitchPercent(const VocalStatistics& statistics) noexcept;
// Factory sound index for the singer (2, 12 or 5), -1 without enough statistics.
int suggestedSound(const VocalStatistics& statistics) noexcept;
// "Voice" value for the sung range: "Low" (1), "High" (3) or "Full Range" (0).
int suggestedVoiceRange(const VocalStatistics& statistics) noexcept;

} // namespace kv
