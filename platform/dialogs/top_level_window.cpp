#include "platform/dialogs/top_level_window.h"

#include "platform/x11/x11_error_trap.h"

#include <X11/Xlib.h>

namespace kv::platform {

namespace {

bool isManaged(Display* display, ::Window window, Atom wmState) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                          &remaining, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None;
}

// A window manager that reparents puts its frame between the client and the root, so the
// window just below the root may be the frame; the client inside it is the one with WM_STATE.
// 0 when the window is not there.
::Window topLevelOn(Display* display, ::Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    ::Window current = window;
    ::Window belowRoot = 0;
    ::Window managed = 0;
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned childCount = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &childCount) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (wmState != None && isManaged(display, current, wmState)) managed = current;
        belowRoot = current;
        if (parent == 0 || parent == root) break;
        current = parent;
    }
    return managed != 0 ? managed : belowRoot;
}

} // namespace

unsigned long topLevelWindowOf(unsigned long window) {
    if (window == 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    // A window that has gone would otherwise end the host through Xlib's default handler.
    X11ErrorTrap errorTrap;
    const bool trapped = errorTrap.enrol(display);
    const ::Window topLevel = trapped ? topLevelOn(display, window) : 0;
    const bool failed = !trapped || errorTrap.errorCount() != 0;
    XCloseDisplay(display);
    errorTrap.leave();
    return failed ? 0 : topLevel;
}

} // namespace kv::platform
