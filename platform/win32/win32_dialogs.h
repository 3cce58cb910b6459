// The dialogs on Windows: the common open and save dialogs and the message box, owned by the
// editor's window. They are modal, so a request only posts itself to a message-only window of
// ours and returns; the dialog runs when the host's message loop delivers that message, and its
// answer follows when it closes, as the Dialogs interface promises.
#pragma once

#include "platform/dialogs/dialogs.h"

#include <memory>

namespace kv::platform {

// `ownerWindow`: the HWND that owns the dialogs (the editor's window); null for none.
std::unique_ptr<Dialogs> makeWin32Dialogs(void* ownerWindow);

} // namespace kv::platform
