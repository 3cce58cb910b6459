// The dialogs on a Linux desktop: its own chooser and message box, shown by zenity or, where only
// that is installed, kdialog (found on PATH at each request). The tool runs as a child process
// with an argument vector, never through a shell; its answer arrives on its standard output,
// which the host's run loop watches, so the host never waits for the user.
#pragma once

#include "platform/dialogs/dialogs.h"

#include <memory>

namespace Steinberg::Linux {
class IRunLoop;
}

namespace kv::platform {

// `ownerWindow`: an X11 window id of the editor (its own window or the host's parent), 0 for
// none. Dialogs are made transient for its top-level window, so that the window manager keeps
// them above the host. The run loop is kept referenced for the object's lifetime; destroying
// the object ends a dialog still open, as cancelAll does.
std::unique_ptr<Dialogs> makeDesktopDialogs(Steinberg::Linux::IRunLoop& runLoop, unsigned long ownerWindow);

} // namespace kv::platform
