#include "render/settings.h"

#include "component/atomic_file.h"
#include "component/component_model.h"
#include "component/edit_sink.h"
#include "component/factory_sounds.h"
#include "component/preset_file.h"
#include "component/scala_import.h"
#include "component/state_stream.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace kv::render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Forwards the component function's changes to the plug-in as host edits, which also queue
// them for the processor.
class HostEditSink final : public EditSink {
public:
    HostEditSink(host::Plugin& plugin, const std::string& origin) : plugin_(plugin), origin_(origin) {}

    void setParameter(int id, double normalized) override {
        if (plugin_.setParameter(static_cast<ParamID>(id), normalized) != kResultOk)
            throw RenderError(origin_ + ": the plug-in refused a value for parameter " + std::to_string(id));
    }
    // A tool run has no project to mark.
    void markDirty() override {}

private:
    host::Plugin& plugin_;
    const std::string& origin_;
};

// Banks and preset locks come from the plug-in's state; the live values are then read back
// exactly, since the state's plain values have been through a conversion.
std::unique_ptr<ComponentModel> mirrorOf(host::Plugin& plugin, const std::string& origin) {
    auto model = std::make_unique<ComponentModel>();
    const auto state = plugin.saveState();
    if (!state || !decodeState(*model, *state)) throw RenderError(origin + ": the plug-in's state is not a Kelvora state");
    for (int id = 0; id < kParamCount; ++id) model->storeNormalized(id, plugin.normalizedValue(static_cast<ParamID>(id)));
    return model;
}

void applyParameterText(host::Plugin& plugin, const SetupStep& step) {
    const auto id = plugin.findParameter(step.name);
    if (!id) throw RenderError("unknown parameter \"" + step.name + "\" (kelvora-render --list shows them all)");
    const auto value = plugin.parseValue(*id, step.text);
    if (!value) throw RenderError(step.origin + ": \"" + step.text + "\" is not a value of " + step.name);
    if (plugin.setParameter(*id, *value) != kResultOk) throw RenderError(step.origin + ": the plug-in refused the value");
}

std::vector<std::uint8_t> readWholeFile(const std::string& path, const std::string& origin) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RenderError(origin + ": cannot read the file");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw RenderError(origin + ": cannot read the file");
    return bytes;
}

void applyState(host::Plugin& plugin, const SetupStep& step) {
    if (plugin.loadState(readWholeFile(step.text, step.origin)) != kResultOk)
        throw RenderError(step.origin + ": the plug-in refused this state");
}

void applyPresetFile(host::Plugin& plugin, const SetupStep& step) {
    const auto model = mirrorOf(plugin, step.origin);
    const auto values = readPresetValues(std::filesystem::path(step.text), model->plainSnapshot()[kBypass]);
    if (!values) throw RenderError(step.origin + ": " + std::string(kPresetFileError));
    HostEditSink sink(plugin, step.origin);
    applyPreset(*values, *model, sink);
}

void applySound(host::Plugin& plugin, const SetupStep& step) {
    const auto model = mirrorOf(plugin, step.origin);
    HostEditSink sink(plugin, step.origin);
    loadSound(step.soundIndex, *model, sink);
}

void applyTuningFile(host::Plugin& plugin, const SetupStep& step) {
    const auto model = mirrorOf(plugin, step.origin);
    const int key = static_cast<int>(std::lround(model->plainSnapshot()[kKey]));
    const auto tuning = readScalaTuningFile(std::filesystem::path(step.text), key);
    if (!tuning) throw RenderError(step.origin + ": " + std::string(kTuningRefusedText.english));
    HostEditSink sink(plugin, step.origin);
    applyTuning(*tuning, *model, sink);
}

} // namespace

void applySetupSteps(host::Plugin& plugin, const std::vector<SetupStep>& steps) {
    for (const SetupStep& step : steps) {
        switch (step.kind) {
        case SetupStep::Kind::parameterText: applyParameterText(plugin, step); break;
        case SetupStep::Kind::state: applyState(plugin, step); break;
        case SetupStep::Kind::preset: applyPresetFile(plugin, step); break;
        case SetupStep::Kind::sound: applySound(plugin, step); break;
        case SetupStep::Kind::tuning: applyTuningFile(plugin, step); break;
        }
    }
}

SettingsFiles captureSettingsFiles(host::Plugin& plugin, const RenderOptions& options) {
    SettingsFiles files;
    if (!options.savePresetPath.empty())
        files.presetValues = mirrorOf(plugin, "--save-preset " + options.savePresetPath)->plainSnapshot();
    if (!options.saveStatePath.empty()) {
        files.state = plugin.saveState();
        if (!files.state) throw RenderError("--save-state " + options.saveStatePath + ": the plug-in gave no state");
    }
    return files;
}

void writeSettingsFiles(const SettingsFiles& files, const RenderOptions& options) {
    if (files.presetValues && !writePresetFile(std::filesystem::path(options.savePresetPath), *files.presetValues))
        throw RenderError("--save-preset " + options.savePresetPath + ": " + std::string(kPresetFileError));
    if (files.state && !writeFileAtomically(std::filesystem::path(options.saveStatePath), *files.state))
        throw RenderError("--save-state " + options.saveStatePath + ": cannot write the file");
}

void listSounds(std::FILE* out) {
    for (int family = 0; family < kSoundFamilies; ++family) {
        std::fprintf(out, "%s\n", std::string(soundFamilyName(family)).c_str());
        for (int variant = 0; variant < kSoundsPerFamily; ++variant) {
            const int index = family * kSoundsPerFamily + variant;
            std::fprintf(out, "  %3d  %s\n", index, soundName(index).c_str());
        }
    }
}

} // namespace kv::render
