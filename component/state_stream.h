// The component state block the host saves with a project ("KVN5") and the readers for every
// block an earlier release wrote. Main thread.
#pragma once

#include "component/component_model.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

inline constexpr std::size_t kStateSize = 6184;
inline constexpr std::size_t kStateHeaderSize = 8;   // tag and active bank

// The whole length of the block that starts with this header (tag first), or 0 for a tag no
// release wrote, so a reader can take exactly one block from a longer stream.
std::size_t stateBlockSize(std::span<const std::uint8_t> header);

// Both banks (the active slot holding the live values), the active bank, language, theme, locks
// and favourites: always kStateSize bytes, little-endian.
std::vector<std::uint8_t> encodeState(const ComponentModel& model);

// Reads a "KVN1", "KVN2", "KVN4" or "KVN5" block (extra bytes after it are ignored). On success
// stores both banks, the active bank, and for "KVN4"/"KVN5" the settings, locks and favourites,
// and sets the live values to the active bank's without any host edit. On refusal (short block,
// "KVN3" or another tag, active bank above 1, a value not finite or out of range) the model is
// left exactly as it was.
bool decodeState(ComponentModel& model, std::span<const std::uint8_t> bytes);

} // namespace kv
