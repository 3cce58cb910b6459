/*
 * Takes what the two save options need out of the plug-in into memory first, and puts it on disk
 * in a separate step, so a caller can do other work between the two. An option left empty leaves
 * its optional unset, and the write step then skips that file.
 */
#include "render/settings.h"

#include "common/setup_steps.h"

#include "component/atomic_file.h"
#include "component/factory_sounds.h"
#include "component/preset_file.h"

#include <filesystem>
#include <string>

namespace kv::render {

using tools::ToolError;

SettingsFiles captureSettingsFiles(host::Plugin& plugin, const RenderOptions& options) {
    SettingsFiles files;
    if (!options.savePresetPath.empty())
        files.presetValues = tools::mirrorOf(plugin, "--save-preset " + options.savePresetPath)->plainSnapshot();
    if (!options.saveStatePath.empty()) {
        files.state = plugin.saveState();
        if (!files.state) throw ToolError("--save-state " + options.saveStatePath + ": the plug-in gave no state");
    }
    return files;
}

void writeSettingsFiles(const SettingsFiles& files, const RenderOptions& options) {
    if (files.presetValues && !writePresetFile(std::filesystem::path(options.savePresetPath), *files.presetValues))
        throw ToolError("--save-preset " + options.savePresetPath + ": " + std::string(kPresetFileError));
    // The preset goes first, so one already written stays on disk when the state write fails.
    if (files.state && !writeFileAtomically(std::filesystem::path(options.saveStatePath), *files.state))
        throw ToolError("--save-state " + options.saveStatePath + ": cannot write the file");
}

void listSounds(std::FILE* out) {
    for (int family = 0; family < kSoundFamilies; ++family) {
        std::fprintf(out, "%s\n", std::string(soundFamilyName(family)).c_str());
        for (int variant = 0; variant < kSoundsPerFamily; ++variant) {
            // Indices run on across the families: with 8 sounds in each, variant 3 of family 2
            // would be 2 * 8 + 3 = 19.
            const int index = family * kSoundsPerFamily + variant;
            std::fprintf(out, "  %3d  %s\n", index, soundName(index).c_str());
        }
    }
}

} // namespace kv::render
