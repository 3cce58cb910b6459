/*
 * Carries out setup steps on a loaded plug-in, one after another, through its host interface.
 * Parameter texts and state blobs go straight to the plug-in. Presets, sounds and tunings first
 * take a ComponentModel copy of its current values, then run a component function on that copy,
 * whose edits reach the plug-in through a HostEditSink. The copy is taken anew for each such step,
 * so it includes what earlier steps changed. Failures are thrown as ToolError, which ends the run
 * of steps.
 */
#include "common/setup_steps.h"

#include "component/edit_sink.h"
#include "component/factory_sounds.h"
#include "component/preset_file.h"
#include "component/scala_import.h"
#include "component/state_stream.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kv::tools {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Forwards the component function's changes to the plug-in as host edits, which also queue
// them for the processor.
class HostEditSink final : public EditSink {
public:
    // Both arguments are kept as references, so the plug-in and the step that owns the origin text
    // must outlive the sink.
    HostEditSink(host::Plugin& plugin, const std::string& origin) : plugin_(plugin), origin_(origin) {}

    void setParameter(int id, double normalized) override {
        // Throwing is how a refusal gets out of the component function that is sending the edits;
        // the edits sent before it stay in the plug-in.
        if (plugin_.setParameter(static_cast<ParamID>(id), normalized) != kResultOk)
            throw ToolError(origin_ + ": the plug-in refused a value for parameter " + std::to_string(id));
    }
    // A tool run has no project to mark.
    void markDirty() override {}

private:
    host::Plugin& plugin_;
    const std::string& origin_;
};

void applyParameterText(host::Plugin& plugin, const SetupStep& step) {
    const auto id = plugin.findParameter(step.name);
    if (!id) throw ToolError("unknown parameter \"" + step.name + "\" (kelvora-render --list shows them all)");
    // The plug-in does the text conversion itself, so the accepted spellings are its own. The
    // result is the normalized value that setParameter takes.
    const auto value = plugin.parseValue(*id, step.text);
    if (!value) throw ToolError(step.origin + ": \"" + step.text + "\" is not a value of " + step.name);
    if (plugin.setParameter(*id, *value) != kResultOk) throw ToolError(step.origin + ": the plug-in refused the value");
}

std::vector<std::uint8_t> readWholeFile(const std::string& path, const std::string& origin) {
    // Binary mode keeps the bytes exactly as stored, with no line-end translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError(origin + ": cannot read the file");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw ToolError(origin + ": cannot read the file");
    return bytes;
}

void applyState(host::Plugin& plugin, const SetupStep& step) {
    // The file is read in full first, so one that cannot be opened leaves the plug-in as it was.
    if (plugin.loadState(readWholeFile(step.text, step.origin)) != kResultOk)
        throw ToolError(step.origin + ": the plug-in refused this state");
}

void applyPresetFile(host::Plugin& plugin, const SetupStep& step) {
    const auto model = mirrorOf(plugin, step.origin);
    // The current Bypass value is handed to the reader, which is why the mirror has to exist
    // before the file is read.
    const auto values = readPresetValues(std::filesystem::path(step.text), model->plainSnapshot()[kBypass]);
    if (!values) throw ToolError(step.origin + ": " + std::string(kPresetFileError));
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
    // Plain values are floating point, so the key is rounded to the nearest whole number: 6.9999
    // gives 7, where a bare cast would give 6.
    const int key = static_cast<int>(std::lround(model->plainSnapshot()[kKey]));
    const auto tuning = readScalaTuningFile(std::filesystem::path(step.text), key);
    if (!tuning) throw ToolError(step.origin + ": " + std::string(kTuningRefusedText.english));
    HostEditSink sink(plugin, step.origin);
    applyTuning(*tuning, *model, sink);
}

} // namespace

// The state's plain values have been through a conversion, so the live values are read back.
std::unique_ptr<ComponentModel> mirrorOf(host::Plugin& plugin, const std::string& origin) {
    auto model = std::make_unique<ComponentModel>();
    const auto state = plugin.saveState();
    if (!state || !decodeState(*model, *state)) throw ToolError(origin + ": the plug-in's state is not a Kelvora state");
    // This must follow decodeState, which fills the same model and would otherwise overwrite the
    // exact values. The loop relies on parameter ids running from 0 to kParamCount - 1.
    for (int id = 0; id < kParamCount; ++id) model->storeNormalized(id, plugin.normalizedValue(static_cast<ParamID>(id)));
    return model;
}

void applySetupSteps(host::Plugin& plugin, const std::vector<SetupStep>& steps) {
    for (const SetupStep& step : steps) {
        // There is no default case, so a compiler can warn when a new kind of step is added
        // without a branch here.
        switch (step.kind) {
        case SetupStep::Kind::parameterText: applyParameterText(plugin, step); break;
        case SetupStep::Kind::state: applyState(plugin, step); break;
        case SetupStep::Kind::preset: applyPresetFile(plugin, step); break;
        case SetupStep::Kind::sound: applySound(plugin, step); break;
        case SetupStep::Kind::tuning: applyTuningFile(plugin, step); break;
        }
    }
}

} // namespace kv::tools
