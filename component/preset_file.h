// User preset files (*.kelvora): "KVV1" and the 350 live plain values, plus the readers for the
// files of earlier releases. Main thread.
#pragma once

#include "component/component_model.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kv {

class EditSink;

inline constexpr std::size_t kPresetFileSize = 2804;

// What the editor's message box and the command-line tool say when any of the below fails.
inline constexpr std::string_view kPresetFileError = "Could not read or write this preset.";

// Writes a temporary file beside `path` and renames it over `path` only once it is complete, so
// a failed save leaves any earlier file there as it was. False on any failure.
bool writePresetFile(const std::filesystem::path& path, const ParamSnapshot& liveValues);

// The 350 values of a preset file ("KV01", "KV02", "KV04" or "KVV1"; bytes after the stored
// values are ignored), with "Bypass" replaced by `liveBypass` since a preset never switches it.
// Nothing for an unknown tag, a short file or a value not finite or out of range.
std::optional<ParamSnapshot> readPresetValues(std::span<const std::uint8_t> bytes, double liveBypass);
std::optional<ParamSnapshot> readPresetValues(const std::filesystem::path& path, double liveBypass);

// Sends every value that differs from the live one to the sink, quantized, and marks dirty.
// Preset locks do not apply: every parameter takes the file's value.
void applyPreset(const ParamSnapshot& values, const ComponentModel& model, EditSink& sink);

} // namespace kv
