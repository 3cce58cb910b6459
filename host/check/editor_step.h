// The editor step of kelvora-host-check: the plug-in's editor opened in a parent window of the
// host's own, one frame painted, then closed.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <filesystem>
#include <string>

namespace kv::hostcheck {

struct EditorStepResult {
    bool ok = false;
    std::string detail;   // what failed, or what was seen
};

// Creates the "editor" view, attaches it to a new top-level window for this platform's type,
// lets the message loop paint it, reads back the painted client area (written as a BMP to
// `picture` when it is not empty) and requires more than one colour in it, then removes the view
// and closes the window.
EditorStepResult openEditorAndPaint(Steinberg::Vst::IEditController& controller, const std::filesystem::path& picture);

} // namespace kv::hostcheck
