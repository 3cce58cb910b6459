// What a window manager does for a user on a test's private X display, kept apart from the tests
// themselves because Xlib's macros clash with GoogleTest's.
#pragma once

#include <string>

namespace kv::tools::testing {

// Sends every top-level window of that title the ICCCM close request (WM_DELETE_WINDOW), as a
// window manager does when its close button is pressed. Answers how many windows it asked;
// -1 when the display cannot be opened.
int closeTopLevelWindows(const std::string& displayName, const std::string& title);

} // namespace kv::tools::testing
