// Command line of kelvora-render. Each option is one row of a table (options.cpp, with the rows
// the tools share), so a new option is one row plus a field here; plug-in settings (parameter
// texts, state blobs, presets, factory sounds, tunings) become SetupSteps applied in the order
// given.
#pragma once

#include "common/session_options.h"

#include <string>
#include <vector>

namespace kv::render {

struct RenderOptions {
    std::string inputPath;
    std::string outputPath;
    tools::SessionOptions session;
    int blockFrames = 512;
    bool offline = false;
    bool use64Bit = false;
    std::string savePresetPath;  // empty: none
    std::string saveStatePath;   // empty: none
    std::string reportPath;      // the tuning report's picture; empty: none
    bool listParameters = false;
    bool listSounds = false;
    bool quiet = false;
    bool help = false;
};

// Throws UsageError for unknown options, missing or malformed values and a wrong file count,
// ToolError for a factory sound name that no sound has. Without sound files (the command line
// only saves settings) inputPath and outputPath stay empty.
RenderOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace kv::render
