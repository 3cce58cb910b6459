// The spectrum the editor's analyser and the beat key learning read: a periodic Hann window, a
// forward transform without scaling and magnitudes scaled by 1 / N, so that a full-scale sine on
// a bin reads 0.25.
#pragma once

#include <complex>
#include <memory>
#include <span>

namespace kv {

// FFT length of the beat key analysis; the display uses 2048.
inline constexpr int kBeatSpectrumSize = 8192;

// The transform as defined, in double precision: the window, an in-place radix-2 FFT and the
// magnitudes. The reference the faster SpectrumTransform is checked and measured against, and
// its stand-in where FFTW is missing. Pure; allocates nothing.
// `samples` are the N most recent samples, oldest first, N a power of two; `work` has N entries,
// `magnitudes` N / 2. magnitudes[k] = |X[k]| / N for k = 1 .. N/2 - 1; magnitudes[0] is 0 (unused).
void magnitudeSpectrum(std::span<const float> samples, std::span<std::complex<double>> work,
                       std::span<double> magnitudes) noexcept;

// The same magnitudes for one power-of-two size, through FFTW's single-precision real transform
// (several times faster than the radix-2 one): the plan, its aligned buffers and the window are
// made at construction, so that magnitudes() allocates nothing. Without FFTW (the Windows build)
// it runs magnitudeSpectrum on a work buffer of its own. A copy plans anew. Construct, copy and
// destroy on the main thread only: FFTW's planner is not thread-safe.
class SpectrumTransform {
public:
    explicit SpectrumTransform(int size);
    SpectrumTransform(const SpectrumTransform& other);
    SpectrumTransform(SpectrumTransform&& other) noexcept;
    SpectrumTransform& operator=(const SpectrumTransform& other);
    SpectrumTransform& operator=(SpectrumTransform&& other) noexcept;
    ~SpectrumTransform();

    int size() const noexcept { return size_; }
    // `samples` holds size() samples, oldest first; `magnitudes` at least size() / 2 entries, of
    // which the first size() / 2 are written as magnitudeSpectrum writes them.
    void magnitudes(std::span<const float> samples, std::span<double> magnitudes) noexcept;

private:
    struct Plan;
    int size_;
    std::unique_ptr<Plan> plan_;
};

} // namespace kv
