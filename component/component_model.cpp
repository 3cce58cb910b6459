/*
 * Starts both banks and the live values at their defaults; a snapshot reads the atomics one by
 * one, so automation arriving meanwhile can show in part of it.
 */
#include "component/component_model.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"

namespace kv {

ComponentModel::ComponentModel() {
    banks[0] = defaultPlainValues();
    banks[1] = banks[0];
    for (int id = 0; id < kParamCount; ++id) normalizedValues[static_cast<size_t>(id)].store(normalizedDefault(id));
}

ParamSnapshot ComponentModel::plainSnapshot() const {
    ParamSnapshot snapshot{};
    for (int id = 0; id < kParamCount; ++id) snapshot[static_cast<size_t>(id)] = toPlain(id, normalized(id));
    return snapshot;
}

} // namespace kv
