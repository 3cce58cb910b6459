// Applying the plug-in settings of a command line: parameter texts, state blobs, preset files,
// factory sounds and Scala tunings. Values reach the plug-in only through the host interface,
// as a DAW's would; the file formats and the sound generator are the component's own
// functions, run on a mirror of the plug-in's current values.
#pragma once

#include "common/session_options.h"

#include "component/component_model.h"
#include "host/plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::tools {

// Applies the steps in order. Throws ToolError naming the step that failed; steps before it
// stay applied.
void applySetupSteps(host::Plugin& plugin, const std::vector<SetupStep>& steps);

// The plug-in's banks, locks and editor settings from its state, with the live values read back
// exactly. Throws ToolError (after `origin`) when the state is not a Kelvora state.
std::unique_ptr<ComponentModel> mirrorOf(host::Plugin& plugin, const std::string& origin);

} // namespace kv::tools
