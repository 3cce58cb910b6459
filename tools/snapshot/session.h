// One run of kelvora-snapshot: the plug-in loaded and processing, its editor open in the editor
// host, the gestures made, the screenshot and the state record written.
#pragma once

#include "snapshot/options.h"

namespace kv::snapshot {

// Throws ToolError (host failures included) with a message for the user.
void takeSnapshot(const SnapshotOptions& options);

} // namespace kv::snapshot
