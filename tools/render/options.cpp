#include "render/options.h"

#include "component/factory_sounds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

namespace kv::render {

namespace {

struct OptionRow {
    std::string_view name;
    std::string_view valueName;  // empty: a flag
    std::string_view help;
    std::function<void(RenderOptions&, const std::string&)> apply;
};

long parseInteger(const std::string& text, const std::string& option) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) throw UsageError(option + " expects a whole number, not \"" + text + "\"");
    return value;
}

double parseNumber(const std::string& text, const std::string& option) {
    if (text.empty()) throw UsageError(option + " expects a number");
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        throw UsageError(option + " expects a number, not \"" + text + "\"");
    return value;
}

void addParameterText(RenderOptions& options, const std::string& name, const std::string& text, const std::string& origin) {
    SetupStep step;
    step.name = name;
    step.text = text;
    step.origin = origin;
    options.setupSteps.push_back(std::move(step));
}

void addFileStep(RenderOptions& options, SetupStep::Kind kind, const std::string& option, const std::string& path) {
    if (path.empty()) throw UsageError(option + " expects a file");
    SetupStep step;
    step.kind = kind;
    step.text = path;
    step.origin = option + " " + path;
    options.setupSteps.push_back(std::move(step));
}

// A number (optional sign and digits only) is an index, anything else a sound's exact name.
void addSound(RenderOptions& options, const std::string& value) {
    SetupStep step;
    step.kind = SetupStep::Kind::sound;
    step.origin = "--sound " + value;
    const std::size_t digitsFrom = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    const bool number = value.size() > digitsFrom &&
                        std::all_of(value.begin() + static_cast<std::ptrdiff_t>(digitsFrom), value.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (number) {
        long index = -1;
        const auto [end, error] = std::from_chars(value.data() + (value[0] == '+' ? 1 : 0), value.data() + value.size(), index);
        if (error != std::errc() || end != value.data() + value.size() || index < 0 || index >= kSoundCount)
            throw UsageError("--sound expects a sound number 0 to " + std::to_string(kSoundCount - 1) + " or a sound name, not \"" + value + "\"");
        step.soundIndex = static_cast<int>(index);
    } else {
        const std::optional<int> index = findSoundByName(value);
        if (!index) throw RenderError(step.origin + ": no factory sound has this name (kelvora-render --sounds lists them)");
        step.soundIndex = *index;
    }
    options.setupSteps.push_back(std::move(step));
}

void setSavePath(std::string& target, const std::string& option, const std::string& path) {
    if (path.empty()) throw UsageError(option + " expects a file");
    if (!target.empty()) throw UsageError(option + " may be given once");
    target = path;
}

MidiNote parseNote(const std::string& text) {
    const std::string option = "--midi " + text;
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos) throw UsageError(option + ": expected NOTE:START:END");
    MidiNote note;
    const long pitch = parseInteger(text.substr(0, first), "--midi NOTE");
    if (pitch < 0 || pitch > 127) throw UsageError(option + ": the note must be 0 to 127");
    note.pitch = static_cast<int>(pitch);
    note.startSeconds = parseNumber(text.substr(first + 1, second - first - 1), "--midi START");
    note.endSeconds = parseNumber(text.substr(second + 1), "--midi END");
    if (note.startSeconds < 0.0 || note.endSeconds <= note.startSeconds)
        throw UsageError(option + ": START must be at least 0 and END after START");
    return note;
}

const std::vector<OptionRow>& optionTable() {
    static const std::vector<OptionRow> table{
        {"--set", "NAME=TEXT", "set a parameter by its host title to a value text (repeatable)",
         [](RenderOptions& o, const std::string& v) {
             const auto equals = v.find('=');
             if (equals == std::string::npos || equals == 0) throw UsageError("--set expects NAME=TEXT, not \"" + v + "\"");
             addParameterText(o, v.substr(0, equals), v.substr(equals + 1), "--set " + v);
         }},
        {"--state", "FILE", "load a component state blob, as a host restores a project",
         [](RenderOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::state, "--state", v); }},
        {"--preset", "FILE.kelvora", "load a preset file; Bypass keeps its value",
         [](RenderOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::preset, "--preset", v); }},
        {"--sound", "N|NAME", "load factory sound N (0-215) or NAME (exact, as --sounds lists it); locked parameters keep theirs",
         [](RenderOptions& o, const std::string& v) { addSound(o, v); }},
        {"--scl", "FILE.scl", "import a Scala tuning as the Custom scale, its first degree on the current Key",
         [](RenderOptions& o, const std::string& v) { addFileStep(o, SetupStep::Kind::tuning, "--scl", v); }},
        {"--save-preset", "FILE.kelvora", "write the settings as a preset file once all other options are applied",
         [](RenderOptions& o, const std::string& v) { setSavePath(o.savePresetPath, "--save-preset", v); }},
        {"--save-state", "FILE", "write the component state blob once all other options are applied",
         [](RenderOptions& o, const std::string& v) { setSavePath(o.saveStatePath, "--save-state", v); }},
        {"--quality", "studio|live|ultra", "processing quality, set before the plug-in is prepared",
         [](RenderOptions& o, const std::string& v) {
             std::string lower = v;
             std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
             if (lower != "studio" && lower != "live" && lower != "ultra")
                 throw UsageError("--quality expects studio, live or ultra, not \"" + v + "\"");
             lower[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
             addParameterText(o, "Quality", lower, "--quality " + v);
         }},
        {"--block", "N", "frames per process call (default 512)",
         [](RenderOptions& o, const std::string& v) {
             const long frames = parseInteger(v, "--block");
             if (frames < 1 || frames > 1 << 20) throw UsageError("--block must be 1 to 1048576");
             o.blockFrames = static_cast<int>(frames);
         }},
        {"--offline", "", "render in offline process mode", [](RenderOptions& o, const std::string&) { o.offline = true; }},
        {"--double", "", "process 64-bit samples instead of 32-bit", [](RenderOptions& o, const std::string&) { o.use64Bit = true; }},
        {"--midi", "NOTE:START:END", "hold MIDI note NOTE (0-127) from START to END seconds on the event input (repeatable)",
         [](RenderOptions& o, const std::string& v) { o.notes.push_back(parseNote(v)); }},
        {"--tempo", "BPM", "host tempo; the project time advances in quarter notes from 0 (default 120)",
         [](RenderOptions& o, const std::string& v) {
             const double bpm = parseNumber(v, "--tempo");
             if (bpm <= 0.0) throw UsageError("--tempo must be above 0");
             o.tempoBpm = bpm;
         }},
        {"--plugin", "PATH", "VST 3 bundle or module binary (default: the bundle built beside this tool, else ~/.vst3)",
         [](RenderOptions& o, const std::string& v) { o.pluginPath = v; }},
        {"--list", "", "print every parameter (id, title, unit, range, default) and exit",
         [](RenderOptions& o, const std::string&) { o.listParameters = true; }},
        {"--sounds", "", "list the 216 factory sounds by category and exit",
         [](RenderOptions& o, const std::string&) { o.listSounds = true; }},
        {"--quiet", "", "no progress bar", [](RenderOptions& o, const std::string&) { o.quiet = true; }},
        {"--help", "", "show this help", [](RenderOptions& o, const std::string&) { o.help = true; }},
    };
    return table;
}

} // namespace

RenderOptions parseOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0 || argument == "--") {
            files.push_back(argument);
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto& table = optionTable();
        const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& s) { return s.name == name; });
        if (row == table.end()) throw UsageError("unknown option " + name);
        if (row->valueName.empty()) {
            if (value) throw UsageError(name + " takes no value");
            row->apply(options, {});
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value (" + std::string(row->valueName) + ")");
            value = arguments[++i];
        }
        row->apply(options, *value);
    }
    if (options.help) return options;
    if (options.listSounds) {
        if (!files.empty()) throw UsageError("--sounds takes no files");
        return options;
    }
    if (options.listParameters) {
        if (!files.empty()) throw UsageError("--list takes no files");
        return options;
    }
    const bool savesSettings = !options.savePresetPath.empty() || !options.saveStatePath.empty();
    if (files.empty() && savesSettings) return options;
    if (files.size() != 2) throw UsageError("expected IN.wav and OUT.wav");
    options.inputPath = files[0];
    options.outputPath = files[1];
    return options;
}

std::string usageText() {
    std::string text = "usage: kelvora-render [options] IN.wav OUT.wav\n"
                       "       kelvora-render [options] --save-preset FILE.kelvora|--save-state FILE\n"
                       "       kelvora-render [--plugin PATH] --list\n"
                       "       kelvora-render --sounds\n\n"
                       "Renders IN.wav through the plug-in as a host would and writes OUT.wav in the same\n"
                       "format, latency-compensated so that it lines up with the input. Without the two\n"
                       "sound files it only applies the settings and saves them.\n\n"
                       "--state, --preset, --sound, --scl, --set and --quality change the settings one after\n"
                       "another in the order given, so a later one wins over an earlier one. --save-preset\n"
                       "and --save-state write the settings as they stand after all of them, and only once\n"
                       "everything else has succeeded.\n\noptions:\n";
    for (const OptionRow& row : optionTable()) {
        std::string left = std::string("  ").append(row.name);
        if (!row.valueName.empty()) left.append(" ").append(row.valueName);
        if (left.size() < 28) left.resize(28, ' '); else left.append("  ");
        text.append(left).append(row.help).append("\n");
    }
    return text;
}

} // namespace kv::render
