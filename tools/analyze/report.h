// The tuning report of a vocal file: how far each sung note was from the scale note it aimed at,
// and, given a corrected render of the same file, how far it was afterwards. The key learning and
// the sound suggestion are the Analyze page's; the nearest scale note is the engine's.
#pragma once

#include "analyze/pitch_track.h"

#include "common/audio_file.h"

#include "engine/key_learning.h"
#include "engine/param_ids.h"

#include <optional>
#include <string>
#include <vector>

namespace kv::analyze {

// Sung notes: an unvoiced stretch this long ends a note (shorter dropouts are bridged); the
// voice must sit nearer another scale note this long before a new note starts, where the move
// began, so vibrato, scoops and passing pitches stay inside their note; voiced runs shorter than
// the hold are not notes.
inline constexpr double kNoteGapSeconds = 0.030;
inline constexpr double kNoteHoldSeconds = 0.060;
// A corrected note has settled once it stays this close to its target for this long (or up to
// the note's end): the way into the next note, where the voice already leaves, does not count.
inline constexpr double kSettledCents = 10.0;
inline constexpr double kSettledHoldSeconds = 0.050;

struct SungNote {
    double startSeconds = 0.0;
    double lengthSeconds = 0.0;
    int target = 0;                  // MIDI note of the scale note aimed at
    double beforeCents = 0.0;        // median deviation from the target, sharp positive
    double spreadCents = 0.0;        // interquartile range of the deviations
    std::optional<double> afterCents;  // the same in the corrected file, with a render
    std::optional<double> settleMs;    // from the note's start until the correction stays within 10 cents;
                                       // none when it never does
};

// Share of voiced frames within 5, 10 and 20 cents of their nearest scale note, percent.
struct WithinShares {
    double within5 = 0.0;
    double within10 = 0.0;
    double within20 = 0.0;
};

// Median and 90th percentile of the voiced frames' distance to their nearest scale note, cents.
struct DeviationSummary {
    double medianCents = 0.0;
    double p90Cents = 0.0;
    WithinShares within;
};

enum class KeyOrigin { given, suggested, fallback };

struct KeyChoice {
    std::optional<int> key;    // "Key" 0..11
    std::optional<int> scale;  // "Scale" 0..11
};

struct Report {
    std::string inputPath;
    std::string outputPath;  // empty without a render
    double durationSeconds = 0.0;
    int sampleRate = 0;
    int channels = 0;
    double voicedPercent = 0.0;

    // The Analyze page's learning over the whole file.
    VocalStatistics statistics;
    KeyEstimate suggestion;
    int suggestedSoundIndex = -1;  // -1 without enough statistics
    int suggestedVoice = 0;

    // The key and scale in force, with everything else the nearest scale note reads ("Offset",
    // "Reference", the custom notes).
    ParamSnapshot tuning{};
    KeyOrigin keyOrigin = KeyOrigin::fallback;

    std::optional<DeviationSummary> before;  // none when no voice was found
    std::optional<DeviationSummary> after;
    std::vector<SungNote> notes;

    PitchTrack input;
    std::optional<PitchTrack> output;

    bool voiceFound() const { return before.has_value(); }
};

// `tuning` holds the plug-in settings for the tracker and the nearest note; the key and scale in
// force are those of `choice`, else the suggested ones, else C "Chromatic". `output`, when given,
// is the corrected file, lined up with the input. Throws ToolError when the two files differ in
// rate or length, or a file is not mono or stereo or its rate is below the tracker's 8000 Hz.
Report analyseFiles(const std::string& inputPath, const tools::AudioData& input, const std::string& outputPath,
                    const tools::AudioData* output, ParamSnapshot tuning, const KeyChoice& choice);

// Note text as the plug-in shows a note ("C#4").
std::string noteText(int midiNote);
// "C Major", "A Natural Minor".
std::string keyText(const ParamSnapshot& tuning);

} // namespace kv::analyze
