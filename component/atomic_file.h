// Writing a file so that a failure never leaves a half-written file in place of a good one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kv {

// Writes the bytes to a hidden temporary file beside path, flushes it to disk and renames it over
// path. On any failure the temporary file is removed, path is untouched and the answer is false.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace kv
