// Fuzzes the Scala reader with any text and key. An accepted tuning, applied to a model, must
// leave "Custom" selected and every value in range, and touch nothing but the scale, the custom
// switches and the note offsets; a refused one must leave the model exactly as it was.
// Input: first byte the key (read as signed, to cover keys outside the octave), then the text.
#include "component/scala_import.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace kv;
using kv::fuzz::require;

namespace {

bool isTuned(int id) {
    return id == kScale || (id >= kCustomFirst && id < kCustomFirst + kPitchClasses) ||
           (id >= kOffsetFirst && id < kOffsetFirst + kPitchClasses);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int key = static_cast<std::int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static fuzz::BusyModel busy;
    ComponentModel& model = busy.model;

    const std::optional<ScalaTuning> tuning = readScalaTuning(text, key);
    if (!tuning) {
        require(busy.unchanged());
        return 0;
    }

    const auto root = static_cast<std::size_t>(((key % kPitchClasses) + kPitchClasses) % kPitchClasses);
    require(tuning->pitchClassOn[root] && tuning->offsetCents[root] == 0.0);
    for (int p = 0; p < kPitchClasses; ++p) {
        const double cents = tuning->offsetCents[static_cast<std::size_t>(p)];
        // A degree is anchored on its nearest semitone, so it is never more than 50 cents off it.
        require(std::isfinite(cents) && std::fabs(cents) <= 50.0);
        if (!tuning->pitchClassOn[static_cast<std::size_t>(p)]) require(cents == 0.0);
    }

    const ParamSnapshot before = model.plainSnapshot();
    const auto banks = model.banks;
    const auto locks = model.presetLocks;
    const auto favorites = model.favorites;
    fuzz::StoringSink sink(model);
    applyTuning(*tuning, model, sink);

    const ParamSnapshot after = model.plainSnapshot();
    require(after[kScale] == 11);
    for (int p = 0; p < kPitchClasses; ++p) {
        const auto pc = static_cast<std::size_t>(p);
        require(after[static_cast<std::size_t>(kCustomFirst + p)] == (tuning->pitchClassOn[pc] ? 1.0 : 0.0));
        require(std::fabs(after[static_cast<std::size_t>(kOffsetFirst + p)] - tuning->offsetCents[pc]) <= 2e-5);
    }
    require(modelIsConsistent(model));
    for (int id = 0; id < kParamCount; ++id) {
        const auto i = static_cast<std::size_t>(id);
        if (!isTuned(id)) require(after[i] == before[i]);
    }
    require(model.banks == banks && model.presetLocks == locks && model.favorites == favorites);
    busy.restore();
    return 0;
}
