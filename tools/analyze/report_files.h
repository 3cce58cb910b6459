// Writing the report's files, for kelvora-analyze and kelvora-render --report. Each file goes in
// by way of a temporary file renamed over it, so a failure leaves an earlier file as it was.
#pragma once

#include "analyze/report.h"
#include "analyze/report_plot.h"

#include <string>

namespace kv::analyze {

// The Resources folder (with the fonts) of the bundle at `bundleOrModule`, a bundle folder or
// its module binary. Throws ToolError when it is neither.
std::string fontDirectoryOf(const std::string& bundleOrModule);

// Draws the picture and writes it to `path`. Throws ToolError.
Plot writePlotFile(const Report& report, const PlotOptions& options, const std::string& path);

// `path` "-" is standard output. Throws ToolError.
void writeTextFile(const std::string& text, const std::string& path);

} // namespace kv::analyze
