/*
 * Turns the command line into a RenderOptions and prints the matching help, both from one table of
 * option rows. Each row pairs a name and help text with a function that stores the value, so
 * parsing and help cannot list different options. Once the rows have run, parseOptions decides
 * which kind of run was asked for (help, a listing, settings only, or a render) and checks the
 * number of files against it. An empty inputPath in the result tells the caller that there is
 * nothing to render.
 */
#include "render/options.h"

namespace kv::render {

using tools::OptionRow;
using tools::UsageError;

namespace {

// An empty target means "not given yet", which is why an empty path is refused first: stored, it
// would look as if the option were absent.
void setSavePath(std::string& target, const std::string& option, const std::string& path) {
    if (path.empty()) throw UsageError(option + " expects a file");
    if (!target.empty()) throw UsageError(option + " may be given once");
    target = path;
}

// Built on the first call and kept for the life of the program, so parsing and help share the same
// rows.
const std::vector<OptionRow<RenderOptions>>& optionTable() {
    static const std::vector<OptionRow<RenderOptions>> table = [] {
        std::vector<OptionRow<RenderOptions>> rows;
        // The shared rows work on the session options; the member pointer says which field of
        // RenderOptions holds them. Row order here is table order, so these come before the tool's
        // own.
        tools::appendRows(rows, tools::settingsOptionRows(), &RenderOptions::session);
        rows.insert(rows.end(), {
            {"--save-preset", "FILE.kelvora", "write the settings as a preset file once all other options are applied",
             [](RenderOptions& o, const std::string& v) { setSavePath(o.savePresetPath, "--save-preset", v); }},
            {"--save-state", "FILE", "write the component state blob once all other options are applied",
             [](RenderOptions& o, const std::string& v) { setSavePath(o.saveStatePath, "--save-state", v); }},
            {"--block", "N", "frames per process call (default 512)",
             [](RenderOptions& o, const std::string& v) {
                 const long frames = tools::parseInteger(v, "--block");
                 // The shift binds tighter than the comparison, so 1048576 itself is accepted and
                 // 1048577 is not. Checking the long before the cast to int keeps a huge value
                 // from being narrowed into range.
                 if (frames < 1 || frames > 1 << 20) throw UsageError("--block must be 1 to 1048576");
                 o.blockFrames = static_cast<int>(frames);
             }},
            {"--report", "FILE.png", "after rendering, print the tuning report of IN.wav against OUT.wav and draw it (as kelvora-analyze --against)",
             [](RenderOptions& o, const std::string& v) { setSavePath(o.reportPath, "--report", v); }},
            {"--offline", "", "render in offline process mode", [](RenderOptions& o, const std::string&) { o.offline = true; }},
            {"--double", "", "process 64-bit samples instead of 32-bit", [](RenderOptions& o, const std::string&) { o.use64Bit = true; }},
        });
        tools::appendRows(rows, tools::playbackOptionRows(), &RenderOptions::session);
        rows.insert(rows.end(), {
            {"--list", "", "print every parameter (id, title, unit, range, default) and exit",
             [](RenderOptions& o, const std::string&) { o.listParameters = true; }},
            {"--sounds", "", "list the 216 factory sounds by category and exit",
             [](RenderOptions& o, const std::string&) { o.listSounds = true; }},
            {"--quiet", "", "no progress bar", [](RenderOptions& o, const std::string&) { o.quiet = true; }},
            {"--help", "", "show this help", [](RenderOptions& o, const std::string&) { o.help = true; }},
        });
        return rows;
    }();
    return table;
}

} // namespace

RenderOptions parseOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    const std::vector<std::string> files = tools::parseCommandLine(optionTable(), arguments, options);
    // Help wins over the other modes and skips the file checks, so stray file names beside it are
    // no error.
    if (options.help) return options;
    // Tested before --list, so the sounds are listed when both are given.
    if (options.listSounds) {
        if (!files.empty()) throw UsageError("--sounds takes no files");
        return options;
    }
    if (options.listParameters) {
        if (!files.empty()) throw UsageError("--list takes no files");
        return options;
    }
    const bool savesSettings = !options.savePresetPath.empty() || !options.saveStatePath.empty();
    // Only a run with no files at all may skip rendering, and --report rules that out because it
    // compares two sound files. With two files the save options still apply, alongside the render.
    if (files.empty() && savesSettings && options.reportPath.empty()) return options;
    // One file or three end here as well, whatever was to be saved.
    if (files.size() != 2) throw UsageError(options.reportPath.empty() ? "expected IN.wav and OUT.wav" : "--report needs IN.wav and OUT.wav");
    options.inputPath = files[0];
    options.outputPath = files[1];
    return options;
}

std::string usageText() {
    return "usage: kelvora-render [options] IN.wav OUT.wav\n"
           "       kelvora-render [options] --save-preset FILE.kelvora|--save-state FILE\n"
           "       kelvora-render [--plugin PATH] --list\n"
           "       kelvora-render --sounds\n\n"
           "Renders IN.wav through the plug-in as a host would and writes OUT.wav in the same\n"
           "format, latency-compensated so that it lines up with the input. Without the two\n"
           "sound files it only applies the settings and saves them.\n\n"
           "--state, --preset, --sound, --scl, --set and --quality change the settings one after\n"
           "another in the order given, so a later one wins over an earlier one. --save-preset\n"
           "and --save-state write the settings as they stand after all of them, and only once\n"
           "everything else has succeeded.\n\noptions:\n" +
           tools::optionsHelp(optionTable());
}

} // namespace kv::render
