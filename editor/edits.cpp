/*
 * Turns editor changes into host edits and keeps an undo and a redo history for each bank.
 * Operations on many values open a BulkEdit and let the component functions write through
 * HostEdits, whose send() stores and performs each value. A snapshot armed beforehand is pushed to
 * the history by the first edit that follows, so arming has to precede sending. Undo and redo move
 * snapshots themselves and apply the values without arming one, which keeps the opposite history
 * intact.
 */
#include "editor/host_edits.h"

#include "component/banks.h"
#include "component/factory_sounds.h"
#include "component/live_edit.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "platform/editor_window.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kv {

using namespace Steinberg;

namespace {

constexpr double kValueTolerance = 0.00001;

bool differs(const ParamSnapshot& a, const ParamSnapshot& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > kValueTolerance) return true;
    return false;
}

// The live normalized value of a plain value as every editor write stores it.
double storedNormalized(int id, double plain) { return quantizeNormalized(id, toNormalized(id, plain)); }

} // namespace

// --- HostEdits --------------------------------------------------------------------------------

void View::HostEdits::markDirty() {
    if (bulkDepth_ > 0)
        dirtyWanted_ = true;
    else
        tune_.markDirty();
}

void View::HostEdits::commitUndo() {
    // One armed snapshot gives at most one undo step: later edits of the same gesture find it
    // empty.
    if (!armedUndo_) return;
    view_.pushUndoSnapshot(*armedUndo_);
    armedUndo_.reset();
}

void View::HostEdits::beginEdit(int id) { tune_.beginEdit(static_cast<Vst::ParamID>(id)); }
void View::HostEdits::endEdit(int id) { tune_.endEdit(static_cast<Vst::ParamID>(id)); }

void View::HostEdits::send(int id, double normalized, bool gesture) {
    if (!isValidParamId(id)) return;
    commitUndo();
    // The group opens with the first real edit, so a bulk change that sends nothing leaves the
    // host without an empty group.
    if (bulkDepth_ > 0 && !groupOpen_) {
        tune_.startGroupEdit();
        groupOpen_ = true;
    }
    const double stored = quantizeNormalized(id, normalized);
    const auto paramId = static_cast<Vst::ParamID>(id);
    // Without gesture the caller must have opened the edit itself, as a parameter drag does from
    // startDrag to endDrag.
    if (gesture) tune_.beginEdit(paramId);
    tune_.setParamNormalized(paramId, stored);
    tune_.performEdit(paramId, stored);
    if (gesture) tune_.endEdit(paramId);
    ++editsSent_;
    if (id == kQuality) qualityChanged_ = true;
    view_.requestRepaint();
}

void View::HostEdits::beginBulk() {
    if (bulkDepth_++ > 0) return;
    dirtyWanted_ = false;
    qualityChanged_ = false;
    editsAtBulkStart_ = editsSent_;
}

void View::HostEdits::endBulk() {
    if (--bulkDepth_ > 0) return;
    if (groupOpen_) tune_.finishGroupEdit();
    groupOpen_ = false;
    // Dirty requests made during the bulk change count only if an edit went out; View::selectBank
    // covers stored changes that sent none.
    const bool sent = editsSent_ != editsAtBulkStart_;
    if (sent && dirtyWanted_) tune_.markDirty();
    if (qualityChanged_) {
        if (Vst::IComponentHandler* handler = tune_.getComponentHandler())
            handler->restartComponent(Vst::kLatencyChanged);
    }
    // A snapshot armed inside is dropped even if unused; one armed by a drag outside stays for its
    // later edits.
    if (armedInBulk_) armedUndo_.reset();
}

// --- Edit operations --------------------------------------------------------------------------

void View::setParameter(int id, double plain, bool withGesture) {
    if (!isValidParamId(id)) return;
    edits_->send(id, storedNormalized(id, plain), withGesture);
}

void View::applyValues(const ParamSnapshot& values) {
    BulkEdit bulk(*edits_);
    sendChangedValues(tune_.model(), values, *edits_);
}

void View::pushUndoSnapshot(const ParamSnapshot& snapshot) {
    EditHistory& history = history_[static_cast<size_t>(tune_.model().activeBank)];
    // A snapshot equal to the newest one within the tolerance is not stored twice, but the redo
    // history is cleared either way.
    if (history.undo.empty() || differs(history.undo.back(), snapshot)) {
        history.undo.push_back(snapshot);
        if (history.undo.size() > static_cast<size_t>(kUndoDepth)) history.undo.erase(history.undo.begin());
    }
    history.redo.clear();
    interaction_.wheelParam = -1;
}

void View::pushUndo() { pushUndoSnapshot(liveValues()); }

void View::undo() {
    EditHistory& history = history_[static_cast<size_t>(tune_.model().activeBank)];
    if (history.undo.empty()) return;
    history.redo.push_back(liveValues());
    // Copied before the pop, which would leave a reference dangling.
    const ParamSnapshot previous = history.undo.back();
    history.undo.pop_back();
    applyValues(previous);
}

void View::redo() {
    EditHistory& history = history_[static_cast<size_t>(tune_.model().activeBank)];
    if (history.redo.empty()) return;
    history.undo.push_back(liveValues());
    if (history.undo.size() > static_cast<size_t>(kUndoDepth)) history.undo.erase(history.undo.begin());
    const ParamSnapshot next = history.redo.back();
    history.redo.pop_back();
    applyValues(next);
}

void View::selectBank(int bank) {
    ComponentModel& model = tune_.model();
    // Copies, not references, because the component function changes the model in place.
    const std::array<ParameterBank, 2> banksBefore = model.banks;
    const int activeBefore = model.activeBank;
    const int editsBefore = edits_->editsSent();
    {
        BulkEdit bulk(*edits_);
        kv::selectBank(model, *edits_, bank);
    }
    // The bank storage and the active bank are saved with the project; edits sent have already
    // marked it.
    const bool membersChanged = model.activeBank != activeBefore || differs(model.banks[0], banksBefore[0]) ||
                                differs(model.banks[1], banksBefore[1]);
    if (membersChanged && edits_->editsSent() == editsBefore) tune_.markDirty();
}

void View::copyBank() {
    ComponentModel& model = tune_.model();
    const int other = 1 - model.activeBank;
    const ParamSnapshot live = liveValues();
    if (!differs(model.banks[static_cast<size_t>(other)], live)) return;
    // The copy overwrites the other bank, so its old values go on that bank's history, not the
    // active one's.
    EditHistory& history = history_[static_cast<size_t>(other)];
    history.undo.push_back(model.banks[static_cast<size_t>(other)]);
    if (history.undo.size() > static_cast<size_t>(kUndoDepth)) history.undo.erase(history.undo.begin());
    history.redo.clear();
    copyToOtherBank(model, *edits_);
}

void View::startMorph(bool doubleClick) {
    // A double-click is the same click: it mixes from the values the first press started with.
    if (!doubleClick) {
        // Armed outside a bulk change, so the snapshot survives the short ones that morph() opens
        // until the drag ends.
        edits_->armUndo(liveValues());
        morph_.gesture = beginMorph(tune_.model());
    }
    morph_.dragging = true;
    morph_.anchorX = interaction_.pointerX;
    morph(0.5);
}

void View::morph(double position) {
    // NaN is caught first because clamp would pass it through.
    morph_.position = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    BulkEdit bulk(*edits_);
    kv::morph(morph_.gesture, tune_.model(), *edits_, morph_.position);
}

void View::loadSound(int index) {
    if (index < 0 || index >= kSoundCount) return;
    library_.currentSound = index;
    // The bulk scope must open before arming; otherwise endBulk would not drop an unused snapshot.
    BulkEdit bulk(*edits_);
    edits_->armUndo(liveValues());
    kv::loadSound(index, tune_.model(), *edits_);
}

int View::matchSound(const ParamSnapshot& values) const {
    const auto& locks = tune_.model().presetLocks;
    // The last result is reused until the values or the locks change; a cached -2 forces a new
    // comparison.
    if (matchCacheSound_ == -2 || matchCacheValues_ != values || matchCacheLocks_ != locks) {
        matchCacheValues_ = values;
        matchCacheLocks_ = locks;
        matchCacheSound_ = kv::matchSound(values, &locks);
    }
    return matchCacheSound_;
}

} // namespace kv
