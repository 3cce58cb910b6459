/*
 * Supplies the starting values for a stored bank and the check that a bank must pass before it is
 * accepted.
 */
#include "component/stored_values.h"

#include "component/param_catalogue.h"

#include <cmath>

namespace kv {

ParamSnapshot storedBlockBase() {
    ParamSnapshot values = defaultPlainValues();
    values[kTransition] = 0.0;
    values[kTolerance] = 6.5;
    values[kHold] = 0.0;
    values[kVibrato] = 0.0;
    return values;
}

bool allInRange(const ParamSnapshot& values) {
    for (int id = 0; id < kParamCount; ++id) {
        const double value = values[static_cast<size_t>(id)];
        const ParamSpec& spec = paramSpec(id);
        // NaN would pass both comparisons, since each is false for it, hence the isfinite test.
        if (!std::isfinite(value) || value < spec.minimum || value > spec.maximum) return false;
    }
    return true;
}

} // namespace kv
