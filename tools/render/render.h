// Rendering a sound file through a plug-in, as a host's offline bounce does.
#pragma once

#include "render/options.h"

#include "host/plugin.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kv::render {

// One line per parameter: id, title, unit, plain range with its texts, default text.
void listParameters(host::Plugin& plugin, std::FILE* out);

// Reads options.inputPath, applies the setup steps, renders, then writes the settings files and
// options.outputPath. Throws ToolError; the output file then does not exist.
void renderFile(host::Plugin& plugin, const RenderOptions& options);

} // namespace kv::render
