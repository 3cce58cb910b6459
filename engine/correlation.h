// The pitch detector's correlation sums, in single precision.
//
// For every lag t = 0 .. 2 * (maxLag / 2) + 1, over n = 0 .. length - 1, with
//   a = x[start - t / 2 + n] and b = x[start - t / 2 + t + n]   (integer division):
//   f[t] = sum of a * b,   g[t] = sum of a * a + sum of b * b.
// Lags 2k and 2k + 1 share their first window, and lag 2k + 1 shares its second window with
// lag 2k + 2, so one pass over the window serves four lags from five loads and each window
// energy is summed once.
//
// Reads x[start - maxLag / 2] up to x[start + maxLag / 2 + length]; f and g need maxLag + 2
// entries; 1 <= maxLag <= kMaxCorrelationLag, length >= 0. The two versions give the same sums
// up to rounding order. RT-safe.
//
// No inline code lives in this header: it is included by a unit compiled for AVX2, and an
// inline function emitted there could be the copy the linker keeps for everyone.
#pragma once

namespace kv {

constexpr int kMaxCorrelationLag = 318;

// Four lanes (SSE, part of every x86-64 processor).
void correlationSumsSse(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept;

// Eight lanes; only when cpuHasUsableAvx2() is true.
void correlationSumsAvx2(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept;

} // namespace kv
