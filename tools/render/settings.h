// The plug-in settings of the command line: parameter texts, state blobs, preset files, factory
// sounds and Scala tunings. Values reach the plug-in only through the host interface, as a DAW's
// would; the file formats and the sound generator are the component's own functions, run on a
// mirror of the plug-in's current values.
#pragma once

#include "render/options.h"

#include "engine/param_ids.h"
#include "host/plugin.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace kv::render {

// Applies the steps in order. Throws RenderError naming the step that failed; steps before it
// stay applied.
void applySetupSteps(host::Plugin& plugin, const std::vector<SetupStep>& steps);

// What --save-preset and --save-state will write, taken from the plug-in at one moment.
struct SettingsFiles {
    std::optional<ParamSnapshot> presetValues;
    std::optional<std::vector<std::uint8_t>> state;
};

// Only the files the options ask for. Throws RenderError when the plug-in gives no state.
SettingsFiles captureSettingsFiles(host::Plugin& plugin, const RenderOptions& options);

// Each file goes in by way of a temporary file renamed over it, so a failed write leaves an
// earlier file as it was. Throws RenderError.
void writeSettingsFiles(const SettingsFiles& files, const RenderOptions& options);

// Each family name as a heading, then its sounds, one "  index  name" line each.
void listSounds(std::FILE* out);

} // namespace kv::render
