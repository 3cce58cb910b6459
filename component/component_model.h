// Everything the component keeps about one effect instance apart from the engine: the live
// normalized values shared with the audio thread, the two A/B banks, preset locks, favourites
// and the editor's two settings. Tune owns one; state, presets and bank operations work on it.
#pragma once

#include "engine/param_ids.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kv {

inline constexpr int kSoundCount = 216;

// One stored value set (A or B): plain values in ID order.
using ParameterBank = ParamSnapshot;

struct ComponentModel {
    ComponentModel();

    // Normalized 0..1 per parameter. Main thread: exchange; audio thread: relaxed load/store of
    // automation. Lock-free 64-bit atomics, so both sides may touch them at any time.
    std::array<std::atomic<double>, kParamCount> normalizedValues;

    // Main thread only from here on.
    std::array<ParameterBank, 2> banks;
    int activeBank = 0;                               // 0 = A, 1 = B
    std::array<std::uint8_t, kParamCount> presetLocks{};
    std::array<std::uint8_t, kSoundCount> favorites{};
    std::uint8_t uiTurkish = 0;
    std::uint8_t uiLightTheme = 0;

    double normalized(int id) const { return normalizedValues[static_cast<size_t>(id)].load(std::memory_order_relaxed); }
    void storeNormalized(int id, double value) { normalizedValues[static_cast<size_t>(id)].exchange(value); }

    // Plain values of all parameters as the engine would see them.
    ParamSnapshot plainSnapshot() const;
};

static_assert(std::atomic<double>::is_always_lock_free);

} // namespace kv
