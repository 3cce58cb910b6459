// Keeps X errors on the editor's own display connections from ending the host. Xlib's error
// handler is one per process and the host may have installed its own, so every connection of
// ours is enrolled here: errors on an enrolled connection are counted and swallowed, errors on
// any other connection go to the handler that was installed before ours. Ours is installed when
// the first connection enrols and the previous one put back when the last leaves, in whatever
// order the editors close. Enrol and leave on one thread; the handler itself may run on any.
#pragma once

#include <X11/Xlib.h>

namespace kv::platform {

class X11ErrorTrap {
public:
    // False when too many connections are enrolled; the connection is then not protected.
    bool enrol(Display* display);
    // After the connection's last request (XCloseDisplay included), so its errors stay swallowed.
    void leave();
    // Errors seen on the connection since it enrolled.
    unsigned errorCount() const;

    X11ErrorTrap() = default;
    ~X11ErrorTrap() { leave(); }
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

private:
    int slot_ = -1;
};

} // namespace kv::platform
