// Command line of kelvora-analyze: one row per option (options.cpp), with the plug-in path row
// the tools share.
#pragma once

#include "analyze/report.h"
#include "analyze/report_plot.h"

#include "common/session_options.h"

#include <string>
#include <vector>

namespace kv::analyze {

struct AnalyzeOptions {
    std::string inputPath;
    std::string againstPath;  // empty: no corrected file
    KeyChoice key;
    bool notes = false;
    std::string plotPath;     // empty: no picture
    int plotWidth = kDefaultPlotWidth;
    bool darkTheme = true;
    std::string jsonPath;     // empty: none; "-": standard output
    tools::SessionOptions session;  // only its plug-in path: the bundle whose fonts the picture uses
    bool help = false;
};

// Throws UsageError for unknown options, malformed values and a wrong file count.
AnalyzeOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace kv::analyze
