/*
 * Turns a finished Report into terminal text: a headline about the file, then indented lines
 * pairing a label with a value, and on request a table of the sung notes. reportText() drives it,
 * stops early when no voice was found, and leaves the key line, the figures and the table to the
 * small formatters above it. rangeText() and keyFailureText() are exported as well, so a change to
 * their wording shows outside the terminal report too. The functions keep no state.
 */
#include "analyze/report_text.h"

#include "component/factory_sounds.h"
#include "component/param_text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kv::analyze {

namespace {

// Tenths of a cent; what rounds to zero shows no minus sign.
std::string cents(double value, bool signedValue = false) {
    // For -0.04, std::round(-0.4) gives -0.0, which keeps its sign through the division; adding
    // +0.0 turns it into +0.0. Without that term the text could read "-0.0 ct".
    return fixedText(std::round(value * 10.0) / 10.0 + 0.0, 1, signedValue) + " ct";
}

// Expects a value already on the 0 to 100 scale; a fraction such as inScaleShare is multiplied by
// 100 where it is printed.
std::string percent(double value) { return fixedText(value, 1) + " %"; }

std::string quoted(const std::string& text) { return std::string(1, '"').append(text).append(1, '"'); }

std::string within(const WithinShares& w) {
    return percent(w.within5) + " / " + percent(w.within10) + " / " + percent(w.within20);
}

// Pads the indented label to 18 characters so that the values line up. "within 5/10/20" takes 16
// with its indent and leaves two spaces; a label over 16 characters would lose its end.
std::string line(const std::string& label, const std::string& value) {
    std::string text = "  " + label;
    text.resize(18, ' ');
    return text + value + "\n";
}

// A suggested key is printed with its score and returns at once. A given or fallback key goes on
// to name the suggestion beside it, or the reason there is none.
std::string keyLine(const Report& report) {
    std::string text = keyText(report.tuning);
    const KeyEstimate& s = report.suggestion;
    switch (report.keyOrigin) {
    case KeyOrigin::given: text += ", as given"; break;
    case KeyOrigin::suggested:
        return text + ", suggested (score " + fixedText(s.score, 2) + ", " + fixedText(s.inScaleShare * 100.0, 0) +
               " % of the held notes in the scale)";
    case KeyOrigin::fallback: text += ", every semitone"; break;
    }
    if (s.found) return text + "; suggested: " + valueText(kKey, s.tonic, true) + " " + valueText(kScale, s.mode, true);
    return text + "; no key suggested: " + keyFailureText(s);
}

std::string noteTable(const Report& report) {
    const bool corrected = report.output.has_value();
    std::string text = "\n     #   start s  length s  note   before    spread";
    text += corrected ? "     after   settle\n" : "\n";
    char row[160];
    for (std::size_t i = 0; i < report.notes.size(); ++i) {
        const SungNote& n = report.notes[i];
        std::snprintf(row, sizeof row, "  %4zu  %8s  %8s  %-5s %9s %9s", i + 1, fixedText(n.startSeconds, 3).c_str(),
                      fixedText(n.lengthSeconds, 3).c_str(), noteText(n.target).c_str(), cents(n.beforeCents, true).c_str(),
                      cents(n.spreadCents).c_str());
        text += row;
        // These two columns must appear under the same condition as their headings above. A note
        // without settleMs reads "never".
        if (corrected) {
            const std::string after = n.afterCents ? cents(*n.afterCents, true) : "—";
            const std::string settle = n.settleMs ? fixedText(*n.settleMs, 0) + " ms" : "never";
            std::snprintf(row, sizeof row, " %9s %8s", after.c_str(), settle.c_str());
            text += row;
        }
        text += "\n";
    }
    return text;
}

} // namespace

std::string rangeText(const Report& report) {
    const VocalStatistics& s = report.statistics;
    if (!hasStatistics(s)) return "—";
    // The limits can lie between semitones, so each is named after the nearest one: 63.6 becomes
    // note 64.
    return noteText(static_cast<int>(std::lround(s.minPitch))) + " – " + noteText(static_cast<int>(std::lround(s.maxPitch)));
}

std::string keyFailureText(const KeyEstimate& estimate) {
    switch (estimate.failure) {
    case KeyFailure::none: return {};
    case KeyFailure::fewPitchClasses: return "fewer than four different notes were held";
    case KeyFailure::fewFrames: return "too few steady notes";
    case KeyFailure::lowInScaleShare:
        // Tonic and mode are filled in even though the key was turned down: they name the best
        // candidate. A share of 0.62 prints as "62 %".
        return "the notes fit no major or minor scale (" + fixedText(estimate.inScaleShare * 100.0, 0) + " % in the best, " +
               valueText(kKey, estimate.tonic, true) + " " + valueText(kScale, estimate.mode, true) + ")";
    case KeyFailure::lowScore: return "no key profile fits";
    }
    return {};
}

std::string reportText(const Report& report, bool withNotes) {
    const std::string name = std::filesystem::path(report.inputPath).filename().string();
    std::string text = name + ": " + fixedText(report.durationSeconds, 2) + " s, " + std::to_string(report.sampleRate) + " Hz, " +
                       (report.channels == 1 ? "mono" : "stereo") + "\n";
    // Everything below relies on voiced frames: report.before is dereferenced without a test, so a
    // report whose voiceFound() is true must have it set.
    if (!report.voiceFound()) return text + "  no voice found\n" + line("notes", "0 sung notes");

    text += line("voiced", percent(report.voicedPercent) + " of the file");
    text += line("range", rangeText(report));
    text += line("key", keyLine(report));
    // Index 0 is a valid sound; a negative index means there is none to suggest, and the line is
    // dropped.
    if (report.suggestedSoundIndex >= 0)
        text += line("sound", quoted(soundName(report.suggestedSoundIndex)) + " (factory sound " +
                                  std::to_string(report.suggestedSoundIndex) + "), Voice " +
                                  quoted(valueText(kVoice, report.suggestedVoice, true)));
    const auto deviation = [](const DeviationSummary& d) { return "median " + cents(d.medianCents) + ", 90 % within " + cents(d.p90Cents); };
    const auto shares = [](const DeviationSummary& d) { return within(d.within) + " of the voiced frames"; };
    // Without a corrected output there is nothing to compare, so the same figures appear under
    // "deviation" instead of "before" and "after".
    if (report.after) {
        text += line("before", deviation(*report.before) + " of the nearest scale note");
        text += line("after", deviation(*report.after));
        text += line("within 5/10/20", "before " + within(report.before->within) + ", after " + within(report.after->within));
    } else {
        text += line("deviation", deviation(*report.before) + " of the nearest scale note");
        text += line("within 5/10/20", shares(*report.before));
    }
    text += line("notes", std::to_string(report.notes.size()) + " sung notes" + (withNotes ? "" : " (--notes lists them)"));
    if (withNotes && !report.notes.empty()) text += noteTable(report);
    return text;
}

} // namespace kv::analyze
