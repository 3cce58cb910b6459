// Conversions between the SDK's UTF-16 strings and UTF-8, for names, titles and value texts.
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>
#include <string_view>

namespace kv::host {

// Reads up to the first NUL or maxChars, whichever comes first; unpaired surrogates become U+FFFD.
std::string toUtf8(const Steinberg::char16* text, std::size_t maxChars = 128);

std::u16string toUtf16(std::string_view text);

// Copies into a fixed SDK buffer (String128 and friends), truncating and always terminating.
void copyToBuffer(std::string_view text, Steinberg::char16* buffer, std::size_t capacity);

} // namespace kv::host
