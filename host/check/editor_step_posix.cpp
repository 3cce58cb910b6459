// On Linux the editor is driven by the editor tests and kelvora-snapshot through an X server;
// this tool's editor step is the Windows build's.
#include "host/check/editor_step.h"

namespace kv::hostcheck {

EditorStepResult openEditorAndPaint(Steinberg::Vst::IEditController&, const std::filesystem::path&) {
    return {false, "the editor step runs in the Windows build only"};
}

} // namespace kv::hostcheck
