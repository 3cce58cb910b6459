// The editor's window on Linux: an X11 child driven by the run loop that the host's frame offers.
#include "platform/editor_window.h"

#include "platform/dialogs/desktop_dialogs.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace kv::platform {

using namespace Steinberg;

namespace {

// With a reference the caller owns.
IPtr<Linux::IRunLoop> runLoopOf(IPlugFrame* frame) {
    if (!frame) return nullptr;
    void* runLoop = nullptr;
    if (frame->queryInterface(Linux::IRunLoop::iid, &runLoop) != kResultOk || !runLoop) return nullptr;
    return owned(static_cast<Linux::IRunLoop*>(runLoop));
}

} // namespace

std::unique_ptr<EditorWindow> openEditorWindow(void* parent, IPlugFrame* frame, int width, int height,
                                               WindowEvents& events, int timerMs) {
    const IPtr<Linux::IRunLoop> runLoop = runLoopOf(frame);
    if (!runLoop) return nullptr;
    return X11Window::create(reinterpret_cast<unsigned long>(parent), width, height, events, *runLoop, timerMs);
}

std::unique_ptr<Dialogs> makeEditorDialogs(IPlugFrame* frame, EditorWindow& window) {
    const IPtr<Linux::IRunLoop> runLoop = runLoopOf(frame);
    if (!runLoop) return nullptr;
    return makeDesktopDialogs(*runLoop, window.windowId());
}

} // namespace kv::platform
