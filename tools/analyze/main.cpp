// kelvora-analyze: an objective tuning report of a vocal file, before and after correction.
// See usageText() in options.cpp.
#include "analyze/options.h"
#include "analyze/report.h"
#include "analyze/report_files.h"
#include "analyze/report_json.h"
#include "analyze/report_text.h"

#include "common/audio_file.h"
#include "common/plugin_session.h"

#include "component/param_catalogue.h"

#include <cstdio>
#include <exception>
#include <optional>

// Reads the input and the optional corrected render, analyses them once, and passes the same
// report to the picture, JSON and text outputs. Exit codes are 0 for success, including when no
// voice was found, 2 for a usage error and 1 for other standard exceptions.
int main(int argc, char** argv) {
    using namespace kv::analyze;
    try {
        const AnalyzeOptions options = parseOptions({argv + 1, argv + argc});
        if (options.help) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        const kv::tools::AudioData input = kv::tools::readAudioFile(options.inputPath);
        std::optional<kv::tools::AudioData> against;
        if (!options.againstPath.empty()) against = kv::tools::readAudioFile(options.againstPath);
        const Report report = analyseFiles(options.inputPath, input, options.againstPath, against ? &*against : nullptr,
                                           kv::defaultPlainValues(), options.key);

        std::optional<Plot> plot;
        // The plug-in is located only when a picture is wanted, since it is needed just for the
        // fonts.
        if (!options.plotPath.empty()) {
            const std::string bundle = kv::tools::locatePlugin(options.session.pluginPath, kv::tools::executablePath());
            plot = writePlotFile(report, {options.plotWidth, options.darkTheme, fontDirectoryOf(bundle)}, options.plotPath);
        }
        // Written after the picture because the JSON receives the plot too; without one it gets a
        // null pointer.
        if (!options.jsonPath.empty()) writeTextFile(reportJson(report, plot ? &*plot : nullptr, options.plotPath), options.jsonPath);
        // With "-" the JSON takes standard output, so the text report is left out and a missing
        // voice is reported on stderr instead.
        if (options.jsonPath != "-") {
            std::fputs(reportText(report, options.notes).c_str(), stdout);
        } else if (!report.voiceFound()) {
            std::fprintf(stderr, "kelvora-analyze: no voice found in %s\n", options.inputPath.c_str());
        }
        return 0;
    } catch (const kv::tools::UsageError& error) {
        // This handler comes before the general one so that a bad command line gets the help hint
        // and its own exit code.
        std::fprintf(stderr, "kelvora-analyze: %s (see kelvora-analyze --help)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvora-analyze: %s\n", error.what());
        return 1;
    }
}
