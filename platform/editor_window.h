// The editor's native window as this platform makes it: the one header through which the editor
// reaches its window, so that the editor itself names no window system. Each platform provides
// the window class `EditorWindow` (with resize, invalidate, setTimerPeriod, setCursor, takeFocus,
// hasFocus and releaseCapture), the VST 3 platform type it attaches to, and the two factory
// functions below.
// Main (user-interface) thread only.
#pragma once

#include "platform/dialogs/dialogs.h"
#include "platform/window_events.h"

#if defined(_WIN32)
#include "platform/win32/win32_window.h"
#else
#include "platform/x11/x11_window.h"
#endif

#include <memory>
#include <string_view>

namespace Steinberg {
class IPlugFrame;
}

namespace kv::platform {

#if defined(_WIN32)
using EditorWindow = Win32Window;
inline constexpr std::string_view kEditorPlatformType = "HWND";
#else
using EditorWindow = X11Window;
inline constexpr std::string_view kEditorPlatformType = "X11EmbedWindowID";
#endif

// A child window of the host's `parent` (the handle handed to IPlugView::attached) at (0, 0)
// with the given client size and window timer. Nothing when it cannot be made, or when `frame`
// lacks what this platform needs from the host (on Linux: its run loop).
std::unique_ptr<EditorWindow> openEditorWindow(void* parent, Steinberg::IPlugFrame* frame, int width, int height,
                                               WindowEvents& events, int timerMs);

// The platform's own file choosers and message box, owned by `window`. Destroy them before the
// window.
std::unique_ptr<Dialogs> makeEditorDialogs(Steinberg::IPlugFrame* frame, EditorWindow& window);

} // namespace kv::platform
