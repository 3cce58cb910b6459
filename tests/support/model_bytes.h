// For tests and fuzzers: every byte a component model holds, so "left exactly as it was" is one
// comparison; the property every accepted load must leave behind; and a model in which nothing
// is at its construction value, so that a change anywhere shows.
#pragma once

#include "component/component_model.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

inline std::vector<std::uint8_t> modelBytes(const ComponentModel& model) {
    std::vector<std::uint8_t> bytes;
    const auto append = [&bytes](const void* data, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    };
    for (int id = 0; id < kParamCount; ++id) {
        const auto bits = std::bit_cast<std::uint64_t>(model.normalized(id));
        append(&bits, sizeof bits);
    }
    append(model.banks.data(), sizeof model.banks);
    append(&model.activeBank, sizeof model.activeBank);
    append(model.presetLocks.data(), model.presetLocks.size());
    append(model.favorites.data(), model.favorites.size());
    append(&model.uiTurkish, 1);
    append(&model.uiLightTheme, 1);
    return bytes;
}

// A plain value a stored bank may hold: finite, in range, whole for stepped parameters.
inline bool isStorablePlain(int id, double plain) {
    const ParamSpec& spec = paramSpec(id);
    return std::isfinite(plain) && plain >= spec.minimum && plain <= spec.maximum &&
           (spec.stepCount == 0 || plain == std::round(plain));
}

// Live values within 0..1 (stepped ones on a step), banks storable, every flag 0 or 1.
inline bool modelIsConsistent(const ComponentModel& model) {
    if (model.activeBank != 0 && model.activeBank != 1) return false;
    for (int id = 0; id < kParamCount; ++id) {
        const double normalized = model.normalized(id);
        if (!(normalized >= 0.0 && normalized <= 1.0)) return false;
        if (paramSpec(id).stepCount != 0 && quantizeNormalized(id, normalized) != normalized) return false;
        for (const ParameterBank& bank : model.banks)
            if (!isStorablePlain(id, bank[static_cast<std::size_t>(id)])) return false;
    }
    const auto isFlag = [](std::uint8_t b) { return b == 0 || b == 1; };
    for (std::uint8_t b : model.presetLocks)
        if (!isFlag(b)) return false;
    for (std::uint8_t b : model.favorites)
        if (!isFlag(b)) return false;
    return isFlag(model.uiTurkish) && isFlag(model.uiLightTheme);
}

// In-range plain values unlike the defaults, different per `seed`; stepped ones whole.
inline ParamSnapshot distinctValues(double seed) {
    ParamSnapshot values{};
    for (int id = 0; id < kParamCount; ++id)
        values[static_cast<std::size_t>(id)] = toPlain(id, std::fmod(seed + 0.137 * id, 1.0));
    return values;
}

inline void makeBusy(ComponentModel& model) {
    const ParamSnapshot live = distinctValues(0.31);
    for (int id = 0; id < kParamCount; ++id)
        model.storeNormalized(id, quantizeNormalized(id, toNormalized(id, live[static_cast<std::size_t>(id)])));
    model.banks[0] = distinctValues(0.53);
    model.banks[1] = distinctValues(0.77);
    model.activeBank = 1;
    for (int id = 0; id < kParamCount; ++id) model.presetLocks[static_cast<std::size_t>(id)] = id % 3 == 0;
    for (int s = 0; s < kSoundCount; ++s) model.favorites[static_cast<std::size_t>(s)] = s % 5 == 0;
    model.uiTurkish = 1;
    model.uiLightTheme = 1;
}

} // namespace kv
