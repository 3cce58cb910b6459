/*
 * Derives a whole new snapshot from one edit and leaves the caller's untouched. Reading from live
 * while writing to values is what makes the key rotation work: no entry is overwritten before it
 * has been read.
 */
#include "editor/value_rules.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "engine/target_note.h"

namespace kv {
namespace {

void setCustomNotes(ParamSnapshot& values, int mask) {
    for (int p = 0; p < kPitchClasses; ++p) values[static_cast<size_t>(kCustomFirst + p)] = (mask >> p) & 1;
}

} // namespace

ParamSnapshot withEditorWrite(const ParamSnapshot& live, int id, double plain) {
    ParamSnapshot values = live;
    if (!isValidParamId(id)) return values;
    const double newPlain = toPlain(id, toNormalized(id, plain));
    // The mask comes from live, where the scale being left is still selected.
    if (id == kScale && newPlain == kCustomScale) setCustomNotes(values, scaleMask(live));
    if (id == kKey) {
        const int oldKey = static_cast<int>(live[kKey]);
        const int newKey = static_cast<int>(newPlain);
        for (int i = 0; i < kPitchClasses; ++i) {
            const auto to = static_cast<size_t>(i);
            // Going from key 0 to key 2, class 2 takes what class 0 had, and class 0 reads -2,
            // which wraps to 10.
            const auto from = static_cast<size_t>(pitchClassOf(oldKey + i - newKey));
            if (live[kScale] == kCustomScale) values[kCustomFirst + to] = live[kCustomFirst + from];
            for (int table : kPerNoteTables)
                values[static_cast<size_t>(table) + to] = live[static_cast<size_t>(table) + from];
        }
    }
    values[static_cast<size_t>(id)] = newPlain;
    return values;
}

ParamSnapshot withNoteToggled(const ParamSnapshot& live, int id) {
    const int mask = scaleMask(live);
    // Needs an ID from 12 to 23: ID 16 gives bit 4, value 16.
    const int bit = 1 << (id - kCustomFirst);
    if (mask == bit) return live;
    ParamSnapshot values = live;
    setCustomNotes(values, mask ^ bit);
    values[kScale] = kCustomScale;
    return values;
}

ParamSnapshot withNoteSoloed(const ParamSnapshot& live, int id) {
    ParamSnapshot values = live;
    setCustomNotes(values, 1 << (id - kCustomFirst));
    values[kScale] = kCustomScale;
    return values;
}

} // namespace kv
