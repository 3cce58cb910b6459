// The JSON record of the plug-in's state after the last gesture: the 350 normalized values (the
// index is the parameter id), their value texts as a host shows them (with units), every edit
// call of the component handler in order, and the active bank, theme and language from the
// component's saved state.
#pragma once

#include "host/plugin.h"

#include <string>

namespace kv::snapshot {

std::string stateJson(host::Plugin& plugin);

// `path` "-" is standard output. Throws ToolError when the file cannot be written.
void writeStateJson(host::Plugin& plugin, const std::string& path);

} // namespace kv::snapshot
