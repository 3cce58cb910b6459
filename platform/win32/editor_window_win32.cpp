// The editor's window on Windows: a Win32 child of the host's HWND; the host's message loop
// drives it, so the frame is not needed.
#include "platform/editor_window.h"

#include "platform/win32/win32_dialogs.h"

namespace kv::platform {

std::unique_ptr<EditorWindow> openEditorWindow(void* parent, Steinberg::IPlugFrame*, int width, int height,
                                               WindowEvents& events, int timerMs) {
    return Win32Window::create(parent, width, height, events, timerMs);
}

std::unique_ptr<Dialogs> makeEditorDialogs(Steinberg::IPlugFrame*, EditorWindow& window) {
    return makeWin32Dialogs(window.nativeHandle());
}

} // namespace kv::platform
