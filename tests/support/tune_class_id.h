// The effect's class ID in this platform's byte order (big-endian words on Linux). Hosts store it
// in projects to find the effect again, so it must never change.
#pragma once

namespace kv::test {

inline constexpr unsigned char kTuneClassId[16] = {0x61, 0xC1, 0x9F, 0x7E, 0x51, 0xD2, 0x4A, 0x72,
                                                   0xB0, 0x48, 0x32, 0xFA, 0xE4, 0x03, 0xAF, 0xF1};

} // namespace kv::test
