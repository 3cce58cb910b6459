/*
 * Turns the text of command-line options into the fields of a SessionOptions. Two tables supply
 * the rows; a row's callback receives the raw value, checks its form, then appends a setup step or
 * a note, or sets the tempo or the plug-in path. No file is opened and no plug-in is touched here,
 * so paths and parameter names are stored unverified, while a sound name is resolved to its index
 * at once. Steps are appended and not merged, so setupSteps keeps the order typed. A callback that
 * rejects its value throws before it changes the options.
 */
#include "common/session_options.h"

#include "component/factory_sounds.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kv::tools {

namespace {

// The step's kind stays at its default, parameterText. Name and text are checked later, when the
// step is applied to a plug-in.
void addParameterText(SessionOptions& options, const std::string& name, const std::string& text, const std::string& origin) {
    SetupStep step;
    step.name = name;
    step.text = text;
    step.origin = origin;
    options.setupSteps.push_back(std::move(step));
}

void addFileStep(SessionOptions& options, SetupStep::Kind kind, const std::string& option, const std::string& path) {
    // Only an empty path is caught here, as in "--scl="; a file that does not exist fails when the
    // step is applied.
    if (path.empty()) throw UsageError(option + " expects a file");
    SetupStep step;
    step.kind = kind;
    step.text = path;
    step.origin = option + " " + path;
    options.setupSteps.push_back(std::move(step));
}

// A number (optional sign and digits only) is an index, anything else a sound's exact name.
void addSound(SessionOptions& options, const std::string& value) {
    SetupStep step;
    step.kind = SetupStep::Kind::sound;
    step.origin = "--sound " + value;
    // A sign counts as part of a number only if digits follow: "+7" and "-3" are numbers, while
    // "+", "-" and the empty string go to the name lookup. A name made of digits alone could not
    // be reached by name.
    const std::size_t digitsFrom = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    const bool number = value.size() > digitsFrom &&
                        std::all_of(value.begin() + static_cast<std::ptrdiff_t>(digitsFrom), value.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (number) {
        long index = -1;
        // from_chars accepts a minus sign but no plus, so a leading '+' is stepped over first.
        const auto [end, error] = std::from_chars(value.data() + (value[0] == '+' ? 1 : 0), value.data() + value.size(), index);
        // "-3" parses and is refused by the sign test; a number too long for a long sets the error
        // code. Both get the same message as an index past the last sound.
        if (error != std::errc() || end != value.data() + value.size() || index < 0 || index >= kSoundCount)
            throw UsageError("--sound expects a sound number 0 to " + std::to_string(kSoundCount - 1) + " or a sound name, not \"" + value + "\"");
        step.soundIndex = static_cast<int>(index);
    } else {
        const std::optional<int> index = findSoundByName(value);
        if (!index) throw ToolError(step.origin + ": no factory sound has this name (kelvora-render --sounds lists them)");
        step.soundIndex = *index;
    }
    options.setupSteps.push_back(std::move(step));
}

// Splits at the first two colons: "60:0.5:2" gives pitch 60, start 0.5 and end 2. A third colon
// stays in the END part, where parseNumber refuses it.
MidiNote parseNote(const std::string& text) {
    const std::string option = "--midi " + text;
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos) throw UsageError(option + ": expected NOTE:START:END");
    MidiNote note;
    const long pitch = parseInteger(text.substr(0, first), "--midi NOTE");
    // Checked while still a long, so that a large value cannot be narrowed into the MIDI range by
    // the cast.
    if (pitch < 0 || pitch > 127) throw UsageError(option + ": the note must be 0 to 127");
    note.pitch = static_cast<int>(pitch);
    note.startSeconds = parseNumber(text.substr(first + 1, second - first - 1), "--midi START");
    note.endSeconds = parseNumber(text.substr(second + 1), "--midi END");
    if (note.startSeconds < 0.0 || note.endSeconds <= note.startSeconds)
        throw UsageError(option + ": START must be at least 0 and END after START");
    return note;
}

} // namespace

long parseInteger(const std::string& text, const std::string& option) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters such as "12x". Empty text, a leading space or a
    // leading '+' already fail in from_chars.
    if (error != std::errc() || end != text.data() + text.size()) throw UsageError(option + " expects a whole number, not \"" + text + "\"");
    return value;
}

double parseNumber(const std::string& text, const std::string& option) {
    if (text.empty()) throw UsageError(option + " expects a number");
    char* end = nullptr;
    // strtod reports a range error only through errno and never clears it, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end test catches text left over, as in "1.5s". The isfinite test is needed because
    // strtod accepts the words "inf" and "nan" without an error.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        throw UsageError(option + " expects a number, not \"" + text + "\"");
    return value;
}

std::vector<OptionRow<SessionOptions>> settingsOptionRows() {
    return {
        {"--set", "NAME=TEXT", "set a parameter by its host title to a value text (repeatable)",
         [](SessionOptions& o, const std::string& v) {
             // The first '=' divides the two, so "A=B=C" sets A to the text "B=C". A title that
             // contains '=' cannot be given, and an empty text is passed on for the plug-in to
             // judge.
             const auto equals = v.find('=');
             if (equals == std::string::npos || equals == 0) throw UsageError("--set expects NAME=TEXT, not \"" + v + "\"");
             addParameterText(o, v.substr(0, equals), v.substr(equals + 1), "--set " + v);
         }},
        {"--state", "FILE", "load a component state blob, as a host restores a project",
         [](SessionOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::state, "--state", v); }},
        {"--preset", "FILE.kelvora", "load a preset file; Bypass keeps its value",
         [](SessionOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::preset, "--preset", v); }},
        {"--sound", "N|NAME", "load factory sound N (0-215) or NAME (exact, as --sounds lists it); locked parameters keep theirs",
         [](SessionOptions& o, const std::string& v) { addSound(o, v); }},
        {"--scl", "FILE.scl", "import a Scala tuning as the Custom scale, its first degree on the current Key",
         [](SessionOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::tuning, "--scl", v); }},
        {"--quality", "studio|live|ultra", "processing quality, set before the plug-in is prepared",
         [](SessionOptions& o, const std::string& v) {
             std::string lower = v;
             std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
             if (lower != "studio" && lower != "live" && lower != "ultra")
                 throw UsageError("--quality expects studio, live or ultra, not \"" + v + "\"");
             // Any letter case is accepted, but the stored text has one form: "LIVE" becomes
             // "live" for the test above and "Live" for the plug-in.
             lower[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
             // Quality becomes an ordinary parameter step, so it keeps its place among the others,
             // and a later step can change it again. The origin keeps the user's own spelling for
             // messages.
             addParameterText(o, "Quality", lower, "--quality " + v);
         }},
    };
}

std::vector<OptionRow<SessionOptions>> playbackOptionRows() {
    return {
        {"--midi", "NOTE:START:END", "hold MIDI note NOTE (0-127) from START to END seconds on the event input (repeatable)",
         [](SessionOptions& o, const std::string& v) { o.notes.push_back(parseNote(v)); }},
        {"--tempo", "BPM", "host tempo; the project time advances in quarter notes from 0 (default 120)",
         [](SessionOptions& o, const std::string& v) {
             const double bpm = parseNumber(v, "--tempo");
             if (bpm <= 0.0) throw UsageError("--tempo must be above 0");
             // A repeated --tempo replaces the earlier one, unlike --midi, which adds a note each
             // time.
             o.tempoBpm = bpm;
         }},
        {"--plugin", "PATH", "VST 3 bundle or module binary (default: the bundle built beside this tool, else ~/.vst3)",
         [](SessionOptions& o, const std::string& v) { o.pluginPath = v; }},
    };
}

} // namespace kv::tools
