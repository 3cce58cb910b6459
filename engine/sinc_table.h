// Windowed-sinc fractional-delay taps for the offline history reader.
#pragma once

#include <array>

namespace kv {

// 129 fractional phases (0/128 .. 128/128) of a 16-tap Blackman-windowed sinc. Tap j of row a
// weighs the sample at (j - 7) relative to the read base, for a delay fraction of a / 128.
// Row 128 exists so that a reader can interpolate between neighbouring rows without a bounds test.
struct SincTable {
    static constexpr int kRows = 129;
    static constexpr int kTaps = 16;
    static constexpr int kPhases = kRows - 1;
    static constexpr int kCentreTap = 7;

    // Fills every row and normalises each to unit sum (main thread, at preparation).
    void build();

    const float* row(int r) const noexcept { return rows[r].data(); }

    std::array<std::array<float, kTaps>, kRows> rows{};
};

} // namespace kv
