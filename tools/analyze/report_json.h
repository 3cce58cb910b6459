// The report for scripts: every figure and the note table as one JSON object. Field names and
// units are part of the tool's interface (README); shares are percentages.
#pragma once

#include "analyze/report.h"
#include "analyze/report_plot.h"

#include <string>

namespace kv::analyze {

// `plot` and `plotPath` describe the picture when one was drawn.
std::string reportJson(const Report& report, const Plot* plot = nullptr, const std::string& plotPath = {});

} // namespace kv::analyze
