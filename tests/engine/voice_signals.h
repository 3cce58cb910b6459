// Synthetic voices for the engine tests and the measurements made on what comes out.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kv::test {

// Band-limited sawtooth (harmonics up to 0.45 of the rate or topHz, 1/k amplitudes) at a frequency
// that may follow a contour; amplitude about `level`.
inline std::vector<double> sawtooth(const std::vector<double>& frequencyHz, double rate, double level = 0.3,
                                    double topHz = 20000.0) {
    std::vector<double> out(frequencyHz.size());
    double phase = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        const double f = frequencyHz[n];
        const int harmonics = static_cast<int>(std::min(0.45 * rate, topHz) / f);
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k) sum += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        out[n] = level * 0.55 * sum;
        phase += f / rate;
        phase -= std::floor(phase);
    }
    return out;
}

inline std::vector<double> steady(double frequencyHz, double seconds, double rate) {
    return std::vector<double>(static_cast<size_t>(seconds * rate), frequencyHz);
}

// Pulse train through two resonators (a vowel with formants at formant1Hz and formant2Hz).
inline std::vector<double> formantPulses(double frequencyHz, double seconds, double rate, double formant1Hz,
                                         double formant2Hz) {
    const size_t count = static_cast<size_t>(seconds * rate);
    std::vector<double> out(count);
    struct Resonator {
        double a1, a2, y1 = 0.0, y2 = 0.0;
        Resonator(double f, double bandwidthHz, double rate) {
            const double r = std::exp(-std::numbers::pi * bandwidthHz / rate);
            a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * f / rate);
            a2 = -r * r;
        }
        double step(double x) {
            const double y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Resonator first(formant1Hz, 90.0, rate), second(formant2Hz, 120.0, rate);
    double phase = 0.0;
    for (size_t n = 0; n < count; ++n) {
        phase += frequencyHz / rate;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        phase -= std::floor(phase);
        out[n] = 0.02 * second.step(first.step(pulse));
    }
    return out;
}

// Period in samples of x[begin, end), from the autocorrelation peak near `periods` times the
// expected period, refined by a parabola through the peak and divided by `periods`: the long lag
// makes the estimate ten times finer than one period's.
inline double measuredPeriod(const std::vector<double>& x, size_t begin, size_t end, double expectedPeriod,
                             int periods = 8) {
    const double centre = expectedPeriod * periods;
    const int lo = static_cast<int>(centre * 0.97), hi = static_cast<int>(centre * 1.03) + 1;
    const size_t span = end - begin - static_cast<size_t>(hi) - 1;
    auto correlation = [&](int lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t n = begin; n < begin + span; ++n) {
            const double a = x[n], b = x[n + static_cast<size_t>(lag)];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        return ab / std::sqrt(aa * bb + 1e-30);
    };
    int best = lo;
    double bestValue = -2.0;
    std::vector<double> values(static_cast<size_t>(hi - lo + 2));
    for (int lag = lo - 1; lag <= hi; ++lag) values[static_cast<size_t>(lag - lo + 1)] = correlation(lag);
    for (int lag = lo; lag < hi; ++lag) {
        const double v = values[static_cast<size_t>(lag - lo + 1)];
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    const double y0 = values[static_cast<size_t>(best - lo)], y1 = values[static_cast<size_t>(best - lo + 1)],
                 y2 = values[static_cast<size_t>(best - lo + 2)];
    const double denominator = y0 - 2.0 * y1 + y2;
    const double delta = denominator != 0.0 ? 0.5 * (y0 - y2) / denominator : 0.0;
    return (best + delta) / periods;
}

inline double cents(double ratio) { return 1200.0 * std::log2(ratio); }

// Magnitude of x[begin, end) at frequencyHz (a Goertzel-style single DFT bin with a Hann window).
inline double magnitudeAt(const std::vector<double>& x, size_t begin, size_t end, double frequencyHz, double rate) {
    double re = 0.0, im = 0.0;
    const double length = static_cast<double>(end - begin);
    for (size_t n = begin; n < end; ++n) {
        const double t = static_cast<double>(n - begin);
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / length);
        const double w = 2.0 * std::numbers::pi * frequencyHz * t / rate;
        re += x[n] * window * std::cos(w);
        im -= x[n] * window * std::sin(w);
    }
    return std::hypot(re, im);
}

} // namespace kv::test
