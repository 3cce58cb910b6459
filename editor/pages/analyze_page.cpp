/*
 * Draws the analysis page and runs the capture behind it, which listens to a voice or a beat and
 * leads to a musical key. The main button steps through the states in command(): it starts a
 * capture, ends it with an estimate, then applies the key that was found. While a capture runs,
 * captureStep() feeds it live engine data. The capture record lives in the view and the statistics
 * in the monitor's analyzer; drawing just reads both.
 */
#include "editor/pages/analyze_page.h"

#include "component/factory_sounds.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/host_edits.h"
#include "editor/pages/analyze_page_texts.h"
#include "editor/texts.h"
#include "editor/value_rules.h"
#include "editor/view.h"
#include "engine/telemetry.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kv {
namespace {

constexpr int kColumns = 4;
// The key sits in the last column and is filled and styled apart from the three statistics.
constexpr int kKeyColumn = 3;
constexpr float kColumnLeft = 53.0f;
constexpr float kColumnPitch = 263.0f;
constexpr Rect kProgressTrack{53, 605, 1047, 4};

// Share of the capture done, 0..1.
float captureProgress(const AnalyzeState& analysis) {
    // The two sources have captures of different length. Both numbers are converted before
    // dividing, as whole-number division would give 0 until the end, and the clamp holds the bar
    // at full if ticks run past the length.
    const int length = analysis.beatMode ? kBeatCaptureTicks : kVocalCaptureTicks;
    return std::clamp(static_cast<float>(analysis.ticks) / static_cast<float>(length), 0.0f, 1.0f);
}

// Rounds to the nearest semitone, so a pitch of 60.4 is named as note 60 and 60.6 as note 61.
std::string noteOfPitch(double pitch) { return noteWithOctave(static_cast<int>(std::lround(pitch))); }

} // namespace

struct AnalyzePage::Actions {
    static VocalStatistics& statistics(View& view) { return view.monitor_.analyzer.statistics; }
    static const VocalStatistics& statistics(const View& view) { return view.monitor_.analyzer.statistics; }
    // The capture's record alone: resetting it keeps the source choice.
    static KeyAnalysis& learning(View& view) { return view.analysis_; }

    static void clear(View& view) {
        learning(view) = KeyAnalysis{};
        statistics(view) = VocalStatistics{};
    }

    static void startCapture(View& view) {
        startKeyCapture(learning(view), statistics(view));
        // The capture runs inside the display tick, which a frozen monitor stops.
        view.monitor_.frozen = false;
    }

    // Ends a capture early by estimating from what has been gathered so far. The beat estimate
    // also needs the statistics; the vocal one works from the record alone.
    static void estimateNow(View& view) {
        AnalyzeState& analysis = view.analysis_;
        if (analysis.beatMode)
            estimateBeatKey(analysis, statistics(view));
        else
            estimateVocalKey(analysis);
    }

    static void applyKey(View& view) {
        const AnalyzeState& analysis = view.analysis_;
        // Through the editor's own key write, so that custom notes and per-note settings keep
        // their scale degrees as they do when the key is chosen from its list.
        view.applyValuesWithUndo(withEditorWrite(view.valuesWith(kKey, analysis.tonic), kScale, analysis.mode));
        // Must come after the values are applied, because analysis refers to this same record and
        // its tonic and mode would be gone. The statistics stay, so a suggested sound can still be
        // used.
        learning(view) = KeyAnalysis{};
    }

    static void applySuggestion(View& view) {
        const VocalStatistics& s = statistics(view);
        const int sound = suggestedSound(s);
        // Leaves before the bulk edit is opened when there is nothing to suggest.
        if (sound < 0) return;
        // One undo step and one host group for the sound and the range.
        View::BulkEdit bulk(*view.edits_);
        view.loadSound(sound);
        // Written after the sound, so the measured range holds whatever voice range the sound
        // brings along.
        view.setParameter(kVoice, suggestedVoiceRange(s), true);
    }
};

std::array<std::string, 4> AnalyzePage::statisticTexts(const View& view) {
    const VocalStatistics& s = Actions::statistics(view);
    const AnalyzeState& analysis = view.analysis_;
    std::array<std::string, kColumns> texts;
    // Columns start with the placeholder and are filled independently: statistics can show without
    // a key.
    texts.fill(std::string(text::kAnalysisNoValue));
    if (hasStatistics(s)) {
        texts[0] = noteOfPitch(s.minPitch) + " – " + noteOfPitch(s.maxPitch);
        texts[1] = fixedText(meanDeviationCents(s), 1) + " ct";
        texts[2] = fixedText(offPitchPercent(s), 0) + "%";
    }
    if (analysis.state == kAnalysisKeyFound)
        texts[kKeyColumn] = std::string(noteName(analysis.tonic)) + " " + view.valueLabel(kScale, analysis.mode);
    return texts;
}

void AnalyzePage::drawAnalyzePage(View& view) {
    using namespace command;
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    const AnalyzeState& analysis = view.analysis_;

    const std::array<std::string, kColumns> values = statisticTexts(view);
    for (int j = 0; j < kColumns; ++j) {
        const float x = kColumnLeft + kColumnPitch * static_cast<float>(j);
        // Separators stand 21 to the left of a column, so the first column has none.
        if (j > 0) canvas.line(x - 21.0f, 488, x - 21.0f, 554, p.line, 1.0f);
        canvas.text(view.local(text::kAnalysisColumns[static_cast<size_t>(j)]), {x, 486, 220, 22}, 12.0f, p.textDim,
                    650, kAlignLeft, 1.0f, Face::ui);
        const bool keyColumn = j == kKeyColumn;
        canvas.text(values[static_cast<size_t>(j)], {x, 508, 259, 49}, keyColumn ? 24.0f : 30.0f,
                    keyColumn ? p.accent : p.text, 650, kAlignLeft, 1.0f, Face::display);
    }

    canvas.text(view.local(analysis.beatMode ? text::kAnalysisBeatHint : text::kAnalysisVocalHint), {53, 564, 1011, 32},
                15.0f, p.textDim, 500, kAlignLeft, 1.0f, Face::ui);

    canvas.fillRoundRect(kProgressTrack, p.line, 2.0f);
    const float progress = captureProgress(analysis);
    if (progress > 0.0f) {
        // Half a capture gives a bar 523.5 wide; at zero the bar is left out.
        const Rect bar{kProgressTrack.x, kProgressTrack.y, kProgressTrack.w * progress, kProgressTrack.h};
        canvas.fillRoundRect(bar, p.accent, 2.0f);
    }

    view.button(kAnalysisSource, {53, 632, 210, 42},
                view.local(analysis.beatMode ? text::kAnalysisBeatSource : text::kAnalysisVocalSource), true, 14.0f);
    view.button(kAnalysis, {276, 632, 212, 42}, buttonLabel(view), true, 14.0f);
    view.button(kAnalysisReset, {499, 632, 114, 42}, view.local(text::kAnalysisClear), false, 14.0f);
    const int sound = suggestedSound(Actions::statistics(view));
    // The button exists just while a sound can be suggested; applySuggestion() asks again when it
    // is pressed.
    if (sound >= 0) {
        const std::string suggestion = std::string(view.local(text::kAnalysisUsePreset)) + soundName(sound);
        view.button(kApplySuggestion, {680, 632, 415, 42}, suggestion, false, 14.0f);
    }
}

// The label names what the next press will do, so its cases must stay in step with the state
// switch in command(). A found mode other than major gets the minor suffix.
std::string AnalyzePage::buttonLabel(const View& view) {
    const AnalyzeState& analysis = view.analysis_;
    switch (analysis.state) {
    case kAnalysisCapturing: return std::string(view.local(text::kAnalysisStop));
    case kAnalysisFailed: return std::string(view.local(text::kAnalysisRetry));
    case kAnalysisKeyFound:
        return std::string(view.local(text::kAnalysisUseKey)) + std::string(noteName(analysis.tonic)) +
               std::string(analysis.mode == kModeMajor ? text::kAnalysisMajorSuffix : text::kAnalysisMinorSuffix);
    default: return std::string(view.local(text::kAnalysisIdle));
    }
}

// Returns whether the identifier belongs to this page, not whether anything changed: a suggestion
// that finds no sound still returns true.
bool AnalyzePage::command(View& view, int id) {
    switch (id) {
    case command::kAnalysis:
        switch (view.analysis_.state) {
        case kAnalysisCapturing: Actions::estimateNow(view); break;
        case kAnalysisKeyFound: Actions::applyKey(view); break;
        // Covers the idle and the failed state, so a retry is simply a new capture.
        default: Actions::startCapture(view); break;
        }
        return true;
    case command::kAnalysisReset: Actions::clear(view); return true;
    case command::kAnalysisSource:
        view.analysis_.beatMode = !view.analysis_.beatMode;
        // Data gathered from one source does not carry over to the other. The reset leaves
        // beatMode alone, so the switch just made survives it.
        Actions::clear(view);
        return true;
    case command::kApplySuggestion: Actions::applySuggestion(view); return true;
    default: return false;
    }
}

// Advances a running capture by one step and does nothing in other states, so it can be called on
// each tick.
void AnalyzePage::captureStep(View& view) {
    AnalyzeState& analysis = view.analysis_;
    if (analysis.state != kAnalysisCapturing) return;
    const TelemetryValues telemetry = TelemetryReader(view.tune_.telemetry()).values();
    if (analysis.beatMode) {
        const std::span<const double> magnitudes = MonitorPage::analyseSpectrum(view, true);
        // The model holds the reference pitch in normalized form, while the beat step needs it in
        // hertz.
        const double referenceHz = toPlain(kReference, view.tune_.model().normalized(kReference));
        beatCaptureStep(analysis, Actions::statistics(view), magnitudes, telemetry.sampleRate, referenceHz);
        return;
    }
    const TelemetryBlock& block = telemetry.block;
    // The voice path needs no spectrum; it works from the pitch, confidence and input note that
    // the engine has already found.
    vocalCaptureStep(analysis, Actions::statistics(view), {block.detectedHz, block.confidence, block.inputNote});
}

} // namespace kv
