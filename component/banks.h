// The A/B banks, preset locks, favourites and editor settings as the editor changes them. Live
// parameter changes go to the sink (quantized, only those that change), never straight into the
// model, so the editor can send them to the host as edits. The editor takes undo snapshots and
// groups host edits around these calls. Main thread.
#pragma once

#include "component/component_model.h"

namespace kv {

class EditSink;

// Stores the live values into the active bank, makes `bank` (0 = A, 1 = B) active and applies
// its stored values to the live parameters; marks the project dirty. Other banks are ignored.
void selectBank(ComponentModel& model, EditSink& sink, int bank);

// "A -> B" / "B -> A": the inactive bank becomes a copy of the live values; marks dirty.
void copyToOtherBank(ComponentModel& model, EditSink& sink);

// "Take from other bank": the live parameter takes the inactive bank's stored value.
void takeFromOtherBank(const ComponentModel& model, EditSink& sink, int id);

// One drag on the A/B morph strip. Both ends are fixed when the drag starts: the active bank by
// the live values then, the inactive one by its stored copy (which the drag cannot change).
struct MorphGesture {
    ParamSnapshot startValues;
};

MorphGesture beginMorph(const ComponentModel& model);

// Sets every unlocked continuous parameter of IDs 0-56, 141-164 and 190-205 to
// A + (B - A) * position (clamped to 0..1); every other parameter goes back to its value at the
// start of the gesture. Marks dirty.
void morph(const MorphGesture& gesture, const ComponentModel& model, EditSink& sink, double position);

bool isMorphable(int id);

// Each flips one saved byte and marks the project dirty; no parameter changes. Out-of-range IDs
// and sound indices are ignored.
void toggleLock(ComponentModel& model, EditSink& sink, int id);
void toggleFavorite(ComponentModel& model, EditSink& sink, int sound);
void flipLanguage(ComponentModel& model, EditSink& sink);
void flipTheme(ComponentModel& model, EditSink& sink);

} // namespace kv
