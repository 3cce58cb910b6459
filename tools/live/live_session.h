// One run of kelvora-live on the main thread: the plug-in set up as a DAW would, the server's
// ports registered and connected, the editor window and its run loop, the saved state, and the
// reports of what the server does meanwhile.
#pragma once

#include "live/options.h"

namespace kv::live {

// Runs until the window closes, SIGINT, SIGTERM or SIGHUP arrives, or the server goes away; the
// state is saved on the way out. Answers the exit status (0, or 1 when the server went away or
// the plug-in could not follow it). Throws ToolError for what stops it from starting.
int runLive(const LiveOptions& options);

} // namespace kv::live
