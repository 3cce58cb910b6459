// The editor's native window on Linux: an X11 child of the host's window on a display
// connection of its own, driven entirely from the host's run loop (Steinberg::Linux::IRunLoop):
// the connection's file descriptor and the window timer are registered there, so the editor
// owns no thread. Frames are drawn into a client-side pixel buffer and presented with
// XShmPutImage (XPutImage where shared memory is unavailable).
// Main (user-interface) thread only.
#pragma once

#include "platform/window_events.h"

#include <memory>

namespace Steinberg::Linux {
class IRunLoop;
}

namespace kv::platform {

struct X11WindowOptions {
    // False presents every frame with XPutImage even where MIT-SHM works.
    bool sharedMemory = true;
};

class X11Window {
public:
    // Opens a connection, creates a mapped child window of `parent` (an X11 window id) at
    // (0, 0) with the given size, registers the connection and a timer of `timerMs` on the run
    // loop. Nothing (and nothing left registered) when any of that fails.
    static std::unique_ptr<X11Window> create(unsigned long parent, int width, int height, WindowEvents& events,
                                             Steinberg::Linux::IRunLoop& runLoop, int timerMs,
                                             X11WindowOptions options = {});
    // Unregisters from the run loop, destroys the window and closes the connection, in that
    // order. Safe when the parent window is already gone.
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    unsigned long windowId() const;
    int width() const;
    int height() const;

    // Moves the window to (0, 0) with the new size and repaints it.
    void resize(int width, int height);
    // The whole window is painted once the events at hand have been handled.
    void invalidate();
    // The same timer again with another period.
    void setTimerPeriod(int timerMs);
    void setCursor(PointerShape shape);
    // Keyboard focus to this window (for typing into the editor's entry box).
    void takeFocus();
    bool hasFocus() const;
    // Ends a pointer grab the window holds, if any.
    void releaseCapture();
    // True once a frame has gone out through MIT-SHM; false while frames use XPutImage.
    bool presentsThroughSharedMemory() const;

    struct Impl;

private:
    explicit X11Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::platform
