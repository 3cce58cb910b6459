// What one key press types, as the editor wants it: Escape, Return, keypad Enter and BackSpace
// become the control codes of window_events.h, keypad digits and signs their characters, and
// anything else the text the input method produced (UTF-8), or without one the keysym's own
// character (Latin-1 and Unicode keysyms). Other control characters and keys that type nothing
// give nothing.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

namespace kv::platform {

std::u32string charactersOfKey(KeySym keysym, std::string_view utf8Text);

} // namespace kv::platform
