#include "engine/spectrum.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv {

void magnitudeSpectrum(std::span<const float> samples, std::span<std::complex<double>> work,
                       std::span<double> magnitudes) noexcept {
    const std::size_t n = samples.size();
    for (std::size_t g = 0; g < n; ++g) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(g) / static_cast<double>(n));
        work[g] = {samples[g] * window, 0.0};
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(work[i], work[j]);
    }
    for (std::size_t half = 1; half < n; half <<= 1) {
        for (std::size_t k = 0; k < half; ++k) {
            const std::complex<double> twiddle = std::polar(1.0, -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half));
            for (std::size_t start = 0; start < n; start += 2 * half) {
                const std::complex<double> a = work[start + k];
                const std::complex<double> b = work[start + k + half] * twiddle;
                work[start + k] = a + b;
                work[start + k + half] = a - b;
            }
        }
    }
    magnitudes[0] = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) magnitudes[k] = std::abs(work[k]) / static_cast<double>(n);
}

} // namespace kv
