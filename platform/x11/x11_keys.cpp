#include "platform/x11/x11_keys.h"

#include "platform/window_events.h"

#include <X11/keysym.h>

namespace kv::platform {

namespace {

constexpr KeySym kUnicodeKeysymBase = 0x01000000;

// Malformed sequences are skipped byte by byte.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string characters;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = valid && (next & 0xC0) == 0x80;
            character = (character << 6) | (next & 0x3F);
        }
        i += valid ? static_cast<std::size_t>(length) : 1;
        if (valid) characters.push_back(character);
    }
    return characters;
}

char32_t keypadCharacter(KeySym keysym) {
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<char32_t>(U'0' + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_KP_Decimal: return U'.';
    case XK_KP_Separator: return U',';
    case XK_KP_Add: return U'+';
    case XK_KP_Subtract: return U'-';
    default: return 0;
    }
}

char32_t characterOfKeysym(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    if (keysym >= kUnicodeKeysymBase + 0xA0 && keysym <= kUnicodeKeysymBase + 0x10FFFF)
        return static_cast<char32_t>(keysym - kUnicodeKeysymBase);
    return 0;
}

} // namespace

std::u32string charactersOfKey(KeySym keysym, std::string_view utf8Text) {
    switch (keysym) {
    case XK_Escape: return {kCharEscape};
    case XK_Return:
    case XK_KP_Enter: return {kCharEnter};
    case XK_BackSpace: return {kCharBackspace};
    default: break;
    }
    if (const char32_t keypad = keypadCharacter(keysym)) return {keypad};
    std::u32string typed;
    const std::u32string text = utf8Text.empty() ? std::u32string(1, characterOfKeysym(keysym)) : decodeUtf8(utf8Text);
    for (const char32_t character : text) {
        if (character >= 0x20 && character != 0x7F) typed.push_back(character);
    }
    return typed;
}

} // namespace kv::platform
