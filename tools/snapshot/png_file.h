// Writing a screenshot as a PNG file (Cairo's encoder), by way of a temporary file renamed over
// the target, so that a failure leaves an earlier file as it was.
#pragma once

#include "host/editor_host.h"

#include <string>

namespace kv::snapshot {

// Throws ToolError when the picture cannot be encoded or the file not written.
void writePng(const host::Screenshot& screenshot, const std::string& path);

} // namespace kv::snapshot
