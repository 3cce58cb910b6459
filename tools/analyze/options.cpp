/*
 * Turns the command line into an AnalyzeOptions and produces the matching help text. One table
 * drives both: each row holds an option's name, its value's placeholder, its description and a
 * function that checks the value and stores it, so a new row reaches the parser and the help
 * together. Bad values are reported by throwing UsageError from inside those functions.
 */
#include "analyze/options.h"

#include "common/session_options.h"

#include "component/param_text.h"

namespace kv::analyze {

using tools::OptionRow;
using tools::UsageError;

namespace {

// A "Key" or "Scale" value as the plug-in shows it.
int parseListValue(int id, const std::string& text, const std::string& option, const char* examples) {
    // Text is parsed to a normalized value and then converted to the plain number the options
    // hold, so names are accepted as the parameter code defines them. Unknown text is refused with
    // the examples in the message.
    const std::optional<double> normalized = parseValueText(id, text);
    if (!normalized) throw UsageError(option + " expects " + examples + ", not \"" + text + "\"");
    return static_cast<int>(toPlain(id, *normalized));
}

void setPath(std::string& target, const std::string& option, const std::string& path) {
    // An empty path must be refused because main() reads an empty path field as the option not
    // being given. The "-" of --json passes through as ordinary text.
    if (path.empty()) throw UsageError(option + " expects a file");
    target = path;
}

const std::vector<OptionRow<AnalyzeOptions>>& optionTable() {
    // Built on the first call by a lambda run in place, then shared by parsing and help.
    static const std::vector<OptionRow<AnalyzeOptions>> table = [] {
        std::vector<OptionRow<AnalyzeOptions>> rows{
            {"--key", "NAME", "the key to measure against, as the plug-in shows it (C, C#, ... B); default: the suggested one",
             [](AnalyzeOptions& o, const std::string& v) { o.key.key = parseListValue(kKey, v, "--key", "C, C#, D ... B"); }},
            {"--scale", "NAME", "the scale, as the plug-in shows it (\"Major\", \"Natural Minor\", ...); default: the suggested one",
             [](AnalyzeOptions& o, const std::string& v) {
                 o.key.scale = parseListValue(kScale, v, "--scale", "a Scale value such as Major or \"Natural Minor\"");
             }},
            {"--notes", "", "print the table of sung notes", [](AnalyzeOptions& o, const std::string&) { o.notes = true; }},
            {"--against", "OUT.wav", "a corrected render of IN.wav, lined up with it as kelvora-render writes it: each note before and after",
             [](AnalyzeOptions& o, const std::string& v) { setPath(o.againstPath, "--against", v); }},
            {"--plot", "FILE.png", "draw the report as a picture",
             [](AnalyzeOptions& o, const std::string& v) { setPath(o.plotPath, "--plot", v); }},
            {"--width", "PIXELS", "width of the picture (default 1600; the height keeps the editor's proportions)",
             [](AnalyzeOptions& o, const std::string& v) {
                 const long width = tools::parseInteger(v, "--width");
                 // The range is checked while the value is still a long, so narrowing it to int
                 // cannot change it. Both 320 and 8000 are accepted.
                 if (width < 320 || width > 8000) throw UsageError("--width must be 320 to 8000");
                 o.plotWidth = static_cast<int>(width);
             }},
            {"--theme", "dark|light", "the editor theme the picture is drawn in (default dark)",
             [](AnalyzeOptions& o, const std::string& v) {
                 // Only the two exact spellings pass, so the comparison below can treat anything
                 // but dark as light.
                 if (v != "dark" && v != "light") throw UsageError("--theme expects dark or light, not \"" + v + "\"");
                 o.darkTheme = v == "dark";
             }},
            {"--json", "FILE", "write every figure and the note table as JSON (- for standard output, instead of the text)",
             [](AnalyzeOptions& o, const std::string& v) { setPath(o.jsonPath, "--json", v); }},
        };
        // The picture's fonts come from the plug-in's bundle, found as kelvora-render finds it.
        std::vector<OptionRow<tools::SessionOptions>> pluginRow = tools::playbackOptionRows();
        // Of the shared playback options only --plugin is kept; the others are dropped and so are
        // neither accepted nor listed here.
        std::erase_if(pluginRow, [](const OptionRow<tools::SessionOptions>& row) { return row.name != "--plugin"; });
        // The shared row works on SessionOptions, and the member pointer names the part of
        // AnalyzeOptions it belongs to. main() reads the path from there when it looks for the
        // fonts.
        tools::appendRows(rows, pluginRow, &AnalyzeOptions::session);
        // Added after the shared row so that --help comes last in the table.
        rows.push_back({"--help", "", "show this help", [](AnalyzeOptions& o, const std::string&) { o.help = true; }});
        return rows;
    }();
    return table;
}

} // namespace

AnalyzeOptions parseOptions(const std::vector<std::string>& arguments) {
    AnalyzeOptions options;
    const std::vector<std::string> files = tools::parseCommandLine(optionTable(), arguments, options);
    // Help is answered before the files are counted, so --help works without an input file.
    if (options.help) return options;
    // Both none and several are refused; a corrected render is given through --against, not as a
    // second file.
    if (files.size() != 1) throw UsageError("expected one IN.wav");
    options.inputPath = files[0];
    return options;
}

std::string usageText() {
    // Only the introduction is fixed text; the option list is generated from the table.
    return "usage: kelvora-analyze [options] IN.wav\n\n"
           "Tracks the voice in IN.wav with the plug-in's own pitch tracker and reports how far each\n"
           "sung note was from its scale note: the range, the key and sound the Analyze page would\n"
           "suggest, and the deviation of the voiced frames, in cents. With --against it compares\n"
           "the corrected render of the same file note by note.\n\noptions:\n" +
           tools::optionsHelp(optionTable());
}

} // namespace kv::analyze
