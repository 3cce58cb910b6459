// The command-line options the tools share: plug-in settings applied in the order given
// (parameter texts, state blobs, presets, factory sounds, tunings, quality), MIDI notes, the
// tempo and the plug-in's path. Each option is one row of a table, so that a tool's table is
// its own rows plus these, parsed and listed in --help the same way.
#pragma once

#include "common/tool_error.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

// One change to the plug-in before set-up, applied in command-line order.
struct SetupStep {
    enum class Kind { parameterText, state, preset, sound, tuning };
    Kind kind = Kind::parameterText;
    std::string name;    // parameterText: the parameter's host title
    std::string text;    // parameterText: parsed by the plug-in; state, preset, tuning: the file
    int soundIndex = 0;  // sound: 0..215
    std::string origin;  // the option as typed, for messages
};

struct MidiNote {
    int pitch = 60;        // 0..127
    double startSeconds = 0.0;
    double endSeconds = 0.0;  // > startSeconds
};

struct SessionOptions {
    std::string pluginPath;  // empty: the default bundle
    std::vector<SetupStep> setupSteps;
    std::vector<MidiNote> notes;
    std::optional<double> tempoBpm;
};

template <typename Options>
struct OptionRow {
    std::string_view name;
    std::string_view valueName;  // empty: a flag
    std::string_view help;
    std::function<void(Options&, const std::string&)> apply;
};

// --set, --state, --preset, --sound, --scl and --quality.
std::vector<OptionRow<SessionOptions>> settingsOptionRows();
// --midi, --tempo and --plugin.
std::vector<OptionRow<SessionOptions>> playbackOptionRows();

// Throws UsageError naming the option.
long parseInteger(const std::string& text, const std::string& option);
double parseNumber(const std::string& text, const std::string& option);

// Appends shared rows to a tool's table; they act on its SessionOptions member.
template <typename Options>
void appendRows(std::vector<OptionRow<Options>>& table, const std::vector<OptionRow<SessionOptions>>& rows,
                SessionOptions Options::*session) {
    for (const OptionRow<SessionOptions>& row : rows) {
        table.push_back({row.name, row.valueName, row.help,
                         [apply = row.apply, session](Options& o, const std::string& v) { apply(o.*session, v); }});
    }
}

// Applies "--name VALUE" and "--name=VALUE" in order and answers the other arguments (files).
// Throws UsageError for an unknown option, a missing value or a value given to a flag.
template <typename Options>
std::vector<std::string> parseCommandLine(const std::vector<OptionRow<Options>>& table,
                                          const std::vector<std::string>& arguments, Options& options) {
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
        const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow<Options>& r) { return r.name == name; });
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
    return files;
}

// One line per row: the option, its value and its help.
template <typename Options>
std::string optionsHelp(const std::vector<OptionRow<Options>>& table) {
    std::string text;
    for (const OptionRow<Options>& row : table) {
        std::string left = std::string("  ").append(row.name);
        if (!row.valueName.empty()) left.append(" ").append(row.valueName);
        if (left.size() < 28) left.resize(28, ' '); else left.append("  ");
        text.append(left).append(row.help).append("\n");
    }
    return text;
}

} // namespace kv::tools
