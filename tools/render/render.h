// Rendering a sound file through a plug-in, as a host's offline bounce does.
#pragma once

#include "render/options.h"

#include "host/plugin.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kv::render {

// The plug-in named by --plugin, else the first of: the bundle beside the executable
// (<dir>/../KelvoraV1.vst3), the build tree's bundle, ~/.vst3/KelvoraV1.vst3.
std::string locatePlugin(const RenderOptions& options, const std::string& executablePath);

// Throws RenderError when the plug-in cannot be loaded.
std::unique_ptr<host::Plugin> openPlugin(const std::string& path);

// One line per parameter: id, title, unit, plain range with its texts, default text.
void listParameters(host::Plugin& plugin, std::FILE* out);

// Reads options.inputPath, applies the setup steps, renders, then writes the settings files and
// options.outputPath. Throws RenderError; the output file then does not exist.
void renderFile(host::Plugin& plugin, const RenderOptions& options);

} // namespace kv::render
