// The page frame: the header, the Retune panel, the status row with its help line, the pop-up
// list and the value entry box, and the order in which the pages are painted between them.
#include "editor/view.h"

#include "component/factory_sounds.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "component/utf16.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr float kPi = 3.14159265358979f;

std::string percentText(double percent) { return fixedText(percent, 0) + "%"; }

} // namespace

// Paints one frame from back to front. The hit targets are rebuilt along with the picture, so what
// can be clicked follows from what this pass draws. The overlays come last, and the pop-up, the
// notice and the entry box each empty the target list first, so the last one drawn decides what
// can be hit.
void View::paint(const PixelSurface& surface) {
    // With no frame to draw on, the method leaves before touching anything, so the hit targets and
    // values of the previous frame stay in force and endFrame() is not called.
    if (!canvas_.beginFrame(surface)) return;
    hitTargets_.clear();
    values_ = liveValues();
    lastPaintedValues_ = values_;
    matchedSound_ = matchSound(values_);
    // Has to be set before the first drawing call, since the painters read their colours through
    // this pointer.
    palette_ = &paletteFor(darkTheme_);

    drawHeader();
    // The expanded monitor starts at the same corner as the Retune panel and spans the page width,
    // so the panel and the pages beneath it are not painted and register no targets.
    if (!monitor_.expanded) {
        drawRetunePanel();
        // The length value is an exponent: 0 gives 1 page, 1 gives 2 and 2 gives 4. The clamp
        // brings the shown page back into range when the pattern gets shorter; page index 3 with a
        // length value of 1 becomes index 1.
        const int pages = 1 << static_cast<int>(value(kLength));
        pattern_.patternPage = std::clamp(pattern_.patternPage, 0, pages - 1);
        if (detail_.detailSection < 0)
            TabPages::drawTabPage(*this);
        else
            DetailPanel::drawDetailPanel(*this);
    }
    MonitorPage::drawMonitor(*this);
    drawStatusRow();
    if (library_.libraryOpen) LibraryPage::drawLibrary(*this);
    if (interaction_.popup >= 0) drawPopup();
    if (notice_) drawNotice();
    if (isValidParamId(interaction_.entryParam)) drawEntryBox();
    firstFramePainted_ = true;
    canvas_.endFrame();
}

void View::drawHeader() {
    using namespace command;
    const Palette& p = *palette_;
    const int hovered = interaction_.hovered;
    // Fills the whole design area, so the header must be painted before everything else in the
    // frame or it would wipe out what is already there.
    canvas_.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, p.page, 0.0f);
    canvas_.fillRoundRect(layout::kHeader, p.panel, 0.0f);
    canvas_.line(0, 72, 1160, 72, p.line, 1.0f);

    constexpr float kLogoHeights[] = {10, 22, 35, 17, 29, 20, 9};
    for (int i = 0; i < 7; ++i) {
        // Seven bars stand 6.5 apart and are centred on y 36. The sideways shift is a fixed share
        // of the height, so they all lean at the same angle: the bar of height 35 runs from y 53.5
        // up to 18.5 and shifts about 4 to each side of its x.
        const float x = 29.0f + 6.5f * static_cast<float>(i);
        const float h = kLogoHeights[i];
        canvas_.segment(x - 0.115f * h, 36.0f + h / 2.0f, x + 0.115f * h, 36.0f - h / 2.0f, i < 4 ? p.accent : p.accent2, 4.0f);
    }
    canvas_.text("Kelvora", {81, 10, 144, 53}, 28.0f, p.text, 700, kAlignLeft, 1.0f, Face::display);
    canvas_.fillRoundRect({215, 23, 37, 24}, p.accent, 5.0f, 0.11f);
    canvas_.text("V1", {215, 23, 37, 24}, 13.0f, p.accent, 600, kAlignCentre, 1.0f, Face::mono);

    // Each bank has its own history, so the two arrows show what can be undone or redone in the
    // active bank and may change when the bank is switched.
    const EditHistory& history = history_[static_cast<size_t>(tune_.model().activeBank)];
    for (const int id : {kUndo, kRedo}) {
        const bool isUndo = id == kUndo;
        const float c = isUndo ? 290.0f : 330.0f;
        // Mirrors one set of strokes for both icons: the arrow tip lies at c - 8d, which is 282
        // for undo and 338 for redo.
        const float d = isUndo ? 1.0f : -1.0f;
        // The target is registered even when the history is empty; emptiness changes just the
        // colour, and it takes precedence over hovering.
        addHitTarget(id, {c - 20.0f, 14, 40, 44});
        const bool empty = isUndo ? history.undo.empty() : history.redo.empty();
        const Colour colour = empty ? p.line : hovered == id ? p.accent : p.text;
        canvas_.line(c - 8 * d, 32, c + 4 * d, 32, colour, 1.8f);
        canvas_.line(c - 8 * d, 32, c - 3 * d, 27, colour, 1.8f);
        canvas_.line(c - 8 * d, 32, c - 3 * d, 37, colour, 1.8f);
        // The half circle joins the upper stroke at y 32 to the lower one at y 42, which is its
        // centre 37 minus and plus the radius 5. Undo and redo use opposite halves.
        canvas_.arc(c + 4 * d, 37, 5, isUndo ? 0.0f : -kPi, isUndo ? kPi : 0.0f, colour, 1.8f);
        canvas_.line(c + 4 * d, 42, c - 4 * d, 42, colour, 1.8f);
    }

    canvas_.fillRoundRect({365, 15, 336, 42}, p.page, 9.0f);
    canvas_.strokeRoundRect({365, 15, 336, 42}, hovered == kLibrary ? p.accent : p.line, 9.0f, 1.0f, 1.0f);
    // The three targets lie side by side without overlapping: 366 to 406, 407 to 659 and 660 to
    // 700.
    addHitTarget(kPreviousSound, {366, 15, 40, 42});
    addHitTarget(kNextSound, {660, 15, 40, 42});
    canvas_.chevron(386, 36, -1, hovered == kPreviousSound ? p.accent : p.text);
    canvas_.chevron(680, 36, 1, hovered == kNextSound ? p.accent : p.text);
    addHitTarget(kLibrary, {407, 15, 252, 42});
    // A negative match from paint() means that the current values equal no factory sound, so the
    // custom label is shown instead of a name.
    const std::string soundLabel = matchedSound_ >= 0 ? soundName(matchedSound_) : std::string(local(text::kCustomSound));
    canvas_.text(soundLabel, {414, 15, 219, 42}, 16.0f, p.text, 650, kAlignCentre, 1.0f, Face::ui);
    for (const float y : {32.0f, 36.0f, 40.0f}) canvas_.line(630, y, 643, y, p.textDim, 1.4f);

    const int bank = tune_.model().activeBank;
    button(kBankA, {724, 18, 37, 36}, "A", bank == 0, 14.0f);
    button(kBankB, {764, 18, 37, 36}, "B", bank == 1, 14.0f);
    // The label gives the direction of the copy, from the active bank to the other one.
    button(kCopyBank, {810, 18, 65, 36}, bank == 0 ? "A → B" : "B → A", false, 14.0f);
    // While the strip is dragged its label turns into a readout: position 0.35 shows as 35%.
    button(kMorphStrip, {883, 18, 65, 36}, morph_.dragging ? percentText(morph_.position * 100.0) : "A ⇄ B", false, 14.0f);
    button(kLanguage, {967, 18, 43, 36}, local(text::kLanguageButton), false, 14.0f);

    addHitTarget(kTheme, {1019, 15, 44, 42});
    canvas_.strokeCircle(1041, 36, 9, p.text, 1.8f);
    const Colour hatch = hovered == kTheme ? p.accent : p.text;
    for (int k = -8; k <= 8; ++k) {
        const auto y = static_cast<float>(36 + k);
        // Hatches the right half of the circle. Each line ends on the radius 9 by Pythagoras: at k
        // = 0 it is 9 long, at k = 8 it is the root of 17, about 4.1. At 9 the length would be
        // zero, so the loop stops at 8.
        canvas_.line(1041, y, 1041.0f + std::sqrt(static_cast<float>(81 - k * k)), y, hatch, 1.2f);
    }

    const bool bypassed = value(kBypass) != 0.0;
    addHitTarget(kBypass, {1072, 16, 64, 40});
    // The bypassed state is tested first, so hovering does not change the colour while bypass is
    // on.
    canvas_.fillRoundRect({1072, 16, 64, 40}, bypassed ? p.line : hovered == kBypass ? kLightOnColour : kBrightAccent, 9.0f);
    const Colour icon = bypassed ? p.text : kDarkOnColour;
    // The arc ends at a full turn less 0.63, which leaves a gap of 1.26 radians around angle zero
    // for the stem drawn next.
    canvas_.arc(1104, 37, 9, 0.63f, 5.653185307179586f, icon, 2.2f);
    canvas_.line(1104, 25, 1104, 36, icon, 2.4f);
}

void View::drawRetunePanel() {
    using namespace command;
    const Palette& p = *palette_;
    const Rect panel = layout::kRetunePanel;
    canvas_.fillGradient(panel, darkTheme_ ? 0x262F45 : 0xF9FDFF, p.panel, 14.0f, false, 1.0f, 1.0f, false);
    canvas_.strokeRoundRect(panel, p.line, 14.0f, 1.0f, 1.0f);

    constexpr float cx = 159.0f;
    constexpr float cy = 242.0f;
    // The knob goes first because the number and its unit are drawn over its centre. The captions
    // are placed relative to cx and cy, so they move with it.
    knob(kRetune, cx, cy, 0.0f);
    canvas_.text(local(text::kRetuneTitle), {cx - 101, cy - 138, 202, 24}, 13.0f, p.text, 680, kAlignCentre, 1.0f, Face::ui);
    canvas_.text(valueText(kRetune, value(kRetune), false), {cx - 57, cy - 33, 114, 57}, 46.0f, kLightOnColour, 600,
                 kAlignCentre, 1.0f, Face::display);
    canvas_.text("ms", {cx - 24, cy + 19, 48, 24}, 16.0f, 0xDAF9EF, 600, kAlignCentre, 1.0f, Face::mono);
    canvas_.text("0", {cx - 89, cy + 77, 44, 18}, 12.0f, p.textDim, 600, kAlignCentre, 1.0f, Face::mono);
    canvas_.text("200", {cx + 45, cy + 77, 44, 18}, 12.0f, p.textDim, 600, kAlignCentre, 1.0f, Face::mono);

    canvas_.fillRoundRect({38, 348, 243, 40}, kDarkOnColour, 8.0f);
    for (int i = 0; i < 2; ++i) {
        // The index picks the button and is also compared with matchedSound_, so factory sounds 0
        // and 1 must remain the natural and the robot sound, in that order.
        const int id = i == 0 ? kNaturalSound : kRobotSound;
        const float x = 41.0f + 119.0f * static_cast<float>(i);
        const Colour c = i == 0 ? kBrightAccent : kBrightAccent2;
        const bool selected = matchedSound_ == i;
        addHitTarget(id, {x, 351, 118, 34});
        if (selected)
            canvas_.fillRoundRect({x, 351, 118, 34}, c, 6.0f);
        else if (interaction_.hovered == id)
            canvas_.fillRoundRect({x, 351, 118, 34}, c, 6.0f, 0.18f);
        const Colour iconColour = selected ? kDarkOnColour : c;
        const float x0 = x + 15.0f;
        if (i == 0) {
            for (int l = 0; l < 16; ++l) {
                const auto a = static_cast<float>(l);
                // Sixteen short lines trace the curve. The angle reaches 0.39 × 16 = 6.24, just
                // under a full turn, so the icon shows one wave with a height of 4 on either side
                // of y 368.
                canvas_.line(x0 + a, 368.0f - 4.0f * std::sin(0.39f * a), x0 + a + 1.0f, 368.0f - 4.0f * std::sin(0.39f * (a + 1.0f)),
                             iconColour, 1.8f);
            }
        } else {
            for (int s = 0; s < 3; ++s) {
                // Three stair steps, each 5 across and 5 up. The end of one is the start of the
                // next: the first goes from (x0, 373) to (x0 + 5, 368).
                const float sx = x0 + 5.0f * static_cast<float>(s);
                const float sy = 373.0f - 5.0f * static_cast<float>(s);
                canvas_.line(sx, sy, sx + 5.0f, sy, iconColour, 1.6f);
                canvas_.line(sx + 5.0f, sy, sx + 5.0f, sy - 5.0f, iconColour, 1.6f);
            }
        }
        canvas_.text(local(i == 0 ? text::kNatural : text::kRobot), {x + 26.0f, 351, 82, 34}, 15.0f,
                     selected ? kDarkOnColour : kLightOnColour, 650, kAlignCentre, 1.0f, Face::ui);
    }
}

void View::drawStatusRow() {
    using namespace command;
    const Palette& p = *palette_;
    const bool bypassed = value(kBypass) != 0.0;
    canvas_.fillCircle(34, 729, 3.2f, bypassed ? p.accent2 : p.accent);

    // The pattern buttons and the help line share the left part of the row, so one replaces the
    // other. The buttons appear just while the pattern tab is really on screen, not behind a
    // detail section or the expanded monitor.
    const bool patternControls = selectedTab_ == 3 && detail_.detailSection < 0 && !monitor_.expanded;
    if (patternControls) {
        const int pages = 1 << static_cast<int>(value(kLength));
        button(kLength, {45, 714, 60, 30}, valueLabel(kLength, value(kLength)), false, 13.0f, true);
        button(kPatternPagePrevious, {111, 714, 30, 30}, "‹", false, 14.0f);
        // The page index counts from zero and is shown from one, so index 1 of 4 reads 2/4.
        // paint() has already clamped it in this frame, since these controls need the monitor not
        // to be expanded.
        canvas_.text(fixedText(pattern_.patternPage + 1, 0) + "/" + fixedText(pages, 0), {145, 714, 42, 30}, 13.0f, p.text, 500,
                     kAlignCentre, 1.0f, Face::ui);
        button(kPatternPageNext, {189, 714, 30, 30}, "›", false, 14.0f);
        button(kPatternCopy, {227, 714, 78, 30}, local(text::kPatternCopy), false, 12.0f);
        button(kPatternPaste, {312, 714, 76, 30}, local(text::kPatternPaste), pattern_.clipboardFull, 12.0f);
        button(kPatternSnap, {396, 714, 77, 30}, local(text::kPatternSnap), pattern_.snapToScale, 12.0f);
        button(kPatternCapture, {480, 714, 106, 30}, local(pattern_.capturing ? text::kPatternStop : text::kPatternCapture),
               pattern_.capturing, 12.0f);
    } else {
        canvas_.text(helpText(), {46, 709, 553, 40}, 12.0f, p.textDim, 500, kAlignLeft, 1.0f, Face::ui);
    }

    const bool detailOpen = detail_.detailSection >= 0;
    button(kDetailPanel, {603, 714, 113, 30}, local(detailOpen ? text::kStudioClose : text::kStudioOpen), detailOpen, 13.0f);
    // Uses the same command and label as the main button on the analysis page, so both places
    // offer the same next step.
    button(kAnalysis, {726, 714, 147, 30}, AnalyzePage::buttonLabel(*this), analysis_.state != 0, 13.0f);

    const EngineTelemetry& telemetry = tune_.telemetry();
    // Shows what the engine reports, not the chosen settings: a rate of 48000 reads 48.0 kHz, and
    // the time follows the quality that is active now.
    const std::string engineInfo = fixedText(telemetry.sampleRate.load() / 1000.0, 1) + " kHz  ·  " +
                                   (telemetry.activeQuality.load() == 1 ? "10" : "20") + " ms";
    canvas_.text(engineInfo, {879, 711, 156, 36}, 13.0f, p.textDim, 550, kAlignCentre, 1.0f, Face::mono);
    button(kZoom, {1047, 714, 89, 30}, percentText(zoomFactor_ * 100.0), false, 13.0f, true);
}

// Picks one help text by letting later rules overwrite earlier ones, so the order of the tests is
// their priority, lowest first. Moving a block changes which message wins.
std::string View::helpText() const {
    // A dragged parameter comes before the hovered one, so the help stays with the control even
    // when the pointer leaves it during the drag.
    const int subject = interaction_.dragParam >= 0 ? interaction_.dragParam : interaction_.hovered;
    const TextPair* chosen = &text::kHelpDefault;
    if (subject >= kCustomFirst && subject < kCustomFirst + kPitchClasses) chosen = &text::kHelpNotes;
    if (subject == kRetune) chosen = &text::kHelpRetune;
    if (subject == command::kAnalysis) chosen = &text::kHelpAnalysis;

    std::string midiStatus;
    if (value(kSource) == 1.0) {
        // Loaded once, so the test and the text below use the same note even if the engine changes
        // it meanwhile. A negative value means that no note is present.
        const int note = tune_.telemetry().midiNote.load();
        if (note < 0) {
            chosen = &text::kHelpMidiWaiting;
        } else {
            // With twelve pitch classes, note 60 splits into class 0 and octave 60 / 12 - 1 = 4.
            midiStatus = std::string(text::kHelpMidiPrefix) + std::string(noteName(note % kPitchClasses)) +
                         std::to_string(note / kPitchClasses - 1);
            // Null stands for the composed MIDI text. Any rule below that sets a pointer replaces
            // it, so a hovered control with its own help still gets through.
            chosen = nullptr;
        }
    } else if (subject == kSource) {
        chosen = &text::kHelpSource;
    }

    switch (subject) {
    case kFormant: chosen = &text::kHelpFormant; break;
    case kTransition: chosen = &text::kHelpTransition; break;
    case kTolerance: chosen = &text::kHelpTolerance; break;
    case kHold: chosen = &text::kHelpHold; break;
    case kVibrato: chosen = &text::kHelpVibrato; break;
    case kAdapt: chosen = &text::kHelpAdapt; break;
    case kAir: chosen = &text::kHelpAir; break;
    case kProtection: chosen = &text::kHelpProtection; break;
    case kMorph: chosen = &text::kHelpMorph; break;
    case kSynth: chosen = &text::kHelpSynth; break;
    case kHarmony: chosen = &text::kHelpHarmony; break;
    case command::kLibrary: chosen = &text::kHelpLibrary; break;
    case command::kMorphStrip: chosen = &text::kHelpMorphStrip; break;
    default: break;
    }

    // Tab rules hold only while the tab page itself is on screen.
    const bool tabPageShown = detail_.detailSection < 0 && !monitor_.expanded;
    // On these tabs one text for the whole page replaces the help of the single control under the
    // pointer.
    if (tabPageShown && selectedTab_ == 2) chosen = &text::kHelpHarmony;
    if (tabPageShown && selectedTab_ == 3) chosen = &text::kHelpPattern;
    if (tabPageShown && selectedTab_ == 4) chosen = &text::kHelpScaleLab;
    // Also applies while the requested quality differs from the one the engine is running,
    // whatever the pointer is on.
    if (subject == kQuality || value(kQuality) != tune_.telemetry().activeQuality.load()) chosen = &text::kHelpLatency;
    if (analysis_.state == 3) chosen = &text::kHelpAnalysisFailed;
    // Tested last, so bypass outranks every other message, a failed analysis included.
    if (value(kBypass) != 0.0) chosen = &text::kHelpBypass;
    return chosen ? std::string(local(*chosen)) : midiStatus;
}

// Draws the open list, whose identifier is the zoom list, the context menu or otherwise a
// parameter. The rows laid out here must fit the size from popupBox() and the number from
// popupItemCount().
void View::drawPopup() {
    const Palette& p = *palette_;
    const int popup = interaction_.popup;
    const Rect box = popupBox();
    // Drops the targets of the controls underneath, so just the rows added below can be hit while
    // the list is open.
    hitTargets_.clear();
    canvas_.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x020508, 0.0f, 0.4f);
    canvas_.fillRoundRect(box, p.panel, 10.0f);
    canvas_.strokeRoundRect(box, p.line, 10.0f, 1.0f, 1.0f);
    const int items = popupItemCount();
    const int menuParam = interaction_.menuParam;
    for (int i = 0; i < items; ++i) {
        const int id = command::kPopupItemFirst + i;
        // Rows start 6 below the top of the box and are 31 high, so row 2 begins 68 below it.
        const float y = box.y + 6.0f + layout::kPopupItemHeight * static_cast<float>(i);
        addHitTarget(id, {box.x + 6.0f, y, box.w - 12.0f, layout::kPopupItemHeight});
        if (interaction_.hovered == id) canvas_.fillRoundRect({box.x + 6.0f, y, box.w - 12.0f, layout::kPopupItemHeight}, p.line, 6.0f);
        std::string label;
        bool current = false;
        if (popup == command::kZoom) {
            const int percent = layout::kZoomPercents[static_cast<size_t>(i)];
            label = percentText(percent);
            // Compared with a tolerance of half a percent because the factor times 100 need not be
            // exact in floating point. A zoom that matches none of the listed steps leaves every
            // row unmarked.
            current = std::fabs(percent - zoomFactor_ * 100.0) <= 0.5;
        } else if (popup == command::kContextMenu) {
            // The validity test must come first, as it guards the index into the lock table.
            const bool locked = isValidParamId(menuParam) && tune_.model().presetLocks[static_cast<size_t>(menuParam)] != 0;
            // The order of this array is the order of the rows, and it needs an entry for each row
            // counted. Inside this branch its name hides the row count declared above.
            const TextPair* items[] = {&text::kMenuEnterValue, locked ? &text::kMenuUnlock : &text::kMenuLock,
                                       &text::kMenuReset, &text::kMenuTakeOther};
            label = std::string(local(*items[i]));
        } else {
            // Row i stands for the minimum plus i, so a parameter shown as a list must move in
            // whole steps: with a minimum of 2, row 3 is the value 5.
            const double plain = paramSpec(popup).minimum + i;
            label = valueLabel(popup, plain);
            current = value(popup) == plain;
        }
        if (current) canvas_.fillCircle(box.x + 17.0f, y + 15.0f, 3.0f, p.accent);
        canvas_.text(label, {box.x + 30.0f, y, box.w - 36.0f, layout::kPopupItemHeight}, 14.0f, current ? p.accent : p.text,
                     600, kAlignLeft, 1.0f, Face::ui);
    }
}

// Reads notice_ without testing it, so it may be called just while a notice is set, as paint()
// does.
void View::drawNotice() {
    const Palette& p = *palette_;
    constexpr Rect kBox{320, 293, 520, 164};
    hitTargets_.clear();
    // The next click anywhere only takes the notice away.
    addHitTarget(command::kNotAControl, {0, 0, kDesignWidth, kDesignHeight});
    canvas_.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x040607, 0.0f, 0.55f);
    canvas_.fillRoundRect(kBox, p.panel, 14.0f);
    canvas_.strokeRoundRect(kBox, p.accent2, 14.0f, 0.8f, 1.0f);
    const float iconX = kBox.x + 42.0f;
    const float iconY = kBox.y + 50.0f;
    canvas_.strokeCircle(iconX, iconY, 14.0f, p.accent2, 1.8f);
    canvas_.segment(iconX, iconY - 7.0f, iconX, iconY + 2.0f, p.accent2, 2.4f);
    canvas_.fillCircle(iconX, iconY + 7.5f, 1.6f, p.accent2);
    canvas_.text(notice_->title, {kBox.x + 76, kBox.y + 28, kBox.w - 100, 30}, 17.0f, p.text, 650, kAlignLeft, 1.0f,
                 Face::ui);
    canvas_.text(notice_->body, {kBox.x + 76, kBox.y + 60, kBox.w - 100, 24}, 13.0f, p.textDim, 550, kAlignLeft, 1.0f,
                 Face::ui);
    // Placed by fixed coordinates inside the box, which ends at x 840 and y 457; moving kBox does
    // not move the button.
    button(command::kNoticeOk, {724, 405, 100, 36}, local(text::kNoticeOk), true, 14.0f);
}

// Needs a valid entryParam, which paint() checks. It empties the hit targets and adds none, so no
// control can be hit while the box is open.
void View::drawEntryBox() {
    const Palette& p = *palette_;
    const int id = interaction_.entryParam;
    hitTargets_.clear();
    canvas_.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x000000, 0.0f, 0.62f);
    canvas_.fillRoundRect({394, 287, 372, 171}, p.panel, 16.0f);
    canvas_.strokeRoundRect({394, 287, 372, 171}, p.line, 16.0f, 1.0f, 1.0f);
    // Keeps the present value in view beside the parameter name while a new one is being typed.
    const std::string title = std::string(paramLabel(id)) + "   /   " + valueLabel(id, value(id));
    canvas_.text(title, {412, 298, 336, 39}, 17.0f, p.text, 650, kAlignCentre, 1.0f, Face::ui);
    canvas_.fillRoundRect({422, 342, 316, 57}, p.control, 8.0f);
    // The bar is a caret fixed to the end of the text; with nothing typed it stands alone.
    canvas_.text(utf32ToUtf8(interaction_.entryText) + "│", {424, 342, 312, 57}, 24.0f, p.accent, 600, kAlignCentre, 1.0f, Face::mono);
    canvas_.text(local(text::kEntryHint), {410, 406, 340, 37}, 13.0f, p.textDim, 550, kAlignCentre, 1.0f, Face::ui);
}

} // namespace kv
