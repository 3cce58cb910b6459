/*
 * Draws the two pages and turns their commands, pointer drags and telemetry ticks into parameter
 * changes. Commands enter through `command`; a drag then runs from `startDrag` through repeated
 * `dragTo` calls to `endDrag`, with `dragNote` in the view's pattern state telling its stages
 * whether they draw, erase or do nothing. Capture is driven by `captureStep`, which averages the
 * sung pitch while the playhead stays on a step and writes that step when the playhead leaves it.
 * Steps are 0-based over the whole pattern, whereas grid columns and step commands count within
 * the shown page, so `firstStepOfPage` links the two.
 */
#include "editor/pages/pattern_editor.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/scala_import.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/host_edits.h"
#include "editor/pages/pattern_editor_texts.h"
#include "editor/view.h"
#include "engine/target_note.h"
#include "engine/telemetry.h"
#include "platform/dialogs/dialogs.h"
#include "platform/editor_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

namespace kv {
namespace {

// The clipboard rows in `PatternEditorState` have 16 entries and are indexed by column, so this
// must not exceed 16.
constexpr int kStepsPerPage = command::kPatternStepCount;
constexpr int kGridRows = 12;
constexpr int kLowestGridNote = 12;
constexpr int kHighestGridNote = 96;   // of the bottom row
// One above the highest note the grid can show: with 96 at the bottom the top row is 107. Snapping
// and capture may still reach 108.
constexpr int kHighestStepNote = 108;
// Stored as a step's note value and also used as `dragNote` while erasing, so both meanings share
// the number.
constexpr int kRest = -1;
// Must equal the initial value of `dragNote` in the header and differ from `kRest`, otherwise an
// erase drag would look like no drag.
constexpr int kNoDrag = -2;
constexpr double kFullAmount = 100.0;
constexpr double kFullSpeed = 100.0;
constexpr double kPatternSource = 2.0;   // "Source" = "Pattern"
// Capture listens only to a pitch the detector is sure of.
constexpr float kCaptureConfidence = 0.8f;

// The piano-roll grid, in design units.
constexpr float kGridLeft = 68.0f;
constexpr float kGridRight = 946.0f;
constexpr float kGridTop = 485.0f;
constexpr float kGridBottom = 689.0f;
constexpr float kRowHeight = 17.0f;
// The grid's width over 16 columns: (946 - 68) / 16 = 54.875.
constexpr float kColumnWidth = 54.875f;

// The three makams as degrees of the 53-division octave.
constexpr int kMakamCount = 3;
constexpr int kMakamDegreeCount = 7;
constexpr int kMakamFirst = command::kScalePresetFirst + 1;   // 375..377
constexpr int kZeroOffsetsCommand = command::kScalePresetFirst;
constexpr int kMakamDegrees[kMakamCount][kMakamDegreeCount] = {
    {0, 9, 17, 22, 31, 40, 48},    // Rast
    {0, 5, 17, 22, 31, 35, 44},    // Hicaz
    {0, 5, 14, 22, 27, 36, 45},    // Segâh
};
// A degree times this gives semitones above the key: degree 31 is 31 x 12 / 53 = 7.02, just over a
// fifth.
constexpr double kSemitonesPerMakamStep = 12.0 / 53.0;

constexpr size_t at(int id) { return static_cast<size_t>(id); }

float columnX(int col) { return kGridLeft + kColumnWidth * static_cast<float>(col); }

// Note 48 reads C3.
std::string octaveName(int note) {
    return std::string(noteName(pitchClassOf(note))) + std::to_string(note / kPitchClasses - 1);
}

bool isBlackKey(int pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// The length parameter is an exponent, so each choice doubles the pattern: 0 gives one page, 2
// gives four.
int patternPages(const ParamSnapshot& values) { return 1 << static_cast<int>(values[kLength]); }

int firstStepOfPage(const PatternEditorState& state) { return state.patternPage * kStepsPerPage; }

// 0-based step s to its parameters.
int noteIdOf(int step) { return stepNoteId(step + 1); }
int amountIdOf(int step) { return stepAmountId(step + 1); }
int speedIdOf(int step) { return stepSpeedId(step + 1); }

// The nearest note of the scale, the upper one of two at equal distance; unchanged when no
// note within an octave is allowed.
int snappedToScale(int note, int mask) {
    // Distance 0 comes first, so an allowed note stays as it is. With only the white keys allowed,
    // 61 tries 62 before 60 and becomes 62. Candidates outside 0..108 are skipped, so near the
    // ends the search goes on in the other direction.
    for (int d = 0; d < kPitchClasses; ++d) {
        for (const int candidate : {note + d, note - d}) {
            if (candidate >= 0 && candidate <= kHighestStepNote && isAllowed(mask, candidate)) return candidate;
        }
    }
    return note;
}

// All offsets 0, the scale "Custom" with the makam's seven notes on, each offset the degree's
// distance from its semitone.
ParamSnapshot withMakam(ParamSnapshot values, int makam) {
    const int key = static_cast<int>(values[kKey]);
    values[kScale] = kCustomScale;
    // Clearing all twelve first keeps notes and offsets of the previous scale from surviving on
    // pitch classes the makam doesn't use.
    for (int p = 0; p < kPitchClasses; ++p) {
        values[at(kCustomFirst + p)] = 0.0;
        values[at(kOffsetFirst + p)] = 0.0;
    }
    for (const int degree : kMakamDegrees[makam]) {
        const double semitones = degree * kSemitonesPerMakamStep;
        // Degree 17 is 3.85 semitones: it switches on the fourth semitone above the key with an
        // offset of -15.1 cents. Within each makam the seven degrees round to seven different
        // semitones, so none overwrites another; a changed table has to keep that.
        const auto nearest = static_cast<int>(std::lround(semitones));
        // Wraps past the octave: key 9 with semitone 4 gives pitch class 1.
        const int pitchClass = pitchClassOf(key + nearest);
        values[at(kCustomFirst + pitchClass)] = 1.0;
        values[at(kOffsetFirst + pitchClass)] = (semitones - nearest) * 100.0;
    }
    return values;
}

// Only the offsets change; the scale choice and the custom notes stay, so a makam's notes remain
// on at equal-tempered pitch.
ParamSnapshot withZeroOffsets(ParamSnapshot values) {
    for (int p = 0; p < kPitchClasses; ++p) values[at(kOffsetFirst + p)] = 0.0;
    return values;
}

} // namespace

// The work behind the public entry points. Drags and capture write single parameters and prepare
// undo beforehand; page-wide edits fill a whole snapshot and apply it as one undoable change.
struct PatternEditor::Actions {
    // The note of the grid row under the pointer; above or below the grid, the nearest row's.
    static int noteUnderPointer(const View& view) {
        // Row 0 is the highest note. With `lowNote` 48, a pointer at y 520 is in row 2 and gives
        // 48 + 11 - 2 = 57.
        const auto row = static_cast<int>(std::floor((view.interaction_.pointerY - kGridTop) / kRowHeight));
        return view.pattern_.lowNote + kGridRows - 1 - std::clamp(row, 0, kGridRows - 1);
    }

    // The draw or erase step of a drag at grid column `col`, for the pointer's row.
    static void drawAt(View& view, int col) {
        PatternEditorState& state = view.pattern_;
        state.selectedStep = col;
        // Erasing takes precedence over shift. Shift holds the note the drag began on, so a run of
        // steps gets one pitch however the pointer wanders; otherwise the note follows the
        // pointer.
        int note = state.dragNote == kRest ? kRest : view.interaction_.shift ? state.dragNote : noteUnderPointer(view);
        const ParamSnapshot live = view.liveValues();
        // A rest must bypass snapping: from -1 the search would reach note 0 and beyond, turning
        // an erased step into a note.
        if (state.snapToScale && note != kRest) note = snappedToScale(note, scaleMask(live));
        const int id = noteIdOf(firstStepOfPage(state) + col);
        // Pointer moves within the same cell end here, so a drag sends one change per new note and
        // not one per move.
        if (live[at(id)] == note) return;
        view.setParameter(id, note, true);
    }

    // A drag's first step: the undo snapshot goes in with its first change.
    static void startDrag(View& view, int id, bool erasing) {
        // `dragNote` and the armed undo both have to be set before `drawAt`, which reads the first
        // and may make the change the second is meant for.
        PatternEditorState& state = view.pattern_;
        state.dragNote = erasing ? kRest : noteUnderPointer(view);
        view.edits_->armUndo(view.liveValues());
        drawAt(view, id - command::kPatternStepFirst);
    }

    static void clearPage(View& view) {
        ParamSnapshot values = view.liveValues();
        const int first = firstStepOfPage(view.pattern_);
        for (int step = first; step < first + kStepsPerPage; ++step) {
            // All three values of a step go back to their defaults here, so a note drawn later
            // starts at full amount and speed, not at what the old note had.
            values[at(noteIdOf(step))] = kRest;
            values[at(amountIdOf(step))] = kFullAmount;
            values[at(speedIdOf(step))] = kFullSpeed;
        }
        view.applyValuesWithUndo(values);
    }

    // Stores values, not step numbers, so the copy can be pasted on another page and later edits
    // to the source don't alter it.
    static void copyPage(View& view) {
        PatternEditorState& state = view.pattern_;
        const ParamSnapshot live = view.liveValues();
        const int first = firstStepOfPage(state);
        for (int col = 0; col < kStepsPerPage; ++col) {
            state.clipboard[0][at(col)] = live[at(noteIdOf(first + col))];
            state.clipboard[1][at(col)] = live[at(amountIdOf(first + col))];
            state.clipboard[2][at(col)] = live[at(speedIdOf(first + col))];
        }
        state.clipboardFull = true;
    }

    static void pastePage(View& view) {
        const PatternEditorState& state = view.pattern_;
        // The clipboard starts filled with zeros, which are valid values: pasting it unfilled
        // would write note 0 with amount and speed 0 to each step of the page.
        if (!state.clipboardFull) return;
        ParamSnapshot values = view.liveValues();
        const int first = firstStepOfPage(state);
        for (int col = 0; col < kStepsPerPage; ++col) {
            values[at(noteIdOf(first + col))] = state.clipboard[0][at(col)];
            values[at(amountIdOf(first + col))] = state.clipboard[1][at(col)];
            values[at(speedIdOf(first + col))] = state.clipboard[2][at(col)];
        }
        view.applyValuesWithUndo(values);
    }

    static void toggleCapture(View& view) {
        PatternEditorState& state = view.pattern_;
        // One undo entry at the start covers the whole pass, since the captured notes are then
        // written one by one. Switching off adds none.
        if (!state.capturing) view.pushUndo();
        state.capturing = !state.capturing;
        // With -1 there is no step to write at the next boundary, so sums left over from an
        // earlier capture are dropped there unused. Switching off midway likewise discards the
        // running step's average.
        state.captureStep = -1;
        state.captureStarted = false;
        view.monitor_.frozen = false;
    }

    static void stopCapture(View& view) {
        PatternEditorState& state = view.pattern_;
        state.capturing = false;
        state.captureStarted = false;
        state.captureStep = -1;
        view.requestRepaint();
    }

    // The playhead has moved on to `step` of a pattern of `steps`: the step it left is written,
    // and the capture ends once the playhead has gone the whole length forward (however many
    // steps each block skips, the start step among them) or stands beyond a shortened pattern.
    // False when the capture has ended.
    static bool enterCaptureStep(View& view, int step, int steps, const ParamSnapshot& live) {
        PatternEditorState& state = view.pattern_;
        const int previous = state.captureStep;
        // A step during which no confident pitch was heard keeps its old note, and the weight test
        // also guards the division below.
        if (previous >= 0 && previous < steps && state.weightSum > 0.0) {
            // Mean weighted by confidence: 60.0 at 0.9 and 60.8 at 1.0 give 114.8 / 1.9 = 60.42,
            // written as 60.
            const auto heard = static_cast<int>(std::lround(state.pitchSum / state.weightSum));
            int note = std::clamp(heard, 0, kHighestStepNote);
            if (state.snapToScale) note = snappedToScale(note, scaleMask(live));
            view.setParameter(noteIdOf(previous), note, true);
        }
        state.pitchSum = 0.0;
        state.weightSum = 0.0;
        state.captureStep = step;
        // `previous` is tested too, because the pattern may have been shortened while the playhead
        // wrapped to a step that is still inside it.
        if (step >= steps || previous >= steps) {
            stopCapture(view);
            return false;
        }
        // The first step entered only starts the count. Its own note is written when the playhead
        // leaves it.
        if (!state.captureStarted) {
            state.captureStarted = true;
            state.stepsTravelled = 0;
            return true;
        }
        // Adding `steps` keeps the difference positive across the wrap: in a 16-step pattern,
        // going from 15 to 1 counts as 2. Starting at step 5, the sum reaches 16 on the return to
        // 5, by when step 4 has been written.
        state.stepsTravelled += (step - previous + steps) % steps;
        if (state.stepsTravelled < steps) return true;
        stopCapture(view);
        return false;
    }

    // The chosen .scl file becomes the "Custom" scale on the current key, as one undoable
    // change; a refused file changes nothing and says why.
    static void importScala(View& view) {
        platform::Dialogs* dialogs = view.dialogs_.get();
        // One dialog at a time: the one already open answers for itself.
        if (dialogs && dialogs->busy()) return;
        // The lambda holds `view` by reference, so the view must still exist when the answer runs.
        // The key is read inside it, making it the key in force when the file was chosen.
        const auto answer = [&view](std::optional<std::filesystem::path> chosen) {
            if (!chosen) return;
            const ParamSnapshot live = view.liveValues();
            const std::optional<ScalaTuning> tuning = readScalaTuningFile(*chosen, static_cast<int>(live[kKey]));
            if (!tuning) {
                view.warn(std::string(view.local(kTuningRefusedText)));
                view.requestRepaint();
                return;
            }
            // Reached only with a readable tuning, so a refused file leaves no undo armed. `bulk`
            // has to stay in scope until `applyTuning` returns.
            View::BulkEdit bulk(*view.edits_);
            view.edits_->armUndo(live);
            applyTuning(*tuning, view.tune_.model(), *view.edits_);
        };
        // The tests run left to right, so a null `dialogs` is never used; a dialog that fails to
        // open ends in the same notice as having none.
        if (!dialogs || !dialogs->available() || !dialogs->openFile({"Scala tuning", "*.scl"}, answer))
            view.noticeNoDialogs();
    }

    static void drawGrid(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        const PatternEditorState& state = view.pattern_;

        for (int row = 0; row < kGridRows; ++row) {
            const int note = state.lowNote + kGridRows - 1 - row;
            const float y = kGridTop + kRowHeight * static_cast<float>(row);
            canvas.text(octaveName(note), {29, y, 32, kRowHeight}, 11.0f, p.textDim, 550, kAlignRight, 1.0f, Face::mono);
            if (isBlackKey(pitchClassOf(note)))
                canvas.fillRoundRect({kGridLeft, y, kGridRight - kGridLeft, kRowHeight}, kDarkOnColour, 0.0f,
                                     view.darkTheme_ ? 0.32f : 0.1f);
            canvas.line(kGridLeft, y, kGridRight, y, p.line, 1.0f, 0.52f);
        }
        canvas.line(kGridLeft, kGridBottom, kGridRight, kGridBottom, p.line, 1.0f);

        const int first = firstStepOfPage(state);
        // Counted over the whole pattern, so the playhead column lights up only while its own page
        // is shown.
        const int playing = TelemetryReader(view.tune_.telemetry()).values().block.patternStep;
        const bool patternSource = view.value(kSource) == kPatternSource;
        for (int col = 0; col < kStepsPerPage; ++col) {
            const float x = columnX(col);
            const Rect column{x, kGridTop, kColumnWidth, kGridBottom - kGridTop};
            // The target spans the full column and identifies only the step; the note comes from
            // the pointer's height in `noteUnderPointer`.
            view.addHitTarget(command::kPatternStepFirst + col, column);
            const bool selected = col == state.selectedStep;
            if (selected) canvas.fillRoundRect(column, p.accent2, 0.0f, 0.12f);
            if (patternSource && playing == first + col) canvas.fillRoundRect(column, p.accent, 0.0f, 0.15f);
            canvas.text(std::to_string(first + col + 1), {x, 466, kColumnWidth, 19}, 11.0f, selected ? p.accent2 : p.textDim,
                        600, kAlignCentre, 1.0f, Face::ui);
            const bool beat = col % 4 == 0;
            canvas.line(x, kGridTop, x, kGridBottom, p.line, beat ? 2.0f : 1.0f, beat ? 1.0f : 0.55f);
        }

        for (int col = 0; col < kStepsPerPage; ++col) {
            const int note = static_cast<int>(view.value(noteIdOf(first + col)));
            if (note < 0) continue;
            // A note outside the shown octave is pinned to the nearest edge row, dimmed but with
            // its real name: with `lowNote` 48, note 72 lands in the top row and 40 in the bottom
            // one.
            const int row = std::clamp(state.lowNote + kGridRows - 1 - note, 0, kGridRows - 1);
            const Rect block{columnX(col) + 1.0f, kGridTop + 1.0f + kRowHeight * static_cast<float>(row), kColumnWidth - 2.0f, 15};
            const bool visible = note >= state.lowNote && note < state.lowNote + kGridRows;
            if (visible)
                canvas.fillRoundRect(block, p.accent, 3.0f, 0.85f);
            else
                canvas.fillRoundRect(block, p.textDim, 3.0f, 0.25f);
            const Colour name = !visible ? p.text : view.darkTheme_ ? kDarkOnColour : kLightOnColour;
            canvas.text(octaveName(note), block, 11.0f, name, 700, kAlignCentre, 1.0f, Face::ui);
        }
    }
};

void PatternEditor::drawPatternPage(View& view) {
    const Palette& p = *view.palette_;
    Actions::drawGrid(view);
    // The selection is a column, so turning the page moves both sliders to the same column of the
    // new page.
    const int step = firstStepOfPage(view.pattern_) + view.pattern_.selectedStep;
    view.valueBox(kStep, {958, 480, 156, 31}, 70.0f);
    view.button(command::kOctaveDown, {958, 518, 74, 30}, text::kOctaveDown, false, 13.0f);
    view.button(command::kOctaveUp, {1040, 518, 74, 30}, text::kOctaveUp, false, 13.0f);
    view.slider(amountIdOf(step), {958, 555, 156, 40}, p.accent);
    view.slider(speedIdOf(step), {958, 600, 156, 40}, p.accent2);
    view.button(command::kClearPage, {958, 652, 156, 33}, view.local(text::kClearPage), false, 13.0f);
}

void PatternEditor::drawScaleLab(View& view) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    const int editedKey = view.scaleLab_.editedKey;
    // The underline below a key button marks a note the scale allows, while the highlighted button
    // is the key the three sliders edit; the two are independent.
    const int mask = scaleMask(view.values_);
    for (int k = 0; k < kPitchClasses; ++k) {
        const float x = 46.0f + 89.7f * static_cast<float>(k);
        const std::string label =
            std::string(noteName(k)) + "   " + fixedText(view.value(kOffsetFirst + k), 0, true);
        view.button(command::kNoteMapFirst + k, {x, 487, 81, 45}, label, k == editedKey, 13.0f);
        if (isAllowed(mask, k)) canvas.fillRoundRect({x + 27.0f, 526, 27, 2}, p.accent, 0.0f);
    }
    view.slider(kOffsetFirst + editedKey, {48, 550, 315, 45}, p.accent2);
    view.slider(kKeyAmountFirst + editedKey, {414, 550, 312, 45}, p.accent);
    view.slider(kKeySpeedFirst + editedKey, {783, 550, 323, 45}, p.accent);
    canvas.line(43, 611, 1116, 611, p.line, 1.0f);

    view.valueBox(kKey, {47, 636, 146, 38}, 55.0f);
    view.button(command::kImportScala, {212, 636, 174, 38}, view.local(text::kImportScala), false, 14.0f);
    view.button(kZeroOffsetsCommand, {397, 636, 174, 38}, view.local(text::kZeroOffsets), false, 14.0f);
    for (int i = 0; i < kMakamCount; ++i)
        view.button(kMakamFirst + i, {615.0f + 167.0f * static_cast<float>(i), 636, 150, 38}, text::kMakamNames[at(i)],
                    false, 14.0f);
}

bool PatternEditor::command(View& view, int id) {
    using namespace command;
    PatternEditorState& state = view.pattern_;
    // The three blocks of consecutive identifiers are tested by range first; the offset within a
    // block is the column, pitch class or makam.
    if (id >= kPatternStepFirst && id < kPatternStepFirst + kPatternStepCount) {
        Actions::startDrag(view, id, false);
        return true;
    }
    if (id >= kNoteMapFirst && id < kNoteMapFirst + kPitchClasses) {
        view.scaleLab_.editedKey = id - kNoteMapFirst;
        return true;
    }
    if (id >= kMakamFirst && id < kMakamFirst + kMakamCount) {
        view.applyValuesWithUndo(withMakam(view.liveValues(), id - kMakamFirst));
        return true;
    }
    const int pages = patternPages(view.liveValues());
    switch (id) {
    // Whole-octave moves between 12 and 96 keep the bottom row on a C.
    case kOctaveDown: state.lowNote = std::max(kLowestGridNote, state.lowNote - kPitchClasses); return true;
    case kOctaveUp: state.lowNote = std::min(kHighestGridNote, state.lowNote + kPitchClasses); return true;
    case kClearPage: Actions::clearPage(view); return true;
    // Adding `pages` before the remainder lets page 0 go back to the last one. Both directions
    // also bring a page left beyond a shortened pattern back into range.
    case kPatternPagePrevious: state.patternPage = (state.patternPage - 1 + pages) % pages; return true;
    case kPatternPageNext: state.patternPage = (state.patternPage + 1) % pages; return true;
    case kPatternCopy: Actions::copyPage(view); return true;
    case kPatternPaste: Actions::pastePage(view); return true;
    case kPatternSnap: state.snapToScale = !state.snapToScale; return true;
    case kPatternCapture: Actions::toggleCapture(view); return true;
    case kImportScala: Actions::importScala(view); return true;
    case kZeroOffsetsCommand: view.applyValuesWithUndo(withZeroOffsets(view.liveValues())); return true;
    default: return false;
    }
}

// `id` must be a grid step command, since its offset from the first one is used as the column
// without a check.
void PatternEditor::startErase(View& view, int id) { Actions::startDrag(view, id, true); }

// To be called only while a drag runs: `dragNote` isn't tested here, and without a drag a note
// would still be written. Leaving the grid sideways just pauses the drawing.
void PatternEditor::dragTo(View& view, int hovered) {
    if (hovered < command::kPatternStepFirst || hovered >= command::kPatternStepFirst + command::kPatternStepCount) return;
    Actions::drawAt(view, hovered - command::kPatternStepFirst);
}

void PatternEditor::endDrag(View& view) {
    // Makes a repeated call harmless. `dragNote` is reset before the pointer capture is released,
    // so a nested call would return here.
    if (view.pattern_.dragNote == kNoDrag) return;
    view.pattern_.dragNote = kNoDrag;
    view.edits_->disarmUndo();
    if (view.window_) view.window_->releaseCapture();
}

void PatternEditor::captureStep(View& view) {
    PatternEditorState& state = view.pattern_;
    if (!state.capturing) return;
    const TelemetryBlock block = TelemetryReader(view.tune_.telemetry()).values().block;
    const int step = block.patternStep;
    // Without a valid playhead position the capture waits, keeping its sums and its step.
    if (step < 0 || step >= kPatternSteps) return;
    const ParamSnapshot live = view.liveValues();
    const int steps = patternPages(live) * kStepsPerPage;
    // The boundary is handled before this block's pitch is added, so the pitch counts for the step
    // being entered and not for the one just left.
    if (step != state.captureStep) {
        if (!Actions::enterCaptureStep(view, step, steps, live)) return;
    } else if (step >= steps) {
        Actions::stopCapture(view);
        return;
    }
    // An input note of 0 means no pitch and would drag the average down, so it is left out
    // whatever its confidence.
    if (block.confidence > kCaptureConfidence && block.inputNote > 0.0f) {
        state.pitchSum += static_cast<double>(block.confidence) * block.inputNote;
        state.weightSum += block.confidence;
    }
}

} // namespace kv
