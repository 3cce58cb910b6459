// Fuzzes the component state reader with any block. A refused block must leave the model exactly
// as it was; an accepted one must leave only storable values, live values that stand for the
// active bank, and a model whose own block reads back.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/state_stream.h"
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

    if (!decodeState(model, std::span<const std::uint8_t>(data, size))) {
        require(busy.unchanged());
        return 0;
    }

    require(modelIsConsistent(model));
    const ParameterBank& active = model.banks[static_cast<std::size_t>(model.activeBank)];
    for (int id = 0; id < kParamCount; ++id) {
        const ParamSpec& spec = paramSpec(id);
        const double tolerance = 1e-9 * (spec.maximum - spec.minimum);
        require(std::fabs(toPlain(id, model.normalized(id)) - active[static_cast<std::size_t>(id)]) <= tolerance);
    }

    const std::vector<std::uint8_t> block = encodeState(model);
    require(block.size() == kStateSize);
    ComponentModel again;
    require(decodeState(again, block));
    require(again.activeBank == model.activeBank && again.presetLocks == model.presetLocks &&
            again.favorites == model.favorites && again.uiTurkish == model.uiTurkish &&
            again.uiLightTheme == model.uiLightTheme);
    busy.restore();
    return 0;
}
