/*
 * Converts text between UTF-16 and UTF-8 one code point at a time: each reader decodes a code
 * point and passes it to the append helper of the other encoding. Malformed input that a reader
 * detects becomes U+FFFD, and the conversion carries on instead of failing. copyToBuffer builds on
 * toUtf16 to fill fixed arrays.
 */
#include "host/strings.h"

#include <algorithm>

namespace kv::host {

namespace {

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits go into the lead byte and six into each byte
        // after it.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // U+1F600 leaves 0xF600 here, whose upper ten bits give D83D and lower ten DE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

std::string toUtf8(const Steinberg::char16* text, std::size_t maxChars) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < maxChars && text[i] != 0; ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        // The bound keeps the look-ahead inside maxChars, so a pair cut in two by the limit yields
        // U+FFFD.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < maxChars) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? kReplacement : unit);
    }
    return out;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // The mask keeps the payload of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = valid && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        appendUtf16(out, valid && code <= 0x10FFFF ? code : kReplacement);
        // After a bad continuation byte only the lead is skipped, so the bytes C3 41 give U+FFFD
        // and then the letter A.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

void copyToBuffer(std::string_view text, Steinberg::char16* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const std::u16string wide = toUtf16(text);
    // One unit is kept back for the terminator: a capacity of 128 takes at most 127 UTF-16 units.
    const std::size_t count = std::min(wide.size(), capacity - 1);
    std::copy_n(wide.begin(), count, buffer);
    buffer[count] = 0;
}

} // namespace kv::host
