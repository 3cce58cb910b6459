// What a window manager does for a user on a test's private X display, kept apart from the tests
// themselves because Xlib's macros clash with GoogleTest's.
#pragma once

#include <string>
#include <vector>

namespace kv::tools::testing {

// The top-level windows of that title (WM_NAME); empty when the display cannot be opened.
std::vector<unsigned long> topLevelWindows(const std::string& displayName, const std::string& title);

// Sends the window the ICCCM close request (WM_DELETE_WINDOW), as a window manager does when its
// close button is pressed. False when the display cannot be opened.
bool requestClose(const std::string& displayName, unsigned long window);

} // namespace kv::tools::testing
