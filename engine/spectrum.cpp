/*
 * Turns a block of real samples into windowed magnitudes for the lower half of the spectrum. A
 * build switch selects one of two Plan types behind SpectrumTransform: one owns FFTW buffers and a
 * plan, the other only a work buffer that it hands to magnitudeSpectrum. Both use the same window,
 * zero entry 0 and divide by N, so callers see the same scale. What a Plan allocates is allocated
 * at construction and overwritten by each run, so one object must not run on two threads at once.
 */
#include "engine/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#if KV_SPECTRUM_FFTW
#include <fftw3.h>
#endif

namespace kv {
namespace {

double hannWindow(std::size_t g, std::size_t n) {
    // Dividing by n, not n - 1, makes the window periodic: with n = 8 it peaks at g = 4 and would
    // reach zero again at g = 8.
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(g) / static_cast<double>(n));
}

} // namespace

void magnitudeSpectrum(std::span<const float> samples, std::span<std::complex<double>> work,
                       std::span<double> magnitudes) noexcept {
    const std::size_t n = samples.size();
    for (std::size_t g = 0; g < n; ++g) work[g] = {samples[g] * hannWindow(g, n), 0.0};
    // Bit-reversal reordering: j counts with its carry running down from the top bit, so for n = 8
    // it goes 0, 4, 2, 6, 1, 5, 3, 7. The i < j test swaps each pair once; a second swap would
    // undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(work[i], work[j]);
    }
    // Each pass joins transforms of length half into ones of twice that length, which relies on
    // the reordered input. The factor depends only on k, so all blocks of a pass share it.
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

#if KV_SPECTRUM_FFTW

struct SpectrumTransform::Plan {
    explicit Plan(int size)
        : input(fftwf_alloc_real(static_cast<std::size_t>(size))),
          output(fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1))), window(static_cast<std::size_t>(size)) {
        // An estimated plan takes microseconds to make and leaves the buffers alone; measuring
        // would gain little at these sizes.
        if (input && output) plan = fftwf_plan_dft_r2c_1d(size, input, output, FFTW_ESTIMATE);
        for (std::size_t g = 0; g < window.size(); ++g) window[g] = hannWindow(g, window.size());
    }
    ~Plan() {
        if (plan) fftwf_destroy_plan(plan);
        fftwf_free(output);
        fftwf_free(input);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    void run(std::span<const float> samples, std::span<double> magnitudes) noexcept {
        const std::size_t n = window.size();
        // If a buffer or the plan could not be made, the result is an all-zero spectrum.
        if (!plan) {
            std::fill_n(magnitudes.begin(), n / 2, 0.0);
            return;
        }
        for (std::size_t g = 0; g < n; ++g) input[g] = static_cast<float>(samples[g] * window[g]);
        fftwf_execute(plan);
        magnitudes[0] = 0.0;
        for (std::size_t k = 1; k < n / 2; ++k)
            magnitudes[k] = std::hypot(static_cast<double>(output[k][0]), static_cast<double>(output[k][1])) /
                            static_cast<double>(n);
    }

    float* input;
    fftwf_complex* output;
    fftwf_plan plan = nullptr;
    std::vector<double> window;
};

#else

struct SpectrumTransform::Plan {
    explicit Plan(int size) : work(static_cast<std::size_t>(size)) {}
    void run(std::span<const float> samples, std::span<double> magnitudes) noexcept {
        magnitudeSpectrum(samples, work, magnitudes);
    }
    std::vector<std::complex<double>> work;
};

#endif

SpectrumTransform::SpectrumTransform(int size) : size_(size), plan_(std::make_unique<Plan>(size)) {}
SpectrumTransform::SpectrumTransform(const SpectrumTransform& other) : SpectrumTransform(other.size_) {}
// The source keeps its size but gives up its plan, so magnitudes() must not be called on it
// afterwards.
SpectrumTransform::SpectrumTransform(SpectrumTransform&& other) noexcept = default;
SpectrumTransform& SpectrumTransform::operator=(SpectrumTransform&& other) noexcept = default;
SpectrumTransform::~SpectrumTransform() = default;

// Equal sizes, self-assignment included, keep the present plan. Otherwise the new transform is
// complete before it is moved in, so a throwing allocation leaves this object as it was.
SpectrumTransform& SpectrumTransform::operator=(const SpectrumTransform& other) {
    // The buffers hold nothing between calls: only the size is copied.
    if (other.size_ != size_) *this = SpectrumTransform(other.size_);
    return *this;
}

void SpectrumTransform::magnitudes(std::span<const float> samples, std::span<double> magnitudes) noexcept {
    plan_->run(samples.first(static_cast<std::size_t>(size_)), magnitudes);
}

} // namespace kv
