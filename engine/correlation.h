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
constexpr int kMaxCorrelationPairs = kMaxCorrelationLag / 2 + 1;

// Four lanes (SSE, part of every x86-64 processor).
void correlationSumsSse(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept;

// Eight lanes; only when cpuHasUsableAvx2() is true.
void correlationSumsAvx2(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept;

// The same sums a few lags at a time, so that a caller can stop once it has found what it looks
// for. Of the pairCount = maxLag / 2 + 1 lag pairs, computes pairs firstPair .. endPair - 1 (firstPair
// even): f[2k], f[2k + 1] and the energies of pair k's windows, leftEnergy[k] (the first window)
// and rightEnergy[k] (the second window of lag 2k); when endPair is pairCount also
// rightEnergy[pairCount]. Then g[2k] = leftEnergy[k] + rightEnergy[k] and
// g[2k + 1] = leftEnergy[k] + rightEnergy[k + 1]. Every value is the one correlationSums gives,
// however the pairs are split. The energy arrays need pairCount + 1 entries.
void correlationPairsSse(const float* x, int start, int length, int maxLag, int firstPair, int endPair, float* f,
                         float* leftEnergy, float* rightEnergy) noexcept;
void correlationPairsAvx2(const float* x, int start, int length, int maxLag, int firstPair, int endPair, float* f,
                          float* leftEnergy, float* rightEnergy) noexcept;

// The pitch detector's refinement sums (pitch_detector.cpp), four samples a step: over n = 0, 4,
// 8, .. while n + 4 <= length, b and b' are w and v applied to second[n + j - 1 .. n + j + 2], and
// lanes j = 0, 1 and then j = 2, 3 of (first - b) * b' and b' * b' are added to the two-lane sums
// t and o. No multiply is fused into an add, so every lane is bit for bit what the two-sample
// SSE2 steps give. Returns the samples done. Only when cpuHasUsableAvx2() is true.
int refinementStepsAvx2(const float* first, const float* second, int length, const double* w, const double* v,
                        double* t, double* o) noexcept;

} // namespace kv
