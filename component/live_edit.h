// How a component-level bulk change (a factory sound, a tuning) reaches the live parameters.
#pragma once

#include "engine/param_ids.h"

namespace kv {

struct ComponentModel;
class EditSink;

// Sends every parameter whose plain value in `target` differs from the live one by more than
// 0.00001 to the sink (quantized, in ID order), then marks the project dirty. Leaves the model
// itself to the sink. Main thread.
void sendChangedValues(const ComponentModel& model, const ParamSnapshot& target, EditSink& sink);

} // namespace kv
