// Finding, loading and wiring up the plug-in the way the tools' host side does: which bundle,
// which bus layout, and where MIDI notes go.
#pragma once

#include "common/session_options.h"

#include "host/plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::tools {

// /proc/self/exe, or empty when it cannot be read.
std::string executablePath();

// `pluginPath` when given, else the first of: the bundle beside the executable
// (<dir>/../KelvoraV1.vst3), the build tree's bundle, ~/.vst3/KelvoraV1.vst3. Throws ToolError
// naming the places looked in.
std::string locatePlugin(const std::string& pluginPath, const std::string& executablePath);

// Throws ToolError when the plug-in cannot be loaded.
std::unique_ptr<host::Plugin> openPlugin(const std::string& path);

// Main input and output both get `channels` (1 or 2), or stereo when the plug-in only takes
// that and the input is mono; other buses keep what they have. Throws ToolError.
void negotiateBuses(host::Plugin& plugin, int channels);

// One note-on or note-off at a frame from the start of processing.
struct TimedNote {
    std::int64_t frame;
    bool on;
    Steinberg::int16 pitch;
};

// In frame order; a note ending where another starts is released first.
std::vector<TimedNote> scheduleNotes(const std::vector<MidiNote>& notes, double sampleRate);

// The "Melody" event input, else the first; activates it. Throws ToolError without one.
Steinberg::int32 activateEventBus(host::Plugin& plugin);

} // namespace kv::tools
