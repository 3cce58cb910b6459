#include "engine/cpu_features.h"

#include <cpuid.h>

namespace kv {

namespace {

constexpr unsigned kOsxsaveBit = 1u << 27;  // leaf 1, ECX
constexpr unsigned kAvxBit = 1u << 28;      // leaf 1, ECX
constexpr unsigned kAvx2Bit = 1u << 5;      // leaf 7 sub-leaf 0, EBX
constexpr unsigned kXcr0SseAndAvxState = 0x6u;  // XCR0 bits 1 (XMM) and 2 (YMM)

// XGETBV is written out because the intrinsic needs -mxsave for the whole unit.
unsigned readXcr0Low() noexcept
{
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

} // namespace

bool cpuHasUsableAvx2() noexcept
{
    if (__get_cpuid_max(0, nullptr) < 7) return false;

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kOsxsaveBit) == 0 || (ecx & kAvxBit) == 0) return false;
    // XGETBV is only defined once OSXSAVE is known to be set.
    if ((readXcr0Low() & kXcr0SseAndAvxState) != kXcr0SseAndAvxState) return false;

    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & kAvx2Bit) != 0;
}

} // namespace kv
