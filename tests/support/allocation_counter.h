// Counts calls of the global operator new in this test program (all threads), so a test can
// check that a stretch of code allocates nothing.
#pragma once

#include <cstdint>

namespace kv::test {

std::uint64_t allocationCount();

} // namespace kv::test
