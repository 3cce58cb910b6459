// The editor's background picture, a PNG embedded in the library when it is built from
// resources/background.png (empty when the build found no picture).
#pragma once

#include <cstdint>
#include <span>

namespace kv {

std::span<const std::uint8_t> embeddedBackgroundPng();

} // namespace kv
