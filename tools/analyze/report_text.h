// The report as a person reads it on a terminal, and the wording shared by the picture.
#pragma once

#include "analyze/report.h"

#include <string>

namespace kv::analyze {

// Summary lines; with `withNotes` the note table after them.
std::string reportText(const Report& report, bool withNotes);

// "E4 – C5" from the Analyze page's statistics, "—" without enough of them.
std::string rangeText(const Report& report);
// Why no key was suggested, or empty when one was.
std::string keyFailureText(const KeyEstimate& estimate);

} // namespace kv::analyze
