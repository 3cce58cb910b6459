// Fuzzes the preset file reader and the apply that follows it. A refused file must leave the
// model exactly as it was; an accepted one yields in-range values with "Bypass" at its live
// value, and applying them changes the live values only, to quantized, in-range values.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/preset_file.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

using namespace kv;
using kv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::BusyModel busy;
    ComponentModel& model = busy.model;
    const double liveBypass = model.plainSnapshot()[kBypass];

    const std::optional<ParamSnapshot> values = readPresetValues(std::span<const std::uint8_t>(data, size), liveBypass);
    if (!values) {
        require(busy.unchanged());
        return 0;
    }
    require((*values)[kBypass] == liveBypass);
    for (int id = 0; id < kParamCount; ++id) {
        const double value = (*values)[static_cast<std::size_t>(id)];
        const ParamSpec& spec = paramSpec(id);
        require(std::isfinite(value) && value >= spec.minimum && value <= spec.maximum);
    }

    const auto banks = model.banks;
    const auto locks = model.presetLocks;
    const auto favorites = model.favorites;
    fuzz::StoringSink sink(model);
    applyPreset(*values, model, sink);

    require(modelIsConsistent(model));
    require(model.banks == banks && model.presetLocks == locks && model.favorites == favorites);
    for (int id = 0; id < kParamCount; ++id) {
        // Within the apply's change tolerance of the file's value once that is put on a step.
        const double wanted = toPlain(id, toNormalized(id, (*values)[static_cast<std::size_t>(id)]));
        require(std::fabs(toPlain(id, model.normalized(id)) - wanted) <= 2e-5);
    }
    busy.restore();
    return 0;
}
