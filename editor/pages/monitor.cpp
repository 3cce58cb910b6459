/*
 * Turns the engine's published telemetry into a live panel: pitch history, spectrum or heat map,
 * with note readouts, level ladders and a cent meter. MonitorPage::tick feeds it: it reads the
 * telemetry, runs the spectrum and output analysis when a new block has arrived, updates
 * MonitorState and asks for a repaint. drawMonitor only reads that state, apart from the scratch
 * cells of the heat map, through a MonitorPainter built for the one paint. It also registers the
 * chips' hit targets, whose ids command handles. Levels and activity fade over several ticks, and
 * the early returns in tick rely on their reaching exactly zero.
 */
#include "editor/pages/monitor.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/pages/monitor_texts.h"
#include "editor/texts.h"
#include "editor/view.h"
#include "engine/pitch_detector.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Display tick. At the 16 ms tick 30 idle ticks are about half a second.
constexpr int kIdleTicksLimit = 100;
// Must stay below kIdleTicksLimit: the idle count saturates there, so a higher stop value would
// never be passed and the panel would repaint for ever.
constexpr int kIdleStopTicks = 30;
constexpr int kStaleTicks = 4;   // from here on the telemetry's last values count as old
// Factor per stale tick. A full-scale level of 1.0 needs 45 such ticks to drop below kSilentLevel,
// where tick sets it to zero.
constexpr float kLevelDecay = 0.77f;
constexpr float kSilentLevel = 0.00001f;
constexpr int kClipHoldTicks = 45;
constexpr int kReadoutHoldTicks = 13;
// Share of the remaining distance the view's centre covers per voiced tick: from 60 towards a
// steady 70 it goes to 60.73 first and is about half way after 9 ticks.
constexpr float kCentreFollow = 0.073f;
// Activity climbs from 0 to 1 in 8 voiced ticks but needs 112 unvoiced ones to fall back, so short
// gaps between notes hardly dim the pitch view.
constexpr float kActivityRise = 0.14f;
constexpr float kActivityFall = 0.009f;

// Output analysis: 40 ms of output; its pitch only above -70 dB, accepted above 0.69 confidence.
constexpr double kOutputWindowSeconds = 0.04;
// Also covers a sample rate of 0: the window length divides the energy sum in analyseOutput, so it
// must not become 0.
constexpr int kShortestOutputWindow = 64;
constexpr double kOutputPitchFloorDb = -70.0;
constexpr double kOutputLookbackMs = 16.5;
constexpr double kOutputCorrelationSeconds = 0.014;
constexpr double kOutputTrackingWeight = 0.75;
constexpr double kOutputPitchConfidence = 0.69;

// Panel geometry, design units.
constexpr float kHeaderY = 112.0f;
constexpr float kHeaderHeight = 28.0f;
constexpr float kPlotRight = 1047.0f;
constexpr float kPlotTop = 166.0f;
constexpr float kRuleRight = 1115.0f;
constexpr float kTraceJumpLimit = 5.0f;    // semitones between two ticks; more leaves a gap
constexpr float kOutputJumpLimit = 4.0f;
// Equals kPlotRight - 10, the x at which trace puts the newest history entry, so the dot sits on
// the end of the line. Change it together with the 10 in trace.
constexpr float kLiveDotX = 1037.0f;
// Middle of the cent scale in bottomRow, whose ticks run from 661 to 961.
constexpr float kCentMeterX = 811.0f;

// Fixed colours of the monitor (the panel is dark in both themes).
constexpr Colour kTitleColour = 0xF3F6FF;
constexpr Colour kLabelColour = 0xA2A9BC;
constexpr Colour kInputTraceColour = 0xC1CCD9;
constexpr Colour kInputLegendColour = 0xB0BECC;
constexpr Colour kOutputTraceColour = 0xFFC792;
constexpr Colour kClipColour = 0xFF655E;
constexpr Colour kLadderRed = 0xFF5C4D;
constexpr Colour kLadderUnlit = 0x232F37;

// Only the left and bottom edges differ between the two sizes; the right and top edges are the
// constants above. The compact plot is 540 by 178 units, the expanded one 829 by 474.
struct Geometry {
    Rect panel;
    float left;         // L: 313, or 24 expanded
    float bottom;       // B: 402, or 698 expanded
    float column;       // X: left edge of the readouts
    float plotLeft;     // P
    float plotBottom;
    float plotWidth() const { return kPlotRight - plotLeft; }
    float plotHeight() const { return plotBottom - kPlotTop; }
    Rect plot() const { return {plotLeft, kPlotTop, plotWidth(), plotHeight()}; }
};

Geometry geometryOf(bool expanded) {
    const Rect panel = expanded ? layout::kMonitorExpanded : layout::kMonitor;
    const float bottom = panel.y + panel.h;
    return {panel, panel.x, bottom, panel.x + 21.0f, panel.x + 194.0f, bottom - 58.0f};
}

// Draws the monitor from its state; the chips, which need the view's pointer, are drawn by
// drawMonitor itself.
struct MonitorPainter {
    // Canvas, palette and state are held by reference, so a painter must not outlive the
    // drawMonitor call that builds it.
    Canvas& canvas;
    const Palette& palette;
    const MonitorState& m;
    Geometry g;
    Colour accent;
    bool darkTheme;
    bool turkish;
    bool outputShown;   // the output trace is on and eco display off

    std::string_view local(const TextPair& text) const { return pick(text, turkish); }

    void panel() const;
    void header() const;
    void readouts() const;
    void pitchView() const;
    void spectrumView() const;
    void heatmapView(std::span<Cell> cells) const;
    void ladder(float x, float level, std::string_view label, Colour labelColour) const;
    void bottomRow() const;

    // The member pointer selects which of an entry's three pitches is drawn. noteCentre and
    // rowHeight must be those of the note grid, or the line no longer matches the rows behind it.
    void trace(float noteCentre, float rowHeight, float PitchEntry::*value, float jumpLimit, Colour colour,
               float width, float opacity) const;
};

void MonitorPainter::panel() const {
    canvas.fillGradient(g.panel, 0x11182B, 0x090D19, 14.0f, false, 1.0f, 1.0f, false);
    canvas.strokeRoundRect(g.panel, darkTheme ? 0x343F48 : 0x63707B, 14.0f, 1.0f, 1.0f);

    canvas.line(g.column, 154, kRuleRight, 154, 0x2B333A, 1.0f);
    canvas.line(g.column, g.bottom - 47.0f, kRuleRight, g.bottom - 47.0f, 0x27323C, 1.0f);
    canvas.line(g.left + 145.0f, 168, g.left + 145.0f, g.bottom - 61.0f, 0x29333B, 1.0f);
    // Nine lines bound eight equal columns; the even ones, both edges included, are drawn
    // stronger.
    for (int i = 0; i <= 8; ++i) {
        const float x = g.plotLeft + static_cast<float>(i) * g.plotWidth() / 8.0f;
        canvas.line(x, kPlotTop, x, g.plotBottom, 0x26333E, 1.0f, i % 2 == 0 ? 0.72f : 0.48f);
    }
}

void MonitorPainter::header() const {
    // The view mode indexes the titles directly, so it must stay within 0 to 2, which command
    // ensures by stepping modulo 3.
    canvas.text(local(text::kMonitorTitles[m.viewMode]), {g.left + 39.0f, kHeaderY, 132, kHeaderHeight}, 13.0f,
                kTitleColour, 700, kAlignLeft, 1.0f, Face::ui);
    if (m.viewMode != 0) {
        canvas.text(local(text::kMonitorSpectrumSubtitle), {653, kHeaderY, 173, kHeaderHeight}, 12.0f, kLabelColour, 550,
                    kAlignLeft, 1.0f, Face::mono);
        return;
    }
    struct LegendItem {
        float x;
        float width;
        Colour colour;
        const TextPair& label;
    };
    const LegendItem items[] = {{604, 46, kInputLegendColour, text::kMonitorInput},
                                {676, 52, accent, text::kMonitorGuide},
                                {749, 60, kOutputTraceColour, text::kMonitorOutput}};
    // The output entry has to stay last in the list, because hiding it simply means drawing one
    // item fewer.
    const int shown = outputShown ? 3 : 2;
    constexpr float kLegendY = kHeaderY + kHeaderHeight / 2.0f;
    for (int i = 0; i < shown; ++i) {
        const LegendItem& item = items[i];
        canvas.line(item.x, kLegendY, item.x + 11.0f, kLegendY, item.colour, 2.0f);
        canvas.text(local(item.label), {item.x + 16.0f, kHeaderY, item.width, kHeaderHeight}, 13.0f, item.colour, 550,
                    kAlignLeft, 1.0f, Face::ui);
    }
}

void MonitorPainter::readouts() const {
    const float h = (g.bottom - 47.0f) / 2.0f;
    const float x = g.column;
    canvas.text(local(text::kMonitorTarget), {x, h - 2.0f, 135, 20}, 11.0f, kLabelColour, 700, kAlignLeft, 1.0f, Face::ui);
    // A negative target means no note; tick sets -1 once the readout hold has run out.
    canvas.text(m.targetNote >= 0 ? noteWithOctave(m.targetNote) : "– –", {x - 2.0f, h + 15.0f, 132, 72}, 55.0f,
                kTitleColour, 600, kAlignLeft, 1.0f, Face::display);
    // Frequency 0 stands for no voice here. Tick clears it together with the cents, so both
    // readouts turn to dashes in the same paint.
    const bool voiced = m.frequency != 0.0f;
    canvas.text(voiced ? fixedText(m.frequency, 1) + " Hz" : "– Hz", {x, h + 89.0f, 140, 26}, 16.0f, 0xC2CDD7, 600,
                kAlignLeft, 1.0f, Face::mono);
    canvas.text(voiced ? fixedText(m.cents, 0, true) + " ct" : "– ct", {x, h + 117.0f, 128, 28}, 19.0f, accent, 600,
                kAlignLeft, 1.0f, Face::mono);
}

// One pass over the history, oldest first: connected runs of segments between entries that both
// have a voice and lie close enough together.
void MonitorPainter::trace(float noteCentre, float rowHeight, float PitchEntry::*value, float jumpLimit, Colour colour,
                           float width, float opacity) const {
    // The 10 units left free on the right make the last entry land on kLiveDotX: in the compact
    // plot 507 + 530 = 1037.
    const float step = (g.plotWidth() - 10.0f) / static_cast<float>(kPitchHistoryLength - 1);
    const float middle = kPlotTop + g.plotHeight() / 2.0f;
    // Large enough for the longest run: one starting point plus an end point for each of the
    // kPitchHistoryLength - 1 segments.
    std::array<Point, kPitchHistoryLength> run;
    std::size_t length = 0;
    // Called at each gap and once at the end, also when nothing has been collected, so polyline
    // must accept an empty span.
    const auto flush = [&] {
        canvas.polyline(std::span(run).first(length), colour, width, opacity);
        length = 0;
    };
    // The input is tested as well as the chosen value, so the guide and output lines break
    // wherever the input has no voice.
    const auto present = [&](const PitchEntry& e) { return e.input != 0.0f && e.*value != 0.0f; };
    for (int s = 1; s < kPitchHistoryLength; ++s) {
        // historyIndex is the slot to be overwritten next and therefore the oldest entry; s counts
        // forward from it and the modulo wraps round the ring.
        const PitchEntry& from = m.history[static_cast<std::size_t>((m.historyIndex + s - 1) % kPitchHistoryLength)];
        const PitchEntry& to = m.history[static_cast<std::size_t>((m.historyIndex + s) % kPitchHistoryLength)];
        if (!present(from) || !present(to) || std::fabs(to.*value - from.*value) > jumpLimit) {
            flush();
            continue;
        }
        // The start point is added only when a run begins. Later segments share the previous end
        // point, so each further one adds a single point.
        if (length == 0)
            run[length++] = {g.plotLeft + static_cast<float>(s - 1) * step, (noteCentre - from.*value) * rowHeight + middle};
        run[length++] = {g.plotLeft + static_cast<float>(s) * step, (noteCentre - to.*value) * rowHeight + middle};
    }
    flush();
}

void MonitorPainter::pitchView() const {
    const float plotHeight = g.plotHeight();
    const float plotWidth = g.plotWidth();
    // Half the number of semitones shown. The 2x zoom keeps this fixed range around the followed
    // centre, while the normal zoom may widen it below.
    int halfRange = m.expanded ? (m.zoom2x ? 7 : 15) : (m.zoom2x ? 4 : 7);
    int centreNote = static_cast<int>(std::lround(m.centre));
    if (!m.zoom2x && m.activity > 0.0f) {
        float low = m.centre;
        float high = m.centre;
        for (const PitchEntry& e : m.history) {
            if (e.input == 0.0f) continue;
            // Starting from m.centre keeps the followed centre inside the range even when no entry
            // has a voice.
            low = std::min({low, e.input, e.guide});
            high = std::max({high, e.input, e.guide});
        }
        // Fits the view to the history. With notes from 57 to 79 the centre becomes 68 and the
        // half range max(7, 11 + 1) = 12, one semitone of margin included. Beyond a spread of 32
        // semitones the rows would get too thin, so the followed centre and the fixed range stay
        // in force.
        if (high - low <= 32.0f) {
            centreNote = static_cast<int>(std::lround((high + low) / 2.0f));
            halfRange = std::max(halfRange, static_cast<int>(std::ceil((high - low) / 2.0f + 1.0f)));
        }
    }
    const float rowHeight = plotHeight / (2.0f * static_cast<float>(halfRange));
    const float middle = kPlotTop + plotHeight / 2.0f;
    // Higher notes have smaller y. The formula must agree with the one in trace, since the live
    // dot uses this one and the lines use the other.
    const auto rowY = [&](float note) { return (static_cast<float>(centreNote) - note) * rowHeight + middle; };

    for (int n = centreNote - halfRange; n <= centreNote + halfRange; ++n) {
        const float y = rowY(static_cast<float>(n));
        const bool target = n == m.targetNote;
        if (target) {
            canvas.fillRoundRect({g.plotLeft, y - 0.47f * rowHeight, plotWidth, 0.94f * rowHeight}, accent, 2.0f, 0.046f);
            canvas.line(g.plotLeft, y, kPlotRight, y, accent, 1.0f, 0.26f);
        } else {
            canvas.line(g.plotLeft, y, kPlotRight, y, 0x323C43, 1.0f, 0.53f);
        }
        // Rows lower than 18 units get a label only at even distances from the centre note. The
        // compact 1x view has at most 178 / 14 = 12.7 units per row and skips alternate labels; at
        // 2x it has 22.25 and labels each row.
        if ((n - centreNote) % 2 == 0 || rowHeight >= 18.0f)
            canvas.text(noteWithOctave(n), {g.plotLeft - 44.0f, y - 10.0f, 37, 20}, 12.0f, target ? accent : kLabelColour,
                        500, kAlignRight, 1.0f, Face::mono);
    }

    // Traces and the dot may lie outside the shown note range, so everything up to popClip is cut
    // to the plot. A return in between would leave the clip on the canvas.
    canvas.pushClip(g.plot());
    // The background recedes as the voice comes up: opacity 0.55 at rest, 0.13 at full activity.
    canvas.drawBackground({g.plotLeft, kPlotTop, kPlotRight + 2.0f - g.plotLeft, plotHeight}, g.plot(),
                          0.55f - 0.42f * m.activity);

    std::array<Rect, SpectrumAnalyzer::kBands> bars;
    std::size_t barCount = 0;
    const float barPitch = plotWidth / SpectrumAnalyzer::kBands;
    for (int b = 0; b < SpectrumAnalyzer::kBands; ++b) {
        // The bands are only a backdrop here: scaled by activity, they vanish in silence, and a
        // full band reaches 32 % of the plot height.
        const float height = m.analyzer.bands[static_cast<std::size_t>(b)] * m.activity * plotHeight * 0.32f;
        if (height > 0.0f)
            bars[barCount++] = {g.plotLeft + static_cast<float>(b) * barPitch, g.plotBottom - height, barPitch - 1.0f,
                                height};
    }
    canvas.fillRoundRects(std::span(bars).first(barCount), kBrightAccent, 1.0f, 0.078f);

    const auto centre = static_cast<float>(centreNote);
    trace(centre, rowHeight, &PitchEntry::input, kTraceJumpLimit, kInputTraceColour, 1.4f, 0.95f);
    // The guide is drawn twice, first wide and faint as a glow, then narrow and nearly opaque.
    // Calls further down lie on top, so the output trace covers both.
    trace(centre, rowHeight, &PitchEntry::guide, kTraceJumpLimit, accent, 7.0f, 0.113f);
    trace(centre, rowHeight, &PitchEntry::guide, kTraceJumpLimit, accent, 2.5f, 0.95f);
    if (outputShown) trace(centre, rowHeight, &PitchEntry::output, kOutputJumpLimit, kOutputTraceColour, 1.4f, 0.86f);

    const PitchEntry& newest = newestEntry(m);
    if (newest.input != 0.0f) {
        const float y = rowY(newest.input);
        canvas.fillCircle(kLiveDotX, y, 11.0f, accent, 0.21f);
        canvas.fillCircle(kLiveDotX, y, 5.0f, accent);
        canvas.fillCircle(kLiveDotX, y, 2.1f, kTitleColour);
    }
    canvas.popClip();
}

void MonitorPainter::spectrumView() const {
    const float plotHeight = g.plotHeight();
    const float plotWidth = g.plotWidth();
    // Each grid line is labelled with the dB its height stands for (-8, -25.5, ... -78).
    for (int i = 0; i <= 4; ++i) {
        const float y = kPlotTop + static_cast<float>(i) * plotHeight / 4.0f;
        const double db = SpectrumAnalyzer::levelDb(1.0 - i / 4.0);
        canvas.line(g.plotLeft, y, kPlotRight, y, palette.line, 1.0f, 0.3f);
        canvas.text(fixedText(std::round(db), 0), {g.plotLeft - 45.0f, y - 10.0f, 38, 20}, 12.0f, kLabelColour, 500,
                    kAlignRight, 1.0f, Face::mono);
    }
    // The 2x zoom stretches the first 48 bands over the whole width. That number must not exceed
    // kBands, which sizes both the bands and the bar arrays.
    const int count = m.zoom2x ? 48 : SpectrumAnalyzer::kBands;
    std::array<Rect, SpectrumAnalyzer::kBands> low;
    std::array<Rect, SpectrumAnalyzer::kBands> high;
    std::size_t lowCount = 0;
    std::size_t highCount = 0;
    const float barPitch = plotWidth / static_cast<float>(count);
    for (int j = 0; j < count; ++j) {
        const float height = m.analyzer.bands[static_cast<std::size_t>(j)] * plotHeight;
        if (height <= 0.0f) continue;
        const Rect bar{g.plotLeft + static_cast<float>(j) * barPitch, g.plotBottom - height, barPitch - 1.8f, height};
        // Bars are sorted by colour so that each colour needs one canvas call. With 48 bars the
        // border is at 30.72: bars 0 to 30 go to the first group, 31 to 47 to the second.
        if (static_cast<float>(j) < 0.64f * static_cast<float>(count))
            low[lowCount++] = bar;
        else
            high[highCount++] = bar;
    }
    canvas.fillRoundRects(std::span(low).first(lowCount), kBrightAccent, 2.0f, 0.81f);
    canvas.fillRoundRects(std::span(high).first(highCount), kBrightAccent2, 2.0f, 0.81f);
}

void MonitorPainter::heatmapView(std::span<Cell> cells) const {
    // The 2x zoom shows only the lower half of the rows, which is why the top label changes from
    // 16k to 850.
    const int rows = m.zoom2x ? SpectrumAnalyzer::kHeatmapRows / 2 : SpectrumAnalyzer::kHeatmapRows;
    const SpectrumAnalyzer& analyzer = m.analyzer;
    // The oldest shown column is 36 past the next one to be written.
    constexpr int kHiddenColumns = SpectrumAnalyzer::kHeatmapColumns - kHeatmapShownColumns;
    for (int i = 0; i < kHeatmapShownColumns; ++i) {
        const auto& column = analyzer.heatmap[static_cast<std::size_t>((analyzer.heatmapIndex + kHiddenColumns + i) %
                                                                       SpectrumAnalyzer::kHeatmapColumns)];
        for (int r = 0; r < rows; ++r) {
            const float v = column[static_cast<std::size_t>(r)];
            Cell cell;
            // Values below 0.025 keep the default cell. The others are squared, which sets weak
            // cells further back than strong ones: 0.5 gives 0.25, 0.9 gives 0.81.
            if (v >= 0.025f) cell = {v > 0.78f ? kBrightAccent2 : v > 0.44f ? kBrightAccent : 0x8CC5FF, v * v};
            // Grid rows run from the top, heat map rows from the plot's bottom.
            cells[static_cast<std::size_t>((rows - 1 - r) * kHeatmapShownColumns + i)] = cell;
        }
    }
    // Only the part filled above is passed on. The caller's span must hold the full kHeatmapRows
    // times kHeatmapShownColumns cells, or the 1x zoom writes past its end.
    canvas.fillCells(g.plot(), kHeatmapShownColumns, rows,
                     cells.first(static_cast<std::size_t>(rows * kHeatmapShownColumns)));
    canvas.text(m.zoom2x ? "850" : "16k", {g.plotLeft - 43.0f, kPlotTop, 36, 18}, 12.0f, kLabelColour, 500, kAlignRight,
                1.0f, Face::mono);
    canvas.text("45 Hz", {g.plotLeft - 45.0f, g.plotBottom - 19.0f, 41, 19}, 12.0f, kLabelColour, 500, kAlignRight, 1.0f,
                Face::mono);
}

// A vertical level ladder of 10 units' width from x, lit up to the level (-54 dB is empty).
void MonitorPainter::ladder(float x, float level, std::string_view label, Colour labelColour) const {
    // The factor is 20 / 54, which maps -54 to 0 dB onto 0 to 1: a level of 0.5 gives 0.89. The
    // lower bound keeps a level of 0 out of the logarithm.
    const float value = std::clamp(std::log10(std::max(level, 0.000001f)) * 0.3703704f + 1.0f, 0.0f, 1.0f);
    constexpr int kMostSegments = 90;
    const int segments = m.expanded ? kMostSegments : 34;
    const float stack = g.plotHeight() - 21.0f;
    const float pitch = stack / static_cast<float>(segments);
    const float base = g.plotBottom - 21.0f;
    // By colour: unlit, lower, upper, top.
    std::array<std::array<Rect, kMostSegments>, 4> groups;
    std::array<std::size_t, 4> counts{};
    for (int k = 0; k < segments; ++k) {
        const float share = static_cast<float>(k) / static_cast<float>(segments);
        // The unlit test comes first, so the colour thresholds apply to lit segments only. At a
        // level of 0.5 the compact ladder lights segments 0 to 30 of 34: 0 to 27 in the lower
        // colour, 28 to 30 in the upper. Only segment 33 can turn red there.
        const std::size_t group = share >= value ? 0 : share >= 0.945f ? 3 : share >= 0.8f ? 2 : 1;
        groups[group][counts[group]++] = {x, base - static_cast<float>(k + 1) * pitch, 10.0f, pitch - 1.3f};
    }
    constexpr Colour kGroupColours[] = {kLadderUnlit, kBrightAccent, kBrightAccent2, kLadderRed};
    for (std::size_t group = 0; group < groups.size(); ++group)
        canvas.fillRoundRects(std::span(groups[group]).first(counts[group]), kGroupColours[group], 0.6f);
    canvas.text(label, {x + 5.0f - 14.0f, base + 1.0f, 28, 18}, 10.0f, labelColour, 700, kAlignCentre, 1.0f, Face::ui);
}

void MonitorPainter::bottomRow() const {
    const float y = g.bottom - 23.0f;
    const float x = g.column;
    canvas.text(local(text::kMonitorTrack), {x, y - 10.0f, 60, 20}, 11.0f, kLabelColour, 650, kAlignLeft, 1.0f, Face::ui);
    constexpr int kTrackSegments = 18;
    std::array<Rect, kTrackSegments> lit;
    std::array<Rect, kTrackSegments> unlit;
    std::size_t litCount = 0;
    std::size_t unlitCount = 0;
    for (int k = 0; k < kTrackSegments; ++k) {
        const Rect segment{x + 59.0f + 5.0f * static_cast<float>(k), y - 4.5f, 3, 9};
        // A confidence of 0.5 gives 9 and lights segments 0 to 8. The strict comparison leaves all
        // of them dark at 0.
        if (m.confidence * kTrackSegments > static_cast<float>(k))
            lit[litCount++] = segment;
        else
            unlit[unlitCount++] = segment;
    }
    canvas.fillRoundRects(std::span(lit).first(litCount), accent, 0.0f);
    canvas.fillRoundRects(std::span(unlit).first(unlitCount), 0x344048, 0.0f);
    canvas.text(fixedText(m.confidence * 100.0, 0) + "%", {x + 155.0f, y - 10.0f, 62, 20}, 13.0f, kTitleColour, 600,
                kAlignLeft, 1.0f, Face::mono);

    for (int t = 0; t <= 60; ++t) {
        const float tickX = 661.0f + 5.0f * static_cast<float>(t);
        const float half = t % 5 == 0 ? 6.0f : 3.0f;
        canvas.line(tickX, y - half, tickX, y + half, 0x52606D, 1.4f);
    }
    canvas.line(kCentMeterX, y - 8.0f, kCentMeterX, y + 8.0f, kTitleColour, 1.5f);
    // 1.5 units per cent, so 100 cents reach exactly the ends of the scale, 150 units from the
    // middle. Larger deviations stop there, while the cents readout still shows the full number.
    canvas.fillCircle(kCentMeterX + std::clamp(m.cents, -100.0f, 100.0f) * 1.5f, y, 4.5f, accent);
    canvas.text("−100", {604, y - 10.0f, 50, 20}, 12.0f, kLabelColour, 500, kAlignCentre, 1.0f, Face::mono);
    canvas.text("+100", {968, y - 10.0f, 50, 20}, 12.0f, kLabelColour, 500, kAlignCentre, 1.0f, Face::mono);

    // Zero has no logarithm and gets its own text. Tick sets levels below 0.00001 to zero, so this
    // appears below -100 dB.
    const std::string level = m.outputLevel > 0.0f ? fixedText(20.0 * std::log10(m.outputLevel), 1) + " dB" : "−∞ dB";
    canvas.text(level, {1019, y - 12.0f, 97, 24}, 13.0f, m.clipHold > 0 ? kClipColour : kLabelColour, 650, kAlignRight, 1.0f,
                Face::mono);
}

// The output's level, channel correlation and pitch over the newest 40 ms, and the peak and clip
// meters from every output sample written since the previous analysis: the published peak decays
// within a block, so on it a full-scale sine never counts and an over must exceed about +0.5 dB.
// Answers whether one of those samples clipped; runs after the spectrum, before the tick re-arms
// clipHold.
bool analyseOutput(MonitorState& m, const EngineTelemetry& telemetry, const TelemetryValues& values,
                   double referenceHz) {
    const int length = std::clamp(static_cast<int>(std::floor(values.sampleRate * kOutputWindowSeconds)),
                                  kShortestOutputWindow, kTelemetryRingSize);
    const int position = values.ringWritePosition & kTelemetryRingMask;
    // The first analysis has no earlier position and takes one window. After that the mask
    // resolves the wrap: on a ring of 16, going from 14 to 2 gives -12 & 15 = 4 new samples. The
    // count is therefore always below the ring size.
    const int newSamples = m.lastOutputPosition < 0 ? length : (position - m.lastOutputPosition) & kTelemetryRingMask;
    m.lastOutputPosition = position;
    // One copy serves both uses: its last length samples feed level, correlation and pitch, its
    // last newSamples samples feed the peak. The state's buffers must hold kTelemetryRingSize
    // samples, the upper limit of both.
    const auto copied = static_cast<std::size_t>(std::max(length, newSamples));
    const std::span<float> leftCopy = std::span(m.outputLeft).first(copied);
    const std::span<float> rightCopy = std::span(m.outputRight).first(copied);
    TelemetryReader::copyEndingAt(telemetry.outputLeftRing, position, leftCopy);
    TelemetryReader::copyEndingAt(telemetry.outputRightRing, position, rightCopy);

    const std::span<const float> left = leftCopy.last(static_cast<std::size_t>(length));
    const std::span<const float> right = rightCopy.last(static_cast<std::size_t>(length));
    double leftEnergy = 0.0;
    double rightEnergy = 0.0;
    double product = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        leftEnergy += static_cast<double>(left[i]) * left[i];
        rightEnergy += static_cast<double>(right[i]) * right[i];
        product += static_cast<double>(left[i]) * right[i];
    }
    // Mean over both channels; a full-scale sine on both reads about -3 dB. The small addend keeps
    // silence at -120 dB instead of minus infinity.
    m.outputRmsDb = 10.0 * std::log10((leftEnergy + rightEnergy) / (2.0 * length) + 1e-12);
    // 1 for equal channels, -1 for inverted ones. The addend under the root gives 0 instead of a
    // division by zero when a channel is silent.
    m.correlation = product / std::sqrt(leftEnergy * rightEnergy + 1e-18);

    // Without a measurement there is no output pitch, rather than the last one found.
    m.outputPitch = 0.0;
    if (m.outputTrace && !m.ecoDisplay && m.outputRmsDb >= kOutputPitchFloorDb) {
        // The window is copied afresh each time and may overlap the previous one, so the front end
        // starts empty and is fed the mean of both channels.
        m.outputFrontEnd.reset(values.sampleRate);
        for (std::size_t i = 0; i < left.size(); ++i) m.outputFrontEnd.push(0.5 * (static_cast<double>(left[i]) + right[i]));
        const PitchEstimate estimate = PitchDetector::detect(m.outputFrontEnd, 0, kOutputLookbackMs, 0.0, false,
                                                             kOutputCorrelationSeconds, kOutputTrackingWeight);
        if (estimate.confidence > kOutputPitchConfidence && estimate.frequencyHz > 0.0)
            m.outputPitch = 69.0 + 12.0 * std::log2(estimate.frequencyHz / referenceHz);
    }

    float peak = 0.0f;
    // With no new samples the loop does not run and the peak stays 0, so samples already metered
    // are not counted again.
    for (std::size_t i = copied - static_cast<std::size_t>(newSamples); i < copied; ++i)
        peak = std::max({peak, std::fabs(leftCopy[i]), std::fabs(rightCopy[i])});
    m.peakHold = std::max(m.peakHold, static_cast<double>(peak));
    const bool clipped = peak >= 1.0f;
    // Counts clip events rather than blocks: while the hold from an earlier clip is still running,
    // further clipped samples belong to the same event.
    if (clipped && m.clipHold == 0) ++m.clipCount;
    return clipped;
}

} // namespace

std::string noteWithOctave(int note) {
    // Rounds down for negative notes too, where plain integer division would round towards zero.
    // With twelve pitch classes, note -1 gives octave -1 and pitch class 11; note 69 gives 5 and
    // 9, shown as octave 4.
    const int octave = (note >= 0 ? note : note - (kPitchClasses - 1)) / kPitchClasses;
    return std::string(noteName(note - octave * kPitchClasses)) + std::to_string(octave - 1);
}

void MonitorPage::drawMonitor(View& view) {
    const MonitorState& m = view.monitor_;
    // Retune values up to 5 switch the accent of the whole panel: chips, guide line, cents,
    // confidence segments and meter dot.
    const Colour accent = view.value(kRetune) <= 5.0 ? kBrightAccent2 : kBrightAccent;
    const MonitorPainter painter{view.canvas_, *view.palette_, m, geometryOf(m.expanded), accent, view.darkTheme_,
                                 view.turkish_,
                                 m.outputTrace && !m.ecoDisplay};
    const Geometry& g = painter.g;
    Canvas& canvas = view.canvas_;

    // The panel fills the background and has to come first; everything after it is drawn on top.
    painter.panel();
    painter.header();
    // Draws a chip and registers the same rectangle under its command id, so what is seen and what
    // can be clicked stay in step. An active chip shows no hover state.
    const auto chip = [&](int id, Rect r, std::string_view label, bool active) {
        if (active) {
            canvas.fillRoundRect(r, accent, 6.0f, 0.12f);
            canvas.strokeRoundRect(r, accent, 6.0f, 0.42f, 1.0f);
        } else {
            const bool hovered = view.interaction_.hovered == id;
            canvas.fillRoundRect(r, hovered ? 0x37424A : 0x192128, 6.0f);
            if (hovered) canvas.strokeRoundRect(r, kLabelColour, 6.0f, 0.42f, 1.0f);
        }
        canvas.text(label, r, 13.0f, active ? accent : kTitleColour, 600, kAlignCentre, 1.0f, Face::ui);
        view.addHitTarget(id, r);
    };
    chip(command::kMonitorView, {g.left + 164.0f, kHeaderY, 116, kHeaderHeight},
         view.local(text::kMonitorViewChips[m.viewMode]), false);
    chip(command::kMonitorZoom, {834, kHeaderY, 56, kHeaderHeight}, m.zoom2x ? "2×" : "1×", m.zoom2x);
    chip(command::kFreeze, {899, kHeaderY, 98, kHeaderHeight},
         view.local(m.frozen ? text::kMonitorResume : text::kMonitorFreeze), m.frozen);
    chip(command::kMonitorExpand, {1006, kHeaderY, 108, kHeaderHeight},
         view.local(m.expanded ? text::kMonitorRestore : text::kMonitorExpand), m.expanded);

    painter.readouts();
    switch (m.viewMode) {
    case 0: painter.pitchView(); break;
    case 1: painter.spectrumView(); break;
    // The cells are scratch memory in the monitor's state. They are taken from the view because m
    // is const here.
    default: painter.heatmapView(view.monitor_.heatmapCells); break;
    }
    painter.ladder(1072, m.inputLevel, "IN", kLabelColour);
    painter.ladder(1097, m.outputLevel, "OUT", m.clipHold > 0 ? 0xFF6259 : kLabelColour);
    painter.bottomRow();
}

// Answers whether the id was one of the monitor's, so that the caller can offer other ids
// elsewhere.
bool MonitorPage::command(View& view, int id) {
    MonitorState& m = view.monitor_;
    // The display state changes even without a window; only the timer period needs one.
    const auto setEcoDisplay = [&](bool on) {
        m.ecoDisplay = on;
        if (view.window_) view.window_->setTimerPeriod(on ? View::kEcoTimerMs : View::kTimerMs);
    };
    switch (id) {
    case command::kMonitorView: m.viewMode = (m.viewMode + 1) % 3; return true;
    case command::kMonitorZoom: m.zoom2x = !m.zoom2x; return true;
    case command::kFreeze: m.frozen = !m.frozen; return true;
    case command::kMonitorExpand: m.expanded = !m.expanded; return true;
    case command::kOutputTrace:
        m.outputTrace = !m.outputTrace;
        // The output trace is neither measured nor drawn in eco display, so switching it in either
        // direction leaves eco mode and restores the normal timer.
        setEcoDisplay(false);
        return true;
    case command::kEcoDisplay: setEcoDisplay(!m.ecoDisplay); return true;
    case command::kResetMeters:
        // clipHold is left running, so a clip still in progress at the reset is not counted again
        // until its hold has expired.
        m.peakHold = 0.0;
        m.clipCount = 0;
        return true;
    default: return false;
    }
}

// Beat mode transforms the side chain and adds no display frame, so beat analysis does not put its
// signal into the monitor's picture. The normal mode transforms the input first and then adds the
// frame.
std::span<const double> MonitorPage::analyseSpectrum(View& view, bool beatMode) {
    const EngineTelemetry& telemetry = view.tune_.telemetry();
    SpectrumAnalyzer& analyzer = view.monitor_.analyzer;
    const TelemetryReader reader(telemetry);
    if (beatMode) return analyzer.transform(reader, telemetry.sideChainRing, true);
    const std::span<const double> magnitudes = analyzer.transform(reader, telemetry.inputRing, false);
    analyzer.addDisplayFrame(telemetry.sampleRate.load());
    return magnitudes;
}

void MonitorPage::tick(View& view) {
    MonitorState& m = view.monitor_;
    const EngineTelemetry& telemetry = view.tune_.telemetry();
    const TelemetryReader reader(telemetry);
    const TelemetryValues values = reader.values();
    const TelemetryBlock& block = values.block;

    // A changed update counter is the sign of a new block. Counter and idle ticks are kept up even
    // while frozen, so resuming does not mistake an old block for a new one.
    const bool newBlock = values.updateCounter != m.lastCounter;
    m.idleTicks = newBlock ? 0 : std::min(m.idleTicks + 1, kIdleTicksLimit);
    m.lastCounter = values.updateCounter;
    if (m.frozen) return;

    bool fresh = true;      // the telemetry's values count for this tick
    bool clipped = false;   // an output sample new since the last tick reached full scale
    if (!newBlock) {
        const bool decayed = m.activity <= 0.0f && m.inputLevel == 0.0f && m.outputLevel == 0.0f;
        // Nothing is left to fade, so the tick ends without a repaint. Both conditions are needed:
        // after the idle limit the activity may still be falling for some 80 ticks.
        if (m.idleTicks > kIdleStopTicks && decayed) return;
        // The first three ticks without a new block still count as fresh: the last values are used
        // again and the trace goes on without a gap. From the fourth on the levels decay and the
        // voice counts as gone.
        if (m.idleTicks >= kStaleTicks) {
            m.outputLevel *= kLevelDecay;
            m.inputLevel *= kLevelDecay;
            fresh = false;
        }
    } else {
        // Read before captureStep, so the tick in which a capture ends still runs the analysis
        // below.
        const bool capturing = view.analysis_.state == kAnalysisCapturing;
        if (capturing) AnalyzePage::captureStep(view);
        const bool silent = block.inputPeak < kSilentLevel && block.outputPeak < kSilentLevel && m.activity == 0.0f &&
                            m.outputLevel == 0.0f && m.inputLevel == 0.0f;
        // A pattern capture must see the steps go by in silence too, or it never ends.
        if (silent && !capturing && !view.pattern_.capturing) return;
        analyseSpectrum(view, false);
        clipped = analyseOutput(m, telemetry, values, view.lastPaintedValues_[kReference]);
        if (view.pattern_.capturing) PatternEditor::captureStep(view);
    }

    const bool voiced = block.detectedHz > 0.0f;
    if (fresh) {
        m.inputLevel = block.inputPeak;
        m.outputLevel = block.outputPeak;
        m.vibratoRate = block.vibratoRate;
    }
    // Each voiced tick renews the hold. Without a voice the last readouts stay for 12 more ticks
    // and are cleared in the 13th by the block below.
    if (fresh && voiced) {
        m.targetNote = block.targetNote;
        m.frequency = block.detectedHz;
        m.readoutHold = kReadoutHoldTicks;
        // The shift between input and output note: 56.75 corrected to 57 reads as +25 ct.
        m.cents = (block.outputNote - block.inputNote) * 100.0f;
        m.confidence = block.confidence;
    } else {
        m.readoutHold = std::max(0, m.readoutHold - 1);
    }

    // Uses the level before the snap to zero below, and comes after analyseOutput, which needs the
    // previous hold to tell a new clip from a continuing one.
    m.clipHold = m.outputLevel >= 1.0f || clipped ? kClipHoldTicks : std::max(0, m.clipHold - 1);
    // Repeated multiplication only creeps towards zero, while the early returns above compare with
    // exactly 0. Without this snap they would not take effect for a very long time.
    if (m.outputLevel < kSilentLevel) m.outputLevel = 0.0f;
    if (m.inputLevel < kSilentLevel) m.inputLevel = 0.0f;
    if (m.readoutHold == 0) {
        m.targetNote = -1;
        m.frequency = 0.0f;
        m.cents = 0.0f;
        m.confidence = 0.0f;
    }

    // An entry is stored in each tick that gets this far, voiced or not, so that the horizontal
    // axis stays time and pauses show as gaps.
    PitchEntry entry;
    if (fresh && voiced) {
        entry = {block.inputNote, block.outputNote, static_cast<float>(m.outputPitch)};
        const float middle = (entry.input + entry.guide) / 2.0f;
        // After a long pause the view jumps to the new note instead of gliding there from the old
        // one. The test needs the activity from before this tick, so it must precede the update
        // below.
        if (m.activity < 0.01f)
            m.centre = middle;
        else
            m.centre += (middle - m.centre) * kCentreFollow;
    }
    m.history[static_cast<std::size_t>(m.historyIndex)] = entry;
    // After the step the index points at the oldest entry, which is where trace begins.
    m.historyIndex = (m.historyIndex + 1) % kPitchHistoryLength;
    m.activity = std::clamp(m.activity + (entry.input != 0.0f ? kActivityRise : -kActivityFall), 0.0f, 1.0f);
    view.requestRepaint();
}

} // namespace kv
