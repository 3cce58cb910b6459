// A user at the keyboard and mouse, played through the XTEST extension on a display connection of
// its own (so it is another client than the host and the plug-in). Positions are pixels relative
// to a window, normally the host's parent window. Every gesture has reached the server when the
// call returns; the plug-in sees it once the host's run loop turns.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kv::host {

enum class MouseButton { left = 1, middle = 2, right = 3 };

class XTestInput {
public:
    // Throws HostError when the display cannot be opened or has no XTEST.
    XTestInput(const std::string& displayName, unsigned long window);
    // Releases whatever is still held and gives back the keycodes it borrowed.
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    void moveTo(int x, int y);
    // `delayMs`: how long the server waits before it takes the event (its time stamp moves on
    // by as much).
    void press(MouseButton button, unsigned long delayMs = 0);
    void release(MouseButton button);
    void click(int x, int y, MouseButton button = MouseButton::left);
    void doubleClick(int x, int y);
    // Positive notches scroll up (button 4), negative down (button 5).
    void wheel(int x, int y, int notches);
    void holdShift(bool held);
    // Every character, including those the keyboard map lacks (a spare keycode is mapped to them
    // for the life of this object).
    void typeText(std::string_view utf8);
    // One key by keysym name ("Escape", "Return", "KP_Enter", "BackSpace", "KP_1"); false when
    // no keysym has that name.
    bool tapKey(std::string_view keysymName);

    // Another client moves the keyboard focus to the root window.
    void focusRootWindow();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::host
