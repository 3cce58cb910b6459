#include "window_manager.h"

#include <X11/Xlib.h>

#include <vector>

namespace kv::tools::testing {

int closeTopLevelWindows(const std::string& displayName, const std::string& title) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> titled;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name) titled.push_back(children[i]);
            if (name != nullptr) XFree(name);
        }
        if (children != nullptr) XFree(children);
    }
    for (const Window window : titled) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        // No event mask: the event goes to the client that made the window, as the ICCCM says.
        XSendEvent(display, window, False, NoEventMask, &close);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return static_cast<int>(titled.size());
}

} // namespace kv::tools::testing
