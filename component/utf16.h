// UTF-8 <-> UTF-16 at the host boundary: the catalogue and text rules work in UTF-8, VST 3
// strings are UTF-16. The editor keeps typed text as code points (UTF-32).
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

namespace kv {

// Writes text into out[0..capacity) with a terminating zero, cutting at capacity - 1 code
// units (never inside a surrogate pair). Invalid UTF-8 bytes become U+FFFD.
void copyUtf8ToUtf16(std::string_view text, char16_t* out, size_t capacity);

std::u16string utf8ToUtf16(std::string_view text);

// One code point (at most U+10FFFF) onto the end of out.
void appendUtf8(std::string& out, char32_t cp);
std::string utf32ToUtf8(std::u32string_view text);

// Reads up to the terminating zero or maxUnits code units, whichever comes first. Unpaired
// surrogates become U+FFFD.
std::string utf16ToUtf8(const char16_t* text, size_t maxUnits);

// Where wchar_t is a UTF-16 unit (Windows, whose SDK strings are wchar_t), the same for it.
#if WCHAR_MAX == 0xFFFF
inline void copyUtf8ToUtf16(std::string_view text, wchar_t* out, size_t capacity) {
    copyUtf8ToUtf16(text, reinterpret_cast<char16_t*>(out), capacity);
}
inline std::string utf16ToUtf8(const wchar_t* text, size_t maxUnits) {
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(text), maxUnits);
}
#endif

} // namespace kv
