/*
 * Draws the open section of the detail panel and handles its section tabs and the reset of one
 * note. drawDetailPanel paints the frame and the tabs, then hands the body to a Painter method
 * chosen by view.detail_.detailSection, which command changes when a tab is clicked. The note map
 * and its reset both work on the key held in view.scaleLab_.editedKey, so they follow the same
 * selection. The meter texts come from meterValues, which needs only a MonitorState.
 */
#include "editor/pages/detail_panel.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/pages/detail_panel_texts.h"
#include "editor/pages/tab_pages_texts.h"
#include "editor/texts.h"
#include "editor/value_rules.h"
#include "editor/view.h"
#include "engine/cpu_features.h"

#include <cmath>
#include <string_view>

namespace kv {
namespace {

constexpr int kSectionCount = 6;
// Sections 3 to 5 have a painter of their own; 0 to 2 share the control grid. The numbers are also
// positions in kDetailSections, so reordering the tabs means changing both.
constexpr int kLayersSection = 3;
constexpr int kNoteMapSection = 4;
constexpr int kMetersSection = 5;

// Sections 0 to 2 hold eight parameters each, in catalogue order from "Tracking" on.
constexpr int kGridControls = 8;
constexpr int kGridColumns = 4;

// Position of the clip count in meterValues and kMeterLabels; drawMeters tints that one readout
// once a clip has been counted.
constexpr int kClipsMeter = 3;
constexpr std::string_view kNoValue = "—";

} // namespace

struct DetailPanel::Painter {
    static void drawSectionTabs(View& view, int section) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (int z = 0; z < kSectionCount; ++z) {
            const int id = command::kDetailSectionFirst + z;
            // Tabs are 142 wide at a step of 148, so the last one ends at 39 + 740 + 142 = 921,
            // clear of the back button at 975.
            const Rect r{39.0f + 148.0f * static_cast<float>(z), 425, 142, 40};
            view.addHitTarget(id, r);
            const Colour colour = z == section ? p.accent : view.interaction_.hovered == id ? p.text : p.textDim;
            canvas.text(view.local(text::kDetailSections[z]), r, 15.0f, colour, 650, kAlignCentre, 1.0f, Face::ui);
            if (z == section) canvas.fillRoundRect({r.x + 18.0f, 462, 106, 3}, p.accent, 1.5f);
        }
    }

    static void drawControlGrid(View& view, int section) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (int a = 0; a < kGridControls; ++a) {
            // The id follows from catalogue order alone, so inserting a parameter among these 24
            // shifts the controls after it. Section 1 with a = 5 gives kTracking + 13, drawn in
            // column 1 of the second row at x = 324, y = 571.
            const int id = kTracking + kGridControls * section + a;
            const int column = a % kGridColumns;
            const float x = 55.0f + 269.0f * static_cast<float>(column);
            const float y = 491.0f + 80.0f * static_cast<float>(a / kGridColumns);
            if (id == kDcFilter || id == kLfoShape) {
                const std::string label =
                    std::string(view.paramLabel(id)) + "   ·   " + view.valueLabel(id, view.value(id));
                view.button(id, {x, y + 6.0f, 226, 40}, label, view.value(id) != 0.0, 14.0f);
            } else {
                view.slider(id, {x, y, 226, 48}, column == kGridColumns - 1 ? p.accent2 : p.accent);
            }
        }
        canvas.line(46, 641, 1113, 641, p.line, 1.0f);
        canvas.text(view.local(text::kDetailHints[section]), {56, 651, 1038, 36}, 14.0f, p.textDim, 500, kAlignLeft,
                    1.0f, Face::ui);
    }

    static void drawLayers(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (int v = 0; v < kHarmonyVoices; ++v) {
            const int voice = v + 1;
            const float x = 50.0f + 268.0f * static_cast<float>(v);
            const Colour colour = v % 2 == 0 ? p.accent : p.accent2;
            canvas.text(std::string(view.local(text::kVoiceHeader)) + std::to_string(voice), {x, 473, 175, 23}, 12.0f,
                        colour, 700, kAlignLeft, 1.0f, Face::ui);
            float y = 498.0f;
            for (const int id : {detuneId(voice), voiceDelayId(voice), colorId(voice), flutterId(voice)}) {
                view.slider(id, {x, y, 224, 42}, colour);
                y += 48.0f;
            }
        }
    }

    // The key buttons select the key the Scale lab edits too; their commands are the Scale lab's.
    static void drawNoteMap(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        const int editedKey = view.scaleLab_.editedKey;
        for (int k = 0; k < kPitchClasses; ++k)
            view.button(command::kNoteMapFirst + k, {46.0f + 89.7f * static_cast<float>(k), 490, 80, 43}, noteName(k),
                        k == editedKey, 14.0f);
        float x = 49.0f;
        // Each table is a run of consecutive ids, one per pitch class, so table + editedKey is
        // that table's parameter for the selected key. Choosing another key points the same
        // sliders at other parameters.
        for (const int table : kPerNoteTables) {
            view.slider(table + editedKey, {x, 557, 187, 52}, p.accent);
            x += 214.0f;
        }
        view.button(command::kResetSelectedKey, {49, 638, 228, 37}, view.local(text::kResetSelectedKey), false, 14.0f);
        canvas.text(view.local(text::kNoteMapHint), {300, 638, 799, 37}, 14.0f, p.textDim, 500, kAlignLeft, 1.0f,
                    Face::ui);
    }

    static void drawMeters(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        const MonitorState& m = view.monitor_;
        const auto values = meterValues(m);
        for (int j = 0; j < kMeterCount; ++j) {
            const float x = 52.0f + 178.0f * static_cast<float>(j);
            canvas.text(view.local(text::kMeterLabels[j]), {x, 487, 166, 24}, 12.0f, p.textDim, 650, kAlignLeft, 1.0f,
                        Face::ui);
            const Colour colour = j == kClipsMeter && m.clipCount > 0 ? kBrightAccent2 : p.text;
            canvas.text(values[static_cast<size_t>(j)], {x, 513, 173, 54}, 25.0f, colour, 650, kAlignLeft, 1.0f,
                        Face::display);
        }
        canvas.line(45, 584, 1116, 584, p.line, 1.0f);

        const TextPair& displayMode = m.ecoDisplay ? text::kEcoDisplay : text::kSmoothDisplay;
        view.button(command::kEcoDisplay, {53, 614, 218, 43}, view.local(displayMode), m.ecoDisplay, 14.0f);
        // The trace button is lit only while the eco display is off, even if outputTrace is still
        // set.
        view.button(command::kOutputTrace, {290, 614, 249, 43}, view.local(text::kOutputPitchTrace),
                    m.outputTrace && !m.ecoDisplay, 14.0f);
        view.button(command::kResetMeters, {559, 614, 209, 43}, view.local(text::kResetMeters), false, 14.0f);
        // The engine's front end takes the eight-wide path exactly when this probe allows it.
        static const bool wideVectors = cpuHasUsableAvx2();
        canvas.text(wideVectors ? "AVX2    /    x64" : "SSE2    /    x64", {810, 614, 289, 43}, 16.0f, p.accent, 600,
                    kAlignCentre, 1.0f, Face::mono);
    }
};

void DetailPanel::drawDetailPanel(View& view) {
    const Palette& p = *view.palette_;
    const int section = view.detail_.detailSection;
    view.canvas_.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    view.canvas_.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    Painter::drawSectionTabs(view, section);
    view.canvas_.line(25, 466, 1135, 466, p.line, 1.0f);
    view.button(command::kDetailPanel, {975, 428, 147, 31}, view.local(text::kDetailBack), false, 14.0f);

    // The section must be 0 to 5 here. A closed panel's -1 would reach the default branch, where
    // it gives ids before kTracking and an index outside kDetailHints.
    switch (section) {
    case kLayersSection: Painter::drawLayers(view); break;
    case kNoteMapSection: Painter::drawNoteMap(view); break;
    case kMetersSection: Painter::drawMeters(view); break;
    default: Painter::drawControlGrid(view, section); break;
    }
}

bool DetailPanel::command(View& view, int id) {
    if (id >= command::kDetailSectionFirst && id < command::kDetailSectionFirst + kSectionCount) {
        view.detail_.detailSection = id - command::kDetailSectionFirst;
        return true;
    }
    if (id == command::kResetSelectedKey) {
        // Starts from the full live snapshot and replaces just the selected key's entry in each
        // per-note table, so the other keys and parameters go back with the values they had.
        ParamSnapshot values = view.liveValues();
        for (const int table : kPerNoteTables) {
            const int note = table + view.scaleLab_.editedKey;
            values[static_cast<size_t>(note)] = paramSpec(note).defaultValue;
        }
        view.applyValuesWithUndo(values);
        return true;
    }
    // The panel's other buttons, such as Back, the note keys and the meter switches, are not
    // handled here; false leaves them to the caller.
    return false;
}

std::array<std::string, DetailPanel::kMeterCount> DetailPanel::meterValues(const MonitorState& m) {
    const std::string none(kNoValue);
    // The order must match kMeterLabels. peakHold is linear, and the test for 0 keeps log10 from
    // giving minus infinity: 0.5 shows as -6.0 dB. outputRmsDb is already in decibels, and -100 or
    // less shows as no value. outputPitch is rounded to the nearest whole note number, so 59.6 is
    // named as 60, and 0 stands for no pitch.
    return {
        m.peakHold > 0.0 ? fixedText(20.0 * std::log10(m.peakHold), 1) + " dB" : none,
        m.outputRmsDb > -100.0 ? fixedText(m.outputRmsDb, 1) + " dB" : none,
        fixedText(m.correlation, 2, true),
        fixedText(m.clipCount, 0),
        m.outputPitch != 0.0 ? noteWithOctave(static_cast<int>(std::lround(m.outputPitch))) : none,
        m.vibratoRate != 0.0f ? fixedText(m.vibratoRate, 1) + " Hz" : none,
    };
}

} // namespace kv
