// Fuzzes the typed-value parser for any parameter and text. A refused text must leave the model
// as it was; an accepted one yields a normalized value in 0..1 that the component can store,
// and for stepped parameters the text of that value parses back to the same step.
// Input: two bytes choosing the parameter (modulo the parameter count), then the text.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kv;
using kv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int id = (data[0] | (data[1] << 8)) % kParamCount;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    static fuzz::BusyModel busy;
    ComponentModel& model = busy.model;

    const std::optional<double> normalized = parseValueText(id, text);
    if (!normalized) {
        require(busy.unchanged());
        return 0;
    }
    require(std::isfinite(*normalized) && *normalized >= 0.0 && *normalized <= 1.0);

    fuzz::StoringSink sink(model);
    sink.setParameter(id, quantizeNormalized(id, *normalized));
    require(modelIsConsistent(model));

    const double plain = toPlain(id, model.normalized(id));
    const std::string shown = valueText(id, plain, true);
    require(!shown.empty());
    if (paramSpec(id).stepCount != 0) {
        const std::optional<double> reparsed = parseValueText(id, shown);
        require(reparsed && toPlain(id, *reparsed) == plain);
    }
    busy.restore();
    return 0;
}
