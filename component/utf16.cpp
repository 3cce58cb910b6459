/*
 * Converts text between UTF-8, UTF-16 and UTF-32, turning malformed input into U+FFFD rather than
 * failing. Both directions go through single code points: decodeUtf8 feeds the bounded UTF-16
 * writer, and appendUtf8 builds every UTF-8 result. The string version of the UTF-16 conversion
 * wraps the bounded one with a buffer that is always large enough.
 */
#include "component/utf16.h"

namespace kv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at text[i] and advances i.
char32_t decodeUtf8(std::string_view text, size_t& i) {
    // Goes through unsigned char, as a negative char would break the comparisons and masks.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed and is decoded afresh next time: C3 41 gives U+FFFD
        // and then "A".
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Rejects longer forms than needed, such as C0 80 for 0, and surrogate values.
    const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

} // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf32ToUtf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) appendUtf8(out, c);
    return out;
}

void copyUtf8ToUtf16(std::string_view text, char16_t* out, size_t capacity) {
    if (capacity == 0) return;
    size_t written = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = decodeUtf8(text, i);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        // The >= keeps one unit free for the terminating zero.
        if (written + units >= capacity) break;
        if (units == 2) {
            // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
            out[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[written++] = static_cast<char16_t>(cp);
        }
    }
    out[written] = 0;
}

std::u16string utf8ToUtf16(std::string_view text) {
    // One unit per byte suffices: each unit uses up at least one byte, and a pair uses four.
    std::u16string out(text.size() + 1, u'\0');
    copyUtf8ToUtf16(text, out.data(), out.size());
    // Cuts at the first zero, so a U+0000 inside the text ends the result.
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

std::string utf16ToUtf8(const char16_t* text, size_t maxUnits) {
    std::string out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace kv
