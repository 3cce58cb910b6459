// How an editor write of one value changes the whole set: a new "Key" carries the custom notes
// and the per-note settings with their scale degrees, choosing "Custom" starts from the scale
// being left, and the pitch-class switches keep at least one note on. Pure functions of plain
// value snapshots.
#pragma once

#include "engine/param_ids.h"

namespace kv {

// The five per-note tables (twelve entries each, by pitch class): "Offset", "Key amount", "Key
// speed", "Human scale", "Glide scale". They follow their scale degree when the key changes.
inline constexpr int kPerNoteTables[] = {kOffsetFirst, kKeyAmountFirst, kKeySpeedFirst, kHumanScaleFirst,
                                        kGlideScaleFirst};

// The values after writing `plain` (quantized and clamped as a stored value) into `id`.
ParamSnapshot withEditorWrite(const ParamSnapshot& live, int id, double plain);

// A click on pitch-class switch `id` (12..23): the allowed classes with that one flipped, as a
// "Custom" scale; unchanged when it is the only class allowed.
ParamSnapshot withNoteToggled(const ParamSnapshot& live, int id);

// A right-click on pitch-class switch `id`: that class alone, as a "Custom" scale.
ParamSnapshot withNoteSoloed(const ParamSnapshot& live, int id);

} // namespace kv
