/*
 * Finds windows by title and asks them to close, acting as an ordinary X client. Each call opens
 * its own connection and drops it on return, so the functions share only the window ids passed
 * between them.
 */
#include "window_manager.h"

#include <X11/Xlib.h>

#include <memory>

namespace kv::tools::testing {

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// A null display is left alone by unique_ptr, so callers need only test the handle.
DisplayHandle open(const std::string& displayName) { return {XOpenDisplay(displayName.c_str()), &XCloseDisplay}; }

} // namespace

std::vector<unsigned long> topLevelWindows(const std::string& displayName, const std::string& title) {
    std::vector<unsigned long> found;
    const DisplayHandle display = open(displayName);
    if (!display) return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Lists only direct children of the root; a window reparented into a frame would not be found.
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        // The title must match exactly. Xlib allocates the name, so it is freed whether or not it
        // matched.
        if (XFetchName(display.get(), children[i], &name) != 0 && name != nullptr && title == name) found.push_back(children[i]);
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

bool requestClose(const std::string& displayName, unsigned long window) {
    const DisplayHandle display = open(displayName);
    if (!display) return false;
    // Zeroed, so the data fields not set below are sent as 0.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // No event mask: the event goes to the client that made the window, as the ICCCM says.
    XSendEvent(display.get(), window, False, NoEventMask, &close);
    // Waits until the server has handled the request, not until the client has closed, so true
    // does not mean the window is gone.
    XSync(display.get(), False);
    return true;
}

} // namespace kv::tools::testing
