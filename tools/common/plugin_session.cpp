/*
 * Finds the plug-in bundle, loads it, agrees on a bus layout and turns MIDI notes into events
 * counted in frames. openPlugin() yields the plug-in that negotiateBuses() and activateEventBus()
 * then set up, while scheduleNotes() works on plain data. No state is shared between the
 * functions, and the failures they detect are raised as ToolError.
 */
#include "common/plugin_session.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace kv::tools {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr const char* kBundleName = "KelvoraV1.vst3";
// The build tree's bundle, set by the build (KV_BUILD_BUNDLE).
constexpr const char* kBuildBundle = KV_BUILD_BUNDLE;

// The result code is ignored; kEmpty is what the caller gets if the plug-in leaves the variable
// untouched.
SpeakerArrangement currentArrangement(host::Plugin& plugin, BusDirection direction, int32 index) {
    SpeakerArrangement arrangement = SpeakerArr::kEmpty;
    plugin.processor().getBusArrangement(direction, index, arrangement);
    return arrangement;
}

} // namespace

std::string executablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string locatePlugin(const std::string& pluginPath, const std::string& executablePath) {
    namespace fs = std::filesystem;
    // An explicit path is returned without looking at the disk, so a wrong one only shows up when
    // the bundle is loaded.
    if (!pluginPath.empty()) return pluginPath;
    std::vector<fs::path> candidates;
    // Two steps up from the program: "/opt/kv/bin/tool" looks for the bundle in "/opt/kv".
    if (!executablePath.empty()) candidates.push_back(fs::path(executablePath).parent_path().parent_path() / kBundleName);
    candidates.emplace_back(kBuildBundle);
    if (const char* home = std::getenv("HOME")) candidates.push_back(fs::path(home) / ".vst3" / kBundleName);
    std::error_code ec;
    for (const fs::path& candidate : candidates) {
        // The error_code overload makes a candidate that cannot be examined count as absent
        // instead of throwing.
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    std::string looked;
    for (const fs::path& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate.string();
    throw ToolError("no " + std::string(kBundleName) + " found (looked in " + looked + "); use --plugin PATH");
}

std::unique_ptr<host::Plugin> openPlugin(const std::string& path) {
    try {
        return host::Plugin::load(path);
    } catch (const host::HostError& error) {
        throw ToolError(error.what());
    }
}

void negotiateBuses(host::Plugin& plugin, int channels) {
    const int32 inputs = plugin.busCount(kAudio, kInput);
    const int32 outputs = plugin.busCount(kAudio, kOutput);
    if (inputs < 1 || outputs < 1) throw ToolError("the plug-in has no audio input or no audio output");
    auto offer = [&](SpeakerArrangement main) {
        // The call takes the layout of all buses at once, so the main bus goes first and the
        // others are offered with the arrangement they already have.
        std::vector<SpeakerArrangement> in{main}, out{main};
        for (int32 i = 1; i < inputs; ++i) in.push_back(currentArrangement(plugin, kInput, i));
        for (int32 i = 1; i < outputs; ++i) out.push_back(currentArrangement(plugin, kOutput, i));
        return plugin.setBusArrangements(in, out) == kResultOk;
    };
    // Stereo is tried for mono input only after mono is refused. Any count other than 1 is treated
    // as stereo and has no fallback.
    const bool accepted = channels == 1 ? offer(SpeakerArr::kMono) || offer(SpeakerArr::kStereo) : offer(SpeakerArr::kStereo);
    if (!accepted) throw ToolError(std::string("the plug-in does not accept ") + (channels == 1 ? "mono" : "stereo") + " input");
    plugin.activateBus(kAudio, kInput, 0, true);
    plugin.activateBus(kAudio, kOutput, 0, true);
}

std::vector<TimedNote> scheduleNotes(const std::vector<MidiNote>& notes, double sampleRate) {
    std::vector<TimedNote> timed;
    for (const MidiNote& note : notes) {
        const auto pitch = static_cast<int16>(note.pitch);
        // Times round to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
        timed.push_back({std::llround(note.startSeconds * sampleRate), true, pitch});
        timed.push_back({std::llround(note.endSeconds * sampleRate), false, pitch});
    }
    // When one note ends at frame 22050 and the same pitch starts there, the off must come first
    // or it would cut the new note. Events equal in both frame and kind keep the order of the
    // input.
    std::stable_sort(timed.begin(), timed.end(), [](const TimedNote& a, const TimedNote& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });
    return timed;
}

int32 activateEventBus(host::Plugin& plugin) {
    if (plugin.busCount(kEvent, kInput) < 1) throw ToolError("--midi: the plug-in has no event input");
    // A plug-in without a bus of that name still works through index 0, which the check above
    // guarantees to exist.
    const int32 bus = plugin.findBus(kEvent, kInput, "Melody").value_or(0);
    plugin.activateBus(kEvent, kInput, bus, true);
    return bus;
}

} // namespace kv::tools
