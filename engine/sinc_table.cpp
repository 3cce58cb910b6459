/*
 * Fills the table row by row: each tap is a window value times a sinc, divided by the row's sum.
 */
#include "engine/sinc_table.h"

#include <cmath>
#include <numbers>

namespace kv {

void SincTable::build() {
    constexpr double pi = std::numbers::pi;
    for (int a = 0; a < kRows; ++a) {
        const double fraction = static_cast<double>(a) / kPhases;
        std::array<double, kTaps> values{};
        double sum = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            const double t = static_cast<double>(j - kCentreTap) - fraction;
            const double window = 0.42 + 0.5 * std::cos(pi * t / 8.0) + 0.08 * std::cos(pi * t / 4.0);
            // The sinc's limit; without it tap 7 of row 0 and tap 8 of row 128 would divide zero
            // by zero.
            const double sinc = std::fabs(t) < 1e-9 ? 1.0 : std::sin(pi * t) / (pi * t);
            values[j] = window * sinc;
            sum += window * sinc;
        }
        // Unit sum per row keeps DC exact whatever the fraction.
        for (int j = 0; j < kTaps; ++j)
            rows[a][j] = static_cast<float>(values[j] / sum);
    }
}

} // namespace kv
