// The spectrum the editor's analyser and the beat key learning read: a periodic Hann window, an
// in-place radix-2 FFT and magnitudes scaled by 1 / N, so that a full-scale sine on a bin reads
// 0.25. Pure; allocates nothing.
#pragma once

#include <complex>
#include <span>

namespace kv {

// FFT length of the beat key analysis; the display uses 2048.
inline constexpr int kBeatSpectrumSize = 8192;

// `samples` are the N most recent samples, oldest first, N a power of two; `work` has N entries,
// `magnitudes` N / 2. magnitudes[k] = |X[k]| / N for k = 1 .. N/2 - 1; magnitudes[0] is 0 (unused).
void magnitudeSpectrum(std::span<const float> samples, std::span<std::complex<double>> work,
                       std::span<double> magnitudes) noexcept;

} // namespace kv
