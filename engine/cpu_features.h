// Run-time processor feature probe for choosing vector code paths.
#pragma once

namespace kv {

// True when the processor has AVX2 and the operating system saves the 256-bit registers
// across context switches. Executes CPUID and XGETBV; call it at reset, not per hop.
bool cpuHasUsableAvx2() noexcept;

} // namespace kv
