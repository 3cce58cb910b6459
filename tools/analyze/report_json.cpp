/*
 * Builds the JSON text by joining strings, without a tree in between. Each helper returns a
 * finished piece of JSON, and object() joins such pieces under quoted names, so text must have
 * passed through quoted() and measurements through number() before they get there. A figure that
 * does not exist becomes null and keeps its field, so scripts find the same names in each report;
 * only a note's two correction fields depend on whether there is a render.
 */
#include "analyze/report_json.h"

#include "analyze/report_text.h"

#include "component/factory_sounds.h"
#include "component/param_text.h"

#include <cmath>
#include <cstdio>

namespace kv::analyze {

namespace {

// Escapes what JSON forbids inside a string. Bytes from 0x80 up pass unchanged, so the result is
// valid UTF-8 only if the input was.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xE2 would be negative,
            // compare below 0x20 and be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// JSON has no spelling for infinity or not-a-number, so these become null.
std::string number(double value, int decimals) { return std::isfinite(value) ? fixedText(value, decimals) : "null"; }

std::string optionalNumber(const std::optional<double>& value, int decimals) { return value ? number(*value, decimals) : "null"; }

// Members joined into an object on one line.
std::string object(const std::vector<std::pair<std::string, std::string>>& members) {
    // The values go in as they are. A plain string passed without quoted() would break the whole
    // document.
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) out += (i ? ", " : "") + quoted(members[i].first) + ": " + members[i].second;
    return out + "}";
}

std::string withinJson(const std::optional<DeviationSummary>& d) {
    if (!d) return "null";
    // The member names are the limits in cents and the values percentages of the voiced hops.
    return object({{"5", number(d->within.within5, 2)}, {"10", number(d->within.within10, 2)}, {"20", number(d->within.within20, 2)}});
}

std::string deviationJson(const std::optional<DeviationSummary>& d) {
    if (!d) return "null";
    return object({{"median_cents", number(d->medianCents, 2)}, {"p90_cents", number(d->p90Cents, 2)}});
}

std::string noteJson(const SungNote& n, bool corrected) {
    std::vector<std::pair<std::string, std::string>> members{
        {"start_s", number(n.startSeconds, 4)},      {"length_s", number(n.lengthSeconds, 4)},
        {"target", std::to_string(n.target)},        {"name", quoted(noteText(n.target))},
        {"before_cents", number(n.beforeCents, 2)},  {"spread_cents", number(n.spreadCents, 2)}};
    // Whether there is a render decides this, not the note: a note without a voiced hop in the
    // render still gets both fields, as null.
    if (corrected) {
        members.emplace_back("after_cents", optionalNumber(n.afterCents, 2));
        members.emplace_back("settle_ms", optionalNumber(n.settleMs, 1));
    }
    return object(members);
}

std::string suggestionJson(const KeyEstimate& s) {
    // `scored` and `found` are separate: an estimate can have a score and still not be accepted.
    // Its key, scale and score are then written together with the failure text.
    const auto text = [&](int id, int value) { return s.scored ? quoted(valueText(id, value, true)) : std::string("null"); };
    return object({{"found", s.found ? "true" : "false"},
                   {"key", text(kKey, s.tonic)},
                   {"scale", text(kScale, s.mode)},
                   {"score", s.scored ? number(s.score, 3) : "null"},
                   {"in_scale_share", s.scored ? number(s.inScaleShare * 100.0, 2) : "null"},
                   {"failure", s.found ? "null" : quoted(keyFailureText(s))}});
}

std::string rangeJson(const Report& report) {
    const VocalStatistics& s = report.statistics;
    // The object stays and only its members become null, so a script can read range.low without
    // testing range first.
    if (!hasStatistics(s)) return object({{"low", "null"}, {"high", "null"}});
    // The extremes are rounded to whole notes before naming: a lowest pitch of 59.6 is shown as
    // note 60.
    return object({{"low", quoted(noteText(static_cast<int>(std::lround(s.minPitch))))},
                   {"high", quoted(noteText(static_cast<int>(std::lround(s.maxPitch))))}});
}

std::string plotJson(const Plot& plot, const std::string& path) {
    std::string grid = "[";
    // One entry per grid line, also for lines whose name was left out of the picture for lack of
    // room. The y values are in pixels, as are the area's edges.
    for (std::size_t i = 0; i < plot.grid.size(); ++i)
        grid += (i ? ", " : "") + object({{"note", std::to_string(plot.grid[i].note)}, {"name", quoted(noteText(plot.grid[i].note))},
                                          {"y", number(plot.grid[i].y, 2)}});
    const PlotArea& a = plot.area;
    return object({{"file", quoted(path)},
                   {"width", std::to_string(plot.width)},
                   {"height", std::to_string(plot.height)},
                   {"area", object({{"left", number(a.left, 2)}, {"top", number(a.top, 2)}, {"right", number(a.right, 2)},
                                    {"bottom", number(a.bottom, 2)}})},
                   {"grid", grid + "]"}});
}

const char* originName(KeyOrigin origin) {
    switch (origin) {
    case KeyOrigin::given: return "given";
    case KeyOrigin::suggested: return "suggested";
    case KeyOrigin::fallback: return "fallback";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

} // namespace

std::string reportJson(const Report& report, const Plot* plot, const std::string& plotPath) {
    const bool corrected = report.output.has_value();
    // Guards the fields that mean nothing without enough statistics. The sound index is then -1,
    // and soundName is not asked for it.
    const bool statistics = hasStatistics(report.statistics);
    std::string notes = "[";
    // Each note gets a line of its own, indented below the member; without notes the text is a
    // plain [] on the member's line.
    for (std::size_t i = 0; i < report.notes.size(); ++i) notes += std::string(i ? ",\n    " : "\n    ") + noteJson(report.notes[i], corrected);
    notes += report.notes.empty() ? "]" : "\n  ]";

    // A vector and not a map, so the fields appear in the order written here instead of sorted by
    // name.
    const std::vector<std::pair<std::string, std::string>> members{
        {"input", quoted(report.inputPath)},
        {"output", corrected ? quoted(report.outputPath) : "null"},
        {"duration_s", number(report.durationSeconds, 4)},
        {"sample_rate", std::to_string(report.sampleRate)},
        {"channels", std::to_string(report.channels)},
        {"voice_found", report.voiceFound() ? "true" : "false"},
        {"voiced_share", number(report.voicedPercent, 2)},
        {"range", rangeJson(report)},
        {"key", quoted(valueText(kKey, report.tuning[kKey], true))},
        {"scale", quoted(valueText(kScale, report.tuning[kScale], true))},
        {"key_origin", quoted(originName(report.keyOrigin))},
        {"suggestion", suggestionJson(report.suggestion)},
        {"sound", statistics ? object({{"index", std::to_string(report.suggestedSoundIndex)},
                                       {"name", quoted(soundName(report.suggestedSoundIndex))}})
                             : "null"},
        {"voice", statistics ? quoted(valueText(kVoice, report.suggestedVoice, true)) : "null"},
        {"statistics", object({{"frames", std::to_string(report.statistics.frames)},
                               {"mean_deviation_cents", statistics ? number(meanDeviationCents(report.statistics), 2) : "null"},
                               {"over_35_share", statistics ? number(offPitchPercent(report.statistics), 2) : "null"}})},
        {"deviation", object({{"before", deviationJson(report.before)}, {"after", deviationJson(report.after)}})},
        {"within", object({{"before", withinJson(report.before)}, {"after", withinJson(report.after)}})},
        {"notes", notes},
        {"plot", plot ? plotJson(*plot, plotPath) : "null"},
    };
    std::string out = "{\n";
    // The last member takes no comma, since JSON does not allow a trailing one.
    for (std::size_t i = 0; i < members.size(); ++i)
        out += "  " + quoted(members[i].first) + ": " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
    return out + "}\n";
}

} // namespace kv::analyze
