// Pointer, wheel and keyboard input: hit testing, drags, the pop-up lists, the value entry box
// and the command dispatcher.
#include "editor/host_edits.h"

#include "component/live_edit.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"
#include "editor/value_rules.h"
#include "platform/editor_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace kv {

using platform::PointerButton;

namespace {

constexpr float kDragRangeUnits = 165.0f;    // a vertical drag of 165 units covers the whole range
constexpr float kMorphRangeUnits = 220.0f;   // the morph strip's drag from A to B
constexpr double kPrecisionFactor = 0.115;   // Shift during a drag
constexpr float kSliderTrackUnits = 21.0f;   // a press in a slider's bottom 21 units jumps
constexpr size_t kParamEntryLimit = 20;
constexpr size_t kSearchEntryLimit = 24;

bool opensPopup(int id) { return isListParam(id) || id == kLfoShape || id == kLength; }

bool isNoteToggle(int id) { return id >= kCustomFirst && id < kCustomFirst + kPitchClasses; }

// These are flipped with 1 - value in pressParameter, so a parameter added here must have the
// plain values 0 and 1.
bool isSwitchParam(int id) { return id == kBypass || id == kDiatonic || id == kDcFilter; }

// Uses the same tolerance as the undo history, so a change too small to count there counts as none
// here either.
int countDiffering(const ParamSnapshot& a, const ParamSnapshot& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 0.00001) ++count;
    return count;
}

// The entry box's number: the whole text, an optional sign, digits and one point.
std::optional<double> parseEntry(std::u32string_view text) {
    // The narrowing to char loses nothing for parameter entries, since typeCharacter lets only
    // digits, signs and the point into them.
    std::string ascii;
    for (char32_t c : text) ascii += static_cast<char>(c);
    if (ascii.empty()) return std::nullopt;
    size_t start = 0;
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off by hand: "-3.5" is
    // parsed as 3.5 and negated at the end.
    if (ascii[0] == '+' || ascii[0] == '-') {
        negative = ascii[0] == '-';
        start = 1;
    }
    // Rejects a lone sign and a second one; "+-3" would otherwise reach from_chars as "-3" and be
    // accepted.
    if (start >= ascii.size() || ascii[start] == '+' || ascii[start] == '-') return std::nullopt;
    double number = 0.0;
    const char* first = ascii.data() + start;
    const char* last = ascii.data() + ascii.size();
    const auto result = std::from_chars(first, last, number, std::chars_format::fixed);
    // The pointer check refuses trailing text such as "1.2.3", where parsing stops after "1.2".
    // The finite check is needed because from_chars also reads "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(number)) return std::nullopt;
    return negative ? -number : number;
}

} // namespace

ParamSnapshot View::valuesWith(int id, double plain) const { return withEditorWrite(liveValues(), id, plain); }

void View::setWithUndo(int id, double plain) {
    const ParamSnapshot live = liveValues();
    const ParamSnapshot target = valuesWith(id, plain);
    // Writing one parameter can change others too. Such a result goes out as a bulk change, so
    // that it forms one host group and one undo step.
    if (countDiffering(live, target) > 1) {
        applyValuesWithUndo(target);
        return;
    }
    if (countDiffering(live, target) == 0) return;
    // While the wheel keeps turning over one parameter, wheelParam equals id and further notches
    // arm no new undo step.
    if (interaction_.wheelParam != id) edits_->armUndo(live);
    // Sends the value found in target rather than plain, so that whatever withEditorWrite made of
    // the request is what the host gets.
    setParameter(id, target[static_cast<size_t>(id)], true);
    edits_->disarmUndo();
}

void View::applyValuesWithUndo(const ParamSnapshot& values) {
    // Opened before arming, so the snapshot belongs to this change: the first edit pushes it, and
    // endBulk drops it if all values were equal already.
    BulkEdit bulk(*edits_);
    edits_->armUndo(liveValues());
    sendChangedValues(tune_.model(), values, *edits_);
}

// --- Pointer ----------------------------------------------------------------------------------

void View::onPointerMove(float x, float y, bool shift) {
    Interaction& in = interaction_;
    toDesign(x, y, in.pointerX, in.pointerY);
    in.shift = shift;
    const HitTarget* hit = hitTargets_.find(in.pointerX, in.pointerY);
    in.hovered = hit ? hit->id : command::kNone;

    // The anchor stays where the press was, so the position follows the total distance: 55 units
    // to the right give 0.5 + 55 / 220 = 0.75, and 110 units reach the end.
    if (morph_.dragging) morph(0.5 + (in.pointerX - morph_.anchorX) / kMorphRangeUnits);
    if (pattern_.dragNote != -2) PatternEditor::dragTo(*this, in.hovered);
    if (in.dragParam >= 0) {
        // Only the movement since the last event counts, as the anchor moves along below. Pressing
        // Shift in mid-drag therefore changes the speed without a jump: 33 units up add 33 / 165 =
        // 0.2, or 0.023 with Shift.
        double step = in.horizontalDrag ? (in.pointerX - in.dragAnchor) / in.dragTrack
                                        : (in.dragAnchor - in.pointerY) / kDragRangeUnits;
        if (shift) step *= kPrecisionFactor;
        // dragValue stays unquantized, so small movements add up until a stepped parameter reaches
        // its next step.
        in.dragValue = std::clamp(in.dragValue + step, 0.0, 1.0);
        in.dragAnchor = in.horizontalDrag ? in.pointerX : in.pointerY;
        const double stored = quantizeNormalized(in.dragParam, in.dragValue);
        // The edit was opened in startDrag, so no gesture is wrapped around the value. Movements
        // that leave the stored value unchanged send nothing, which also leaves the armed undo
        // snapshot unused.
        if (stored != tune_.model().normalized(in.dragParam)) edits_->send(in.dragParam, stored, false);
    }
    applyCursor();
    requestRepaint();
}

void View::onButtonPress(PointerButton button, float x, float y, bool doubleClick, bool shift) {
    Interaction& in = interaction_;
    // A press during a drag belongs to nobody: the drag ends only with its own button.
    if (in.dragParam >= 0 || morph_.dragging) return;
    toDesign(x, y, in.pointerX, in.pointerY);
    in.shift = shift;
    const HitTarget* hit = hitTargets_.find(in.pointerX, in.pointerY);
    in.hovered = hit ? hit->id : command::kNone;
    // Any press ends a run of wheel notches, so the next notch starts a new undo step.
    in.wheelParam = -1;
    if (button == PointerButton::left) {
        const bool librarySound = in.hovered >= command::kSoundFirst && in.hovered < command::kSoundFirst + kSoundCount;
        // A double-click on a sound loads it and closes the library, but only with no list or
        // entry box open; those must get the click through onClick first.
        if (doubleClick && library_.libraryOpen && librarySound && in.popup < 0 && in.entryParam < 0) {
            loadSound(in.hovered - command::kSoundFirst);
            LibraryPage::close(*this);
        } else {
            onClick(in.hovered, doubleClick);
        }
    } else {
        onRightPress(in.hovered);
    }
    applyCursor();
    requestRepaint();
}

void View::onButtonRelease(PointerButton button, float, float) {
    if (button == PointerButton::left && morph_.dragging) {
        morph_.dragging = false;
        edits_->disarmUndo();
    }
    PatternEditor::endDrag(*this);
    // Another button's release leaves a parameter drag running; only the button that started it
    // ends it.
    if (interaction_.dragParam >= 0 && button == interaction_.dragButton) endDrag();
    applyCursor();
    requestRepaint();
}

// No release will follow a lost capture, so every kind of drag ends here whatever its button.
// Without this the host edit opened by startDrag would stay open.
void View::onCaptureLost() {
    if (morph_.dragging) {
        morph_.dragging = false;
        edits_->disarmUndo();
    }
    PatternEditor::endDrag(*this);
    endDrag();
    applyCursor();
    requestRepaint();
}

void View::onPointerLeave() {
    interaction_.hovered = command::kNone;
    requestRepaint();
}

void View::applyCursor() {
    if (!window_) return;
    const Interaction& in = interaction_;
    platform::PointerShape shape = platform::PointerShape::arrow;
    // A running drag decides the shape before the hovered area does, so the cursor stays the same
    // when the pointer leaves the slider or knob.
    if (in.dragParam >= 0)
        shape = in.horizontalDrag ? platform::PointerShape::horizontalResize : platform::PointerShape::verticalResize;
    else if (in.hovered >= 0)
        shape = platform::PointerShape::hand;
    window_->setCursor(shape);
}

void View::onClick(int id, bool doubleClick) {
    Interaction& in = interaction_;
    // A notice takes the next click, wherever it lands, so that nothing behind it acts.
    if (notice_) {
        notice_.reset();
        return;
    }
    // A click closes the entry box without taking over its text. On an empty area that is all it
    // does; on a target the click goes on to act.
    if (in.entryParam >= 0) {
        in.entryParam = -1;
        if (id == command::kNone) return;
    }
    if (in.popup >= 0) {
        // The list is closed before the choice is carried out, so its identifier is passed along
        // as an argument. A click outside the items just closes it.
        const int popup = std::exchange(in.popup, -1);
        if (id >= command::kPopupItemFirst && id < command::kPopupItemFirst + command::kPopupItemCount)
            choosePopupItem(popup, id - command::kPopupItemFirst);
        return;
    }
    if (library_.libraryOpen) {
        LibraryPage::command(*this, id, doubleClick);
        return;
    }
    if (id == command::kNone) return;
    // Parameters come first in the identifier range, so whatever lies at or above kParamCount is
    // treated as a command.
    if (id >= kParamCount) {
        runCommand(id, doubleClick);
        return;
    }
    if (opensPopup(id)) {
        openPopup(id);
        return;
    }
    pressParameter(id, doubleClick);
}

void View::pressParameter(int id, bool doubleClick) {
    if (isSwitchParam(id)) {
        setWithUndo(id, 1.0 - value(id));
        return;
    }
    if (isNoteToggle(id)) {
        // Toggling one note may alter more than its own value, so the whole snapshot is compared
        // and sent as one step.
        applyValuesWithUndo(withNoteToggled(liveValues(), id));
        return;
    }
    // Checked before a drag starts, so the second press of a double-click resets the value and
    // opens no host edit.
    if (doubleClick) {
        setWithUndo(id, paramSpec(id).defaultValue);
        return;
    }
    startDrag(id);
}

void View::startDrag(int id) {
    Interaction& in = interaction_;
    const HitTarget* target = hitTargets_.find(in.pointerX, in.pointerY);
    in.dragParam = id;
    in.dragButton = PointerButton::left;
    // Starts from the stored value, so a press alone changes nothing except in a slider's track,
    // handled below.
    in.dragValue = tune_.model().normalized(id);
    in.horizontalDrag = target && target->horizontal;
    in.dragAnchor = in.pointerY;
    // Armed before the first edit can go out, and kept until endDrag: the whole drag becomes one
    // undo step, or none if no value changes.
    edits_->armUndo(liveValues());
    edits_->beginEdit(id);
    if (!in.horizontalDrag) return;
    in.dragAnchor = in.pointerX;
    // The track leaves 5 units free at each end, and the lower limit prevents a division by zero.
    // A target 110 units wide has a track of 100, so a press 55 units from its left edge gives (55
    // - 5) / 100 = 0.5.
    in.dragTrack = std::max(1.0f, target->w - 10.0f);
    if (in.pointerY >= target->y + target->h - kSliderTrackUnits) {
        in.dragValue = std::clamp((in.pointerX - target->x - 5.0f) / in.dragTrack, 0.0, 1.0);
        const double stored = quantizeNormalized(id, in.dragValue);
        if (stored != tune_.model().normalized(id)) edits_->send(id, stored, false);
    }
}

void View::endDrag() {
    Interaction& in = interaction_;
    if (in.dragParam < 0) return;
    // dragParam is cleared before the calls out, so if one of them leads back here through
    // onCaptureLost, the second call returns at once and the edit is ended only once.
    edits_->endEdit(std::exchange(in.dragParam, -1));
    edits_->disarmUndo();
    if (window_) window_->releaseCapture();
}

void View::onRightPress(int id) {
    Interaction& in = interaction_;
    // The same order of layers as in onClick: a notice or an open list uses up the press, and an
    // open library ignores it.
    if (notice_) {
        notice_.reset();
        return;
    }
    if (in.popup >= 0) {
        in.popup = -1;
        return;
    }
    if (library_.libraryOpen) return;
    if (id >= command::kPatternStepFirst && id < command::kPatternStepFirst + command::kPatternStepCount) {
        PatternEditor::startErase(*this, id);
        return;
    }
    if (!isValidParamId(id)) return;
    if (isNoteToggle(id)) {
        applyValuesWithUndo(withNoteSoloed(liveValues(), id));
        return;
    }
    // popup holds the menu's own identifier, so the parameter it was opened for is kept apart in
    // menuParam for chooseMenuItem.
    in.popup = command::kContextMenu;
    in.menuParam = id;
    in.popupX = in.pointerX;
    in.popupY = in.pointerY;
}

void View::onWheel(float x, float y, int notches, bool shift) {
    Interaction& in = interaction_;
    float designX = 0.0f, designY = 0.0f;
    toDesign(x, y, designX, designY);
    const HitTarget* hit = hitTargets_.find(designX, designY);
    const int id = hit ? hit->id : command::kNone;
    // Switches, note toggles and the other parameters from kBypass to the last note do not react
    // to the wheel, nor does kQuality.
    if (!isValidParamId(id) || (id >= kBypass && id <= kCustomFirst + kPitchClasses - 1) || id == kQuality) return;
    if (in.popup >= 0 || in.dragParam >= 0 || morph_.dragging || notches == 0) return;
    const ParamSpec& spec = paramSpec(id);
    // Steps are in plain units. A continuous range of 0 to 100 moves by 1 per notch, or 0.1 with
    // Shift; one spanning 24 moves by 0.1, or 0.01. Stepped parameters ignore Shift and move by
    // whole steps.
    double step = spec.stepCount != 0 || spec.maximum - spec.minimum > 40.0 ? 1.0 : 0.1;
    if (shift && spec.stepCount == 0) step *= 0.1;
    setWithUndo(id, liveValues()[static_cast<size_t>(id)] + notches * step);
    // Set after the change, because pushing the undo snapshot resets wheelParam to -1.
    in.wheelParam = id;
    requestRepaint();
}

// --- Commands ---------------------------------------------------------------------------------

void View::runCommand(int id, bool doubleClick) {
    using namespace command;
    ComponentModel& model = tune_.model();
    switch (id) {
    case kPreviousSound:
    case kNextSound: {
        // The sound that the live values match takes precedence over the last one loaded; a
        // negative result means no match.
        const int matched = matchSound(liveValues());
        const int current = matched >= 0 ? matched : library_.currentSound;
        // Adding kSoundCount - 1 steps back without going negative. With 10 sounds, previous from
        // 0 gives (0 + 9) % 10 = 9, and next from 9 gives 0.
        loadSound((current + (id == kNextSound ? 1 : kSoundCount - 1)) % kSoundCount);
        break;
    }
    case kLibrary: LibraryPage::open(*this); break;
    case kBankA: selectBank(0); break;
    case kBankB: selectBank(1); break;
    case kCopyBank: copyBank(); break;
    case kUndo: undo(); break;
    case kRedo: redo(); break;
    case kZoom: openPopup(kZoom); break;
    case kTheme:
        flipTheme(model, *edits_);
        // The view keeps its own copy of the theme, which must be read again after the model has
        // changed.
        darkTheme_ = model.uiLightTheme == 0;
        break;
    case kLanguage:
        flipLanguage(model, *edits_);
        turkish_ = model.uiTurkish != 0;
        break;
    case kNaturalSound: loadSound(0); break;
    case kRobotSound: loadSound(1); break;
    case kMorphStrip: startMorph(doubleClick); break;
    case kDetailPanel:
        detail_.detailSection = detail_.detailSection < 0 ? 0 : -1;
        monitor_.expanded = false;
        break;
    default:
        // The pages are asked in turn and the first that returns true ends the search, so an
        // identifier claimed by two of them goes to the earlier one.
        if (!MonitorPage::command(*this, id) && !DetailPanel::command(*this, id) && !TabPages::command(*this, id) &&
            !AnalyzePage::command(*this, id))
            PatternEditor::command(*this, id);
        break;
    }
}

// --- Pop-up lists -----------------------------------------------------------------------------

void View::openPopup(int id) {
    interaction_.popup = id;
    interaction_.popupX = interaction_.pointerX;
    interaction_.popupY = interaction_.pointerY;
}

int View::popupItemCount() const {
    const int popup = interaction_.popup;
    if (popup == command::kZoom) return static_cast<int>(layout::kZoomPercents.size());
    if (popup == command::kContextMenu) return layout::kContextMenuItems;
    if (!isValidParamId(popup)) return 0;
    // A parameter with 3 steps has 4 values, hence the extra item. The cap keeps item identifiers
    // inside the range that onClick recognizes.
    return std::min(paramSpec(popup).stepCount + 1, command::kPopupItemCount);
}

Rect View::popupBox() const {
    const float width = interaction_.popup == command::kContextMenu ? 235.0f : 195.0f;
    const float height = static_cast<float>(popupItemCount()) * layout::kPopupItemHeight + 12.0f;
    const float ax = interaction_.popupX;
    const float ay = interaction_.popupY;
    const float x = std::clamp(ax - 65.0f, 12.0f, 1148.0f - width);
    // A list that would pass 732 opens above the pointer instead. At y 700 with a height of 100 it
    // would end at 800, so its top goes to 700 - 100 - 9 = 591.
    const float y = ay + height > 732.0f ? std::max(ay - height - 9.0f, 10.0f) : std::clamp(ay + 12.0f, 10.0f, 740.0f - height);
    return {x, y, width, height};
}

void View::choosePopupItem(int popup, int item) {
    if (popup == command::kZoom) {
        if (item >= 0 && item < static_cast<int>(layout::kZoomPercents.size()))
            setZoom(layout::kZoomPercents[static_cast<size_t>(item)] / 100.0);
        return;
    }
    if (popup == command::kContextMenu) {
        chooseMenuItem(item);
        return;
    }
    // Items count up from the parameter's minimum in whole units: with a minimum of 2, item 3 sets
    // 5.
    if (isValidParamId(popup) && item >= 0 && item <= paramSpec(popup).stepCount)
        applyValuesWithUndo(valuesWith(popup, paramSpec(popup).minimum + item));
}

void View::chooseMenuItem(int item) {
    Interaction& in = interaction_;
    const int id = in.menuParam;
    if (!isValidParamId(id)) return;
    const ComponentModel& model = tune_.model();
    switch (item) {
    case 0:
        in.entryParam = id;
        in.entryText.clear();
        // Typed characters reach the entry box only while the window has the keyboard focus, and
        // losing it closes the box.
        if (window_) window_->takeFocus();
        break;
    case 1: toggleLock(tune_.model(), *edits_, id); break;
    case 2: applyValuesWithUndo(valuesWith(id, paramSpec(id).defaultValue)); break;
    case 3:
        // Takes the value of this one parameter from the inactive bank; 1 - activeBank turns 0
        // into 1 and back.
        applyValuesWithUndo(valuesWith(id, model.banks[static_cast<size_t>(1 - model.activeBank)][static_cast<size_t>(id)]));
        break;
    default: break;
    }
}

// --- Keys -------------------------------------------------------------------------------------

void View::onCharacter(char32_t character) {
    if (interaction_.entryParam >= 0)
        typeCharacter(character);
    else if (character == platform::kCharEscape)
        escape();
    requestRepaint();
}

void View::onFocusLost() {
    // The typed text is dropped, not committed.
    interaction_.entryParam = -1;
    requestRepaint();
}

bool View::escape() {
    // A notice uses up the key alone. Otherwise one press closes both the library and a list, and
    // the result tells the caller whether anything was there to close.
    if (notice_) {
        notice_.reset();
        return true;
    }
    const bool acted = library_.libraryOpen || interaction_.popup >= 0;
    if (library_.libraryOpen) LibraryPage::cancel(*this);
    interaction_.popup = -1;
    return acted;
}

void View::showNotice(std::string title, std::string body) { notice_ = Notice{std::move(title), std::move(body)}; }

void View::noticeNoDialogs() {
    showNotice(std::string(local(text::kNoDialogTitle)), std::string(local(text::kNoDialogBody)));
}

void View::warn(const std::string& text) {
    // Falls back to a notice inside the editor when there are no dialogs or the dialog could not
    // be shown.
    if (!dialogs_ || !dialogs_->showWarning(text, {})) showNotice(text);
}

void View::typeCharacter(char32_t character) {
    Interaction& in = interaction_;
    const bool search = in.entryParam == command::kSearchField;
    if (character == platform::kCharEscape) {
        in.entryParam = -1;
        return;
    }
    if (character == platform::kCharEnter) {
        // Has to run before entryParam is cleared, since commitEntry reads the parameter from it.
        // The search field has nothing to commit, as its text is applied with each key.
        if (!search) commitEntry();
        in.entryParam = -1;
        return;
    }
    if (character == platform::kCharBackspace) {
        if (!in.entryText.empty()) in.entryText.pop_back();
    } else if (character >= 32 && in.entryText.size() < (search ? kSearchEntryLimit : kParamEntryLimit)) {
        // A parameter entry silently ignores other characters. A comma is stored as a point, so
        // "1,5" is parsed as 1.5.
        const bool numeric = (character >= U'0' && character <= U'9') || character == U'+' || character == U',' ||
                             character == U'-' || character == U'.';
        if (search)
            in.entryText += character;
        else if (numeric)
            in.entryText += character == U',' ? U'.' : character;
    }
    if (search) {
        library_.searchText = in.entryText;
        // The result list may have become shorter, so it is shown from the top again.
        library_.scroll = 0;
    }
}

void View::commitEntry() {
    const int id = interaction_.entryParam;
    if (!isValidParamId(id)) return;
    const std::optional<double> number = parseEntry(interaction_.entryText);
    // Text that is not a number leaves the parameter as it was, and the box closes all the same.
    if (number) applyValuesWithUndo(valuesWith(id, *number));
}

} // namespace kv
