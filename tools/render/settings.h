// The settings files kelvora-render saves (--save-preset, --save-state) and its sound list.
#pragma once

#include "render/options.h"

#include "engine/param_ids.h"
#include "host/plugin.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace kv::render {

// What --save-preset and --save-state will write, taken from the plug-in at one moment.
struct SettingsFiles {
    std::optional<ParamSnapshot> presetValues;
    std::optional<std::vector<std::uint8_t>> state;
};

// Only the files the options ask for. Throws ToolError when the plug-in gives no state.
SettingsFiles captureSettingsFiles(host::Plugin& plugin, const RenderOptions& options);

// Each file goes in by way of a temporary file renamed over it, so a failed write leaves an
// earlier file as it was. Throws ToolError.
void writeSettingsFiles(const SettingsFiles& files, const RenderOptions& options);

// Each family name as a heading, then its sounds, one "  index  name" line each.
void listSounds(std::FILE* out);

} // namespace kv::render
