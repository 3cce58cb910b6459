// The editor's native window on Windows: a Win32 child of the host's window with a window class
// of its own (one per window, so that two editors never share a class), a window timer, pointer
// capture, leave tracking, system cursors and keyboard focus. Frames are drawn into a top-down
// 32-bit DIB section of the client size and copied to the window's device context, so the
// background is never erased and nothing flickers.
// Main (user-interface) thread only: the host's message loop delivers everything.
#pragma once

#include "platform/window_events.h"

#include <memory>

namespace kv::platform {

class Win32Window {
public:
    // A visible child window of `parent` (an HWND) at (0, 0) with the given client size, and
    // timer 1 with a period of `timerMs`. Nothing (no class left registered) when that fails.
    static std::unique_ptr<Win32Window> create(void* parent, int width, int height, WindowEvents& events, int timerMs);
    // Destroys the window (if its parent has not already) and unregisters its class.
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // The HWND; null once the window is gone with its parent.
    void* nativeHandle() const;
    int width() const;
    int height() const;

    // Moves the window to (0, 0) with the new size and repaints it.
    void resize(int width, int height);
    // The whole client area is painted at the next paint message.
    void invalidate();
    // Restarts timer 1 with another period.
    void setTimerPeriod(int timerMs);
    void setCursor(PointerShape shape);
    // Keyboard focus to this window (for typing into the editor's entry box). While the window
    // has the focus it asks a dialog host for every key, Enter, Escape and Tab included.
    void takeFocus();
    bool hasFocus() const;
    // Ends the pointer capture the window holds, if any.
    void releaseCapture();

    struct Impl;

private:
    explicit Win32Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::platform
