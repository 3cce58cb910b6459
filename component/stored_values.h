// What the persistent formats (state stream, preset files) share about the values they store.
#pragma once

#include "engine/param_ids.h"

namespace kv {

// The values a stored block starts from before its doubles are read: the catalogue defaults,
// except "Transition", "Tolerance", "Hold" and "Vibrato" at 0, 6.5, 0 and 0, which is how the
// sound behaved before those parameters existed, so older blocks that lack them keep it.
ParamSnapshot storedBlockBase();

// Every value finite and within its parameter's catalogue range.
bool allInRange(const ParamSnapshot& values);

} // namespace kv
