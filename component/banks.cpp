/*
 * Switches, copies and blends the two parameter banks and flips the saved flags. The active bank
 * really lives in the model's live values, so its stored copy can be out of date until selectBank
 * leaves it. Bank copies and flags are written into the model directly, while live parameter
 * changes go through the sink.
 */
#include "component/banks.h"

#include "component/edit_sink.h"
#include "component/live_edit.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

int otherBank(const ComponentModel& model) { return 1 - model.activeBank; }

void flip(std::uint8_t& flag) { flag = flag != 0 ? 0 : 1; }

} // namespace

void selectBank(ComponentModel& model, EditSink& sink, int bank) {
    if (bank != 0 && bank != 1) return;
    // This must come before activeBank changes, or the live values would overwrite the bank being
    // selected.
    model.banks[static_cast<size_t>(model.activeBank)] = model.plainSnapshot();
    model.activeBank = bank;
    sendChangedValues(model, model.banks[static_cast<size_t>(bank)], sink);
}

void copyToOtherBank(ComponentModel& model, EditSink& sink) {
    model.banks[static_cast<size_t>(otherBank(model))] = model.plainSnapshot();
    sink.markDirty();
}

void takeFromOtherBank(const ComponentModel& model, EditSink& sink, int id) {
    if (!isValidParamId(id)) return;
    const double stored = model.banks[static_cast<size_t>(otherBank(model))][static_cast<size_t>(id)];
    sink.setParameter(id, quantizeNormalized(id, toNormalized(id, stored)));
}

bool isMorphable(int id) {
    const bool inRange = (id >= kRetune && id <= voiceLevelId(kHarmonyVoices)) ||
                         (id >= kTracking && id <= kRepeat) || (id >= kDetuneFirst && id <= flutterId(kHarmonyVoices));
    return inRange && paramSpec(id).stepCount == 0;
}

MorphGesture beginMorph(const ComponentModel& model) { return {model.plainSnapshot()}; }

void morph(const MorphGesture& gesture, const ComponentModel& model, EditSink& sink, double position) {
    // NaN is caught first because std::clamp would let it through.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const ParamSnapshot& bankA = model.activeBank == 0 ? gesture.startValues : model.banks[0];
    const ParamSnapshot& bankB = model.activeBank == 1 ? gesture.startValues : model.banks[1];
    // Each step starts from the gesture's first values, not the previous step's result, so
    // dragging back and forth adds up no error.
    ParamSnapshot values = gesture.startValues;
    for (int id = 0; id < kParamCount; ++id) {
        const auto i = static_cast<size_t>(id);
        if (!isMorphable(id) || model.presetLocks[i] != 0) continue;
        // With A at 10, B at 30 and p at 0.25 the result is 15.
        values[i] = bankA[i] + (bankB[i] - bankA[i]) * p;
    }
    sendChangedValues(model, values, sink);
}

void toggleLock(ComponentModel& model, EditSink& sink, int id) {
    if (!isValidParamId(id)) return;
    flip(model.presetLocks[static_cast<size_t>(id)]);
    sink.markDirty();
}

void toggleFavorite(ComponentModel& model, EditSink& sink, int sound) {
    if (sound < 0 || sound >= kSoundCount) return;
    flip(model.favorites[static_cast<size_t>(sound)]);
    sink.markDirty();
}

void flipLanguage(ComponentModel& model, EditSink& sink) {
    flip(model.uiTurkish);
    sink.markDirty();
}

void flipTheme(ComponentModel& model, EditSink& sink) {
    flip(model.uiLightTheme);
    sink.markDirty();
}

} // namespace kv
