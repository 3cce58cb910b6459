/*
 * Turns pitch tracks into tuning figures. analyseFiles checks the files, tracks them, lets the
 * input's display ticks suggest a key and a sound, and only then settles the scale that NoteFinder
 * measures against. findNotes cuts the input's voiced hops into spans, and each note's median and
 * spread come from the hops in its time window. A render is measured in the input's windows and
 * against the input's targets, so both figures of a note describe the same moment; that relies on
 * the equal rate and length checked at the start.
 */
#include "analyze/report.h"

#include "common/tool_error.h"

#include "component/param_text.h"
#include "engine/target_note.h"

#include <algorithm>
#include <cmath>

namespace kv::analyze {

using tools::ToolError;

namespace {

constexpr double kLowestSampleRate = 8000.0;  // the engine runs no hop analysis below it
constexpr int kChromatic = 0;

// q-quantile (0..1) by linear interpolation between the order statistics; `values` is reordered.
double quantile(std::vector<double>& values, double q) {
    // The list must not be empty, or size() - 1 wraps around; callers see to that. For {1, 3, 10}
    // and q = 0.75 the position is 1.5, so the result lies halfway between 3 and 10, at 6.5.
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // Held at the last element, so q = 1 or a single value does not read past the end.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

// Keeps a reference to the tuning, which has to outlive it and already hold the final key and
// scale; the mask must come from that same tuning.
struct NoteFinder {
    const ParamSnapshot& tuning;
    int mask;

    int nearest(double note) const { return nearestAllowedNote(tuning, mask, note, -1, false); }
    // Positive when sharp. With no offset on the target, a note of 60.07 against 60 gives 7 cents.
    double centsFrom(double note, int target) const { return (note - target - noteOffsetSemitones(tuning, target)) * 100.0; }
};

// Every voiced hop counts here, also those outside any sung note, and as a distance without sign,
// so flat and sharp hops do not cancel out.
DeviationSummary summarise(const PitchTrack& track, const NoteFinder& finder) {
    std::vector<double> distances;
    for (const PitchFrame& hop : track.hops)
        if (hop.voiced()) distances.push_back(std::fabs(finder.centsFrom(hop.note, finder.nearest(hop.note))));
    DeviationSummary summary;
    // An empty list would make share divide by zero and quantile index nothing.
    if (distances.empty()) return summary;
    const auto share = [&](double cents) {
        return 100.0 * static_cast<double>(std::count_if(distances.begin(), distances.end(), [&](double d) { return d <= cents; })) /
               static_cast<double>(distances.size());
    };
    summary.within = {share(5.0), share(10.0), share(20.0)};
    summary.medianCents = quantile(distances, 0.5);
    summary.p90Cents = quantile(distances, 0.9);
    return summary;
}

// Index ranges [first, last] of track.hops, one per sung note, with its target.
struct NoteSpan {
    std::size_t first;
    std::size_t last;
    int target;
};

double spanSeconds(const PitchTrack& track, std::size_t first, std::size_t last) {
    // Each hop stands for one hop length of time, so a span of a single hop lasts hopSeconds and
    // not zero.
    return track.hops[last].timeSeconds - track.hops[first].timeSeconds + track.hopSeconds;
}

std::vector<NoteSpan> findNotes(const PitchTrack& track, const NoteFinder& finder) {
    std::vector<NoteSpan> spans;
    const auto& hops = track.hops;
    std::optional<NoteSpan> current;
    int candidate = -1;
    std::size_t candidateFirst = 0;
    const auto close = [&] {
        // Too short a span is dropped here: five adjacent hops 10 ms apart make 50 ms, which is
        // less than the hold.
        if (current && spanSeconds(track, current->first, current->last) >= kNoteHoldSeconds) spans.push_back(*current);
        current.reset();
        candidate = -1;
    };
    for (std::size_t i = 0; i < hops.size(); ++i) {
        // Unvoiced hops are stepped over but keep their index, so a span's range may contain some;
        // users of the range must test voiced() again.
        if (!hops[i].voiced()) continue;
        const int nearest = finder.nearest(hops[i].note);
        if (current && hops[i].timeSeconds - hops[current->last].timeSeconds > kNoteGapSeconds) close();
        if (!current) {
            current = NoteSpan{i, i, nearest};
            continue;
        }
        if (nearest == current->target) {
            candidate = -1;
            current->last = i;
            continue;
        }
        if (nearest != candidate) {
            candidate = nearest;
            candidateFirst = i;
        }
        if (spanSeconds(track, candidateFirst, i) >= kNoteHoldSeconds) {
            const std::size_t first = candidateFirst;
            close();
            current = NoteSpan{first, i, nearest};
        }
    }
    // The last note has no later hop to end it, so it is closed, and tested for length, here.
    close();
    return spans;
}

struct Deviation {
    double timeSeconds;
    double cents;
};

// The voiced hops of `track` within the note's time, in time order, against its target.
std::vector<Deviation> deviationsDuring(const PitchTrack& track, const NoteFinder& finder, const SungNote& note) {
    // The window is half open. Its end is the last hop's time plus one hop, so the note's own last
    // hop is inside and the hop after it is not.
    std::vector<Deviation> deviations;
    for (const PitchFrame& hop : track.hops)
        if (hop.voiced() && hop.timeSeconds >= note.startSeconds && hop.timeSeconds < note.startSeconds + note.lengthSeconds)
            deviations.push_back({hop.timeSeconds, finder.centsFrom(hop.note, note.target)});
    return deviations;
}

std::vector<double> centsOf(const std::vector<Deviation>& deviations) {
    std::vector<double> cents;
    for (const Deviation& d : deviations) cents.push_back(d.cents);
    return cents;
}

// Fills the two optional figures from the render's hops in the note's window; without a voiced hop
// there both stay empty.
void addCorrection(SungNote& note, const PitchTrack& output, const NoteFinder& finder) {
    const std::vector<Deviation> after = deviationsDuring(output, finder, note);
    if (after.empty()) return;
    // quantile sorts what it is given, so it works on a copy of the cents; the scan below needs
    // `after` in time order.
    std::vector<double> cents = centsOf(after);
    note.afterCents = quantile(cents, 0.5);
    const auto inside = [](const Deviation& d) { return std::fabs(d.cents) <= kSettledCents; };
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Tries each hop as the settling point and takes the first whose following 50 ms stay
        // inside. If a note starts at 2.000 s and the first such hop is at 2.030 s, settleMs is
        // 30. Drift after those 50 ms does not undo the result.
        bool stays = true;
        for (std::size_t j = i; j < after.size() && after[j].timeSeconds < after[i].timeSeconds + kSettledHoldSeconds; ++j)
            stays = stays && inside(after[j]);
        if (stays) {
            note.settleMs = (after[i].timeSeconds - note.startSeconds) * 1000.0;
            return;
        }
    }
}

void checkFile(const std::string& path, const tools::AudioData& audio) {
    const int channels = audio.info.channels;
    if (channels != 1 && channels != 2)
        throw ToolError(path + ": " + std::to_string(channels) + " channels; only mono and stereo files are supported");
    if (audio.info.samplerate < kLowestSampleRate)
        throw ToolError(path + ": " + std::to_string(audio.info.samplerate) + " Hz is below the tracker's 8000 Hz");
}

} // namespace

std::string noteText(int midiNote) { return valueText(stepNoteId(1), midiNote, true); }

std::string keyText(const ParamSnapshot& tuning) {
    return valueText(kKey, tuning[kKey], true) + " " + valueText(kScale, tuning[kScale], true);
}

Report analyseFiles(const std::string& inputPath, const tools::AudioData& input, const std::string& outputPath,
                    const tools::AudioData* output, ParamSnapshot tuning, const KeyChoice& choice) {
    // All checks come before any tracking, so an unusable pair fails before the engine has run
    // over either file.
    checkFile(inputPath, input);
    if (output) {
        checkFile(outputPath, *output);
        if (output->info.samplerate != input.info.samplerate)
            throw ToolError(outputPath + ": " + std::to_string(output->info.samplerate) + " Hz, but " + inputPath + " has " +
                            std::to_string(input.info.samplerate) + " Hz");
        if (output->frames() != input.frames())
            throw ToolError(outputPath + ": " + std::to_string(output->frames()) + " frames, but " + inputPath + " has " +
                            std::to_string(input.frames()) + "; a render lined up with its input has the same length");
    }

    Report report;
    report.inputPath = inputPath;
    report.outputPath = outputPath;
    report.sampleRate = input.info.samplerate;
    report.channels = input.info.channels;
    report.durationSeconds = static_cast<double>(input.frames()) / input.info.samplerate;
    // Both tracks are made with the tuning as passed in; the key and scale in force are written to
    // it further down, since the suggestion needs the input's track first.
    report.input = trackPitch(input, tuning);
    if (output) report.output = trackPitch(*output, tuning);

    const auto voicedHops = std::count_if(report.input.hops.begin(), report.input.hops.end(), [](const PitchFrame& f) { return f.voiced(); });
    if (report.durationSeconds > 0.0)
        report.voicedPercent = std::min(100.0, 100.0 * static_cast<double>(voicedHops) * report.input.hopSeconds / report.durationSeconds);

    // The page learns from one capture; here the whole file is the capture.
    KeyAnalysis learning;
    for (const VocalFrame& tick : report.input.ticks) {
        addVocalFrameToHistogram(learning, tick);
        addVocalFrameToStatistics(report.statistics, tick);
    }
    report.suggestion = estimateVocalKey(learning);
    report.suggestedSoundIndex = suggestedSound(report.statistics);
    report.suggestedVoice = suggestedVoiceRange(report.statistics);

    const bool suggested = report.suggestion.found;
    // Key and scale fall back separately: with only the key given, the scale still comes from the
    // suggestion, or is chromatic without one, and the origin counts as given.
    tuning[kKey] = choice.key.value_or(suggested ? report.suggestion.tonic : 0);
    tuning[kScale] = choice.scale.value_or(suggested ? report.suggestion.mode : kChromatic);
    report.keyOrigin = choice.key || choice.scale ? KeyOrigin::given : suggested ? KeyOrigin::suggested : KeyOrigin::fallback;
    report.tuning = tuning;

    // A voice is what holds a note: stray voiced hops in noise or breath are none.
    const NoteFinder finder{report.tuning, scaleMask(report.tuning)};
    const std::vector<NoteSpan> spans = findNotes(report.input, finder);
    // `before` stays empty, which is what voiceFound() tests. The statistics and the suggestion
    // above are kept all the same.
    if (spans.empty()) return report;
    report.before = summarise(report.input, finder);
    if (report.output) report.after = summarise(*report.output, finder);
    for (const NoteSpan& span : spans) {
        SungNote note;
        note.target = span.target;
        note.startSeconds = report.input.hops[span.first].timeSeconds;
        note.lengthSeconds = spanSeconds(report.input, span.first, span.last);
        // Never empty: the window starts exactly at a voiced hop of this same track.
        std::vector<double> cents = centsOf(deviationsDuring(report.input, finder, note));
        note.beforeCents = quantile(cents, 0.5);
        // Quartiles at -4 and 9 cents give a spread of 13, whatever the median is.
        note.spreadCents = quantile(cents, 0.75) - quantile(cents, 0.25);
        if (report.output) addCorrection(note, *report.output, finder);
        report.notes.push_back(note);
    }
    return report;
}

} // namespace kv::analyze
