/*
 * Plays mouse and keyboard input into an X server with XTEST requests. Text is split into code
 * points, each is turned into a keysym, and keyOf finds a keycode for it or maps a spare one,
 * which tap then presses and releases. Impl also records held buttons, a held Shift and borrowed
 * keycodes, because tap must respect the Shift state and the destructor has to undo all three.
 * Gestures end with a sync, so their requests are processed in call order before control returns.
 */
#include "host/xtest_input.h"

#include "host/module.h"
#include "host/strings.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace kv::host {

namespace {

constexpr KeySym kUnicodeKeysymBase = 0x01000000;

// Latin-1 keysyms are their code points; every other character has a Unicode keysym.
KeySym keysymOfCharacter(char32_t character) {
    if (character == U'\n') return XK_Return;
    // U+00E9 is returned unchanged as 0xE9, while U+20AC falls through to 0x010020AC.
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
    return kUnicodeKeysymBase + character;
}

std::u32string codePoints(std::string_view utf8) {
    const std::u16string units = toUtf16(utf8);
    std::u32string characters;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
            // Joins a surrogate pair and consumes its second unit: D83D DE00 becomes U+1F600.
            characters.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            characters.push_back(unit);
        }
    }
    return characters;
}

} // namespace

struct XTestInput::Impl {
    struct Key {
        KeyCode code;
        bool shifted;
    };

    // XSync sends the buffered requests and waits until the server has processed them; False
    // leaves received events in the queue.
    void sync() { XSync(display, False); }
    std::optional<Key> keyOf(KeySym keysym);
    KeyCode borrowKeycode(KeySym keysym);
    void tap(Key key);

    Display* display = nullptr;
    ::Window window = 0;
    int screen = 0;
    KeyCode shiftKey = 0;
    bool shiftHeld = false;
    std::vector<MouseButton> buttonsHeld;
    std::vector<KeyCode> spareKeycodes;
    // Each mapped spare with its current keysym, used to find it again and to clear the mapping at
    // the end.
    std::vector<std::pair<KeyCode, KeySym>> borrowed;
    std::size_t nextSpare = 0;
};

std::optional<XTestInput::Impl::Key> XTestInput::Impl::keyOf(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code != 0) {
        int perKeycode = 0;
        // A keycode alone is not enough, since the keysym may sit on a level that neither a plain
        // nor a shifted press reaches. Only the first two levels count as a match; otherwise a
        // spare keycode is used.
        KeySym* symbols = XGetKeyboardMapping(display, code, 1, &perKeycode);
        std::optional<Key> key;
        if (symbols != nullptr) {
            // Shift does not reach the second level of keypad keys on every keyboard map.
            if (perKeycode > 0 && symbols[0] == keysym) key = Key{code, false};
            else if (perKeycode > 1 && symbols[1] == keysym && !IsKeypadKey(keysym)) key = Key{code, true};
            XFree(symbols);
        }
        if (key) return key;
    }
    const KeyCode spare = borrowKeycode(keysym);
    if (spare == 0) return std::nullopt;
    return Key{spare, false};
}

// Borrowed keycodes keep their keysym until this object ends: the plug-in looks the keysym up
// when it handles the event, possibly after the next character has been typed.
KeyCode XTestInput::Impl::borrowKeycode(KeySym keysym) {
    for (const auto& [code, symbol] : borrowed) {
        if (symbol == keysym) return code;
    }
    if (spareKeycodes.empty()) return 0;
    // Spares are handed out in turn and wrap around: with three of them, the fourth new keysym
    // takes over the first keycode, and its entry in borrowed is overwritten below.
    const KeyCode code = spareKeycodes[nextSpare++ % spareKeycodes.size()];
    // Both levels get the keysym, so the key gives the same result with or without Shift.
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(display, code, 2, symbols, 1);
    sync();
    const auto reused = std::find_if(borrowed.begin(), borrowed.end(), [&](const auto& entry) { return entry.first == code; });
    if (reused != borrowed.end()) reused->second = keysym; else borrowed.emplace_back(code, keysym);
    return code;
}

void XTestInput::Impl::tap(Key key) {
    // When holdShift already has the key down, tap leaves it alone; releasing it here would end
    // the caller's hold.
    const bool pressShift = key.shifted && !shiftHeld;
    // The last argument of the XTEST calls is a delay in milliseconds. CurrentTime is 0, so the
    // event is taken without waiting.
    if (pressShift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(display, key.code, True, CurrentTime);
    XTestFakeKeyEvent(display, key.code, False, CurrentTime);
    if (pressShift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    sync();
}

XTestInput::XTestInput(const std::string& displayName, unsigned long window) : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(displayName.c_str());
    if (impl_->display == nullptr) throw HostError("cannot open the X display " + displayName);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(impl_->display, &eventBase, &errorBase, &major, &minor)) {
        // The destructor does not run when a constructor throws, so the connection has to be
        // closed here.
        XCloseDisplay(impl_->display);
        throw HostError("the X display " + displayName + " has no XTEST extension");
    }
    impl_->window = window;
    impl_->screen = DefaultScreen(impl_->display);
    impl_->shiftKey = XKeysymToKeycode(impl_->display, XK_Shift_L);
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(impl_->display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    const int count = maxKeycode - minKeycode + 1;
    KeySym* symbols = XGetKeyboardMapping(impl_->display, static_cast<KeyCode>(minKeycode), count, &perKeycode);
    if (symbols != nullptr) {
        for (int i = 0; i < count; ++i) {
            bool unused = true;
            // The table holds perKeycode entries for each keycode in a row. A keycode is spare
            // only if its whole row is NoSymbol.
            for (int k = 0; k < perKeycode; ++k) unused = unused && symbols[i * perKeycode + k] == NoSymbol;
            if (unused) impl_->spareKeycodes.push_back(static_cast<KeyCode>(minKeycode + i));
        }
        XFree(symbols);
    }
}

XTestInput::~XTestInput() {
    // Fake presses change the state of the whole server, so held buttons and Shift are released
    // before the connection closes.
    for (const MouseButton button : impl_->buttonsHeld)
        XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), False, CurrentTime);
    if (impl_->shiftHeld) XTestFakeKeyEvent(impl_->display, impl_->shiftKey, False, CurrentTime);
    for (const auto& entry : impl_->borrowed) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(impl_->display, entry.first, 2, none, 1);
    }
    XCloseDisplay(impl_->display);
}

void XTestInput::moveTo(int x, int y) {
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // XTEST motion takes root coordinates. For a window whose origin is at 100,50 on the root, the
    // point 10,20 becomes 110,70. Translating on each call follows a window that has moved.
    XTranslateCoordinates(impl_->display, impl_->window, RootWindow(impl_->display, impl_->screen), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(impl_->display, impl_->screen, rootX, rootY, CurrentTime);
    impl_->sync();
}

void XTestInput::press(MouseButton button, unsigned long delayMs) {
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), True, delayMs);
    impl_->buttonsHeld.push_back(button);
    impl_->sync();
}

void XTestInput::release(MouseButton button) {
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), False, CurrentTime);
    // Removes every entry for the button, so two presses followed by one release leave nothing for
    // the destructor to release.
    std::erase(impl_->buttonsHeld, button);
    impl_->sync();
}

void XTestInput::click(int x, int y, MouseButton button) {
    moveTo(x, y);
    press(button);
    release(button);
}

void XTestInput::doubleClick(int x, int y) {
    click(x, y);
    // The second click sends no motion, so the pointer stays where the first one left it.
    press(MouseButton::left);
    release(MouseButton::left);
}

void XTestInput::wheel(int x, int y, int notches) {
    moveTo(x, y);
    // X reports wheel steps as button clicks, so -2 gives two clicks of button 5. With 0 the
    // pointer only moves.
    const unsigned button = notches > 0 ? Button4 : Button5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(impl_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(impl_->display, button, False, CurrentTime);
    }
    impl_->sync();
}

void XTestInput::holdShift(bool held) {
    // Repeated calls with the same state send nothing, which keeps shiftHeld in step with the
    // presses sent.
    if (held == impl_->shiftHeld) return;
    XTestFakeKeyEvent(impl_->display, impl_->shiftKey, held ? True : False, CurrentTime);
    impl_->shiftHeld = held;
    impl_->sync();
}

void XTestInput::typeText(std::string_view utf8) {
    for (const char32_t character : codePoints(utf8)) {
        // A character with no keycode, because the keyboard has no spare, is skipped and typing
        // goes on.
        if (const auto key = impl_->keyOf(keysymOfCharacter(character))) impl_->tap(*key);
    }
}

bool XTestInput::tapKey(std::string_view keysymName) {
    // The copy supplies the terminating NUL that a string_view need not have.
    const KeySym keysym = XStringToKeysym(std::string(keysymName).c_str());
    if (keysym == NoSymbol) return false;
    const auto key = impl_->keyOf(keysym);
    // Also false when the keysym exists but neither the keyboard map nor a spare keycode can
    // provide it.
    if (!key) return false;
    impl_->tap(*key);
    return true;
}

void XTestInput::focusRootWindow() {
    XSetInputFocus(impl_->display, RootWindow(impl_->display, impl_->screen), RevertToNone, CurrentTime);
    impl_->sync();
}

} // namespace kv::host
