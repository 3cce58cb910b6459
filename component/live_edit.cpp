/*
 * Compares a target set of plain values with the live ones and sends differences above 0.00001 as
 * quantized normalized values, then marks the project dirty even if nothing was sent.
 */
#include "component/live_edit.h"

#include "component/component_model.h"
#include "component/edit_sink.h"
#include "component/param_text.h"

#include <cmath>

namespace kv {

void sendChangedValues(const ComponentModel& model, const ParamSnapshot& target, EditSink& sink) {
    const ParamSnapshot live = model.plainSnapshot();
    for (int id = 0; id < kParamCount; ++id) {
        const double value = target[static_cast<size_t>(id)];
        if (std::fabs(value - live[static_cast<size_t>(id)]) > 0.00001)
            sink.setParameter(id, quantizeNormalized(id, toNormalized(id, value)));
    }
    sink.markDirty();
}

} // namespace kv
