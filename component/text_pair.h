// A text the editor shows, in both of its languages (UTF-8).
#pragma once

#include <string_view>

namespace kv {

struct TextPair {
    std::string_view english;
    std::string_view turkish;
};

} // namespace kv
