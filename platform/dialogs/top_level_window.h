// The window a dialog should stay above: the top-level window that holds the editor.
#pragma once

namespace kv::platform {

// The top-level ancestor of the X11 window `window` on $DISPLAY: the highest one that the
// window manager manages (it carries WM_STATE), else the one just below the root. 0 when the
// display cannot be opened or the window does not exist (any more).
unsigned long topLevelWindowOf(unsigned long window);

} // namespace kv::platform
