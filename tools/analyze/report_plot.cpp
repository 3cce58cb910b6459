/*
 * Draws the report on a page of fixed design units and returns it as PNG bytes. drawPlot owns the
 * pixel memory: PlotPainter paints into it through the canvas, and Cairo then encodes the same
 * memory once the frame has ended. The painter settles its pitch span and duration when it is
 * built, so grid, note bars and traces share one mapping through x() and y(). paint() works from
 * back to front. The grid lines and the plot area are handed back in pixels, so that a caller can
 * relate places in the picture to notes.
 */
#include "analyze/report_plot.h"

#include "analyze/report_text.h"

#include "common/tool_error.h"

#include "component/factory_sounds.h"
#include "component/param_text.h"
#include "editor/canvas.h"
#include "editor/palette.h"
#include "engine/target_note.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace kv::analyze {

using tools::ToolError;

namespace {

// Page layout in design units.
constexpr Rect kPlotPanel{24.0f, 88.0f, 1112.0f, 540.0f};
// The plot area lies inside the panel, which runs from 24 to 1136 across and from 88 to 628 down.
// The 80 units at its left hold the note names, the 36 below it the time labels.
constexpr float kPlotLeft = 104.0f;
constexpr float kPlotRight = 1112.0f;
constexpr float kPlotTop = 108.0f;
constexpr float kPlotBottom = 592.0f;
constexpr float kFooterTop = 648.0f;
// Four columns have to fit: the last starts at 40 + 3 * 272 = 856, and its value may run to 1104.
constexpr float kColumnWidth = 272.0f;
// Semitones shown beyond the lowest and highest pitch, and the least span shown.
constexpr double kPitchMargin = 1.5;
constexpr double kLeastSpan = 12.0;
// Time-axis steps in seconds; the first that leaves this much room between labels is used.
constexpr std::array<double, 13> kTimeSteps{0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300};
constexpr float kLeastTickSpacing = 70.0f;
// Note names closer than this to the last one drawn are left out.
constexpr float kLeastLabelSpacing = 13.0f;
// Trace points are averaged over this much width, and a trace breaks at a larger jump.
constexpr float kTraceStep = 1.0f;
constexpr double kTraceBreakSemitones = 1.0;

// How far off a note was, by colour: within 10 cents, within 25, beyond.
struct DeviationColours {
    Colour good;
    Colour fair;
    Colour poor;
};

DeviationColours deviationColours(const Palette& palette, bool dark) {
    return {palette.accent, dark ? 0xFFC792u : 0xA35F00u, dark ? 0xFF6259u : 0xC0392Bu};
}

// Whole cents with a sign, and a plain 0 for anything that rounds to it.
std::string roundedCents(double cents) {
    // A value of -0.3 rounds to negative zero, which compares equal to 0 and so loses its sign;
    // 12.6 gives +13.
    const double rounded = std::round(cents);
    return rounded == 0.0 ? "0" : fixedText(rounded, 0, true);
}

Colour colourFor(double cents, const DeviationColours& colours) {
    // The sign does not matter and the limits belong to the better colour: -10 is good, 10.1 is
    // fair.
    const double off = std::fabs(cents);
    return off <= 10.0 ? colours.good : off <= 25.0 ? colours.fair : colours.poor;
}

// The pitches a plot shows: every note's target and nearly every voiced frame, so a stray
// octave error does not squeeze the picture.
struct PitchSpan {
    // The octave shown when there is no voiced hop. It must not be empty, since y() divides by its
    // width.
    double low = 60.0;
    double high = 72.0;
};

PitchSpan pitchSpan(const Report& report) {
    std::vector<double> pitches;
    for (const PitchFrame& hop : report.input.hops)
        if (hop.voiced()) pitches.push_back(hop.note);
    if (pitches.empty()) return {};
    std::sort(pitches.begin(), pitches.end());
    // Takes the element at the rounded-down position. Of 1000 sorted pitches it picks index 4 and
    // index 994, so the four lowest and the five highest do not stretch the span.
    const auto at = [&](double q) { return pitches[static_cast<std::size_t>(q * static_cast<double>(pitches.size() - 1))]; };
    double low = at(0.005), high = at(0.995);
    for (const SungNote& note : report.notes) {
        // A target may lie outside the trimmed range, and its bar has to be visible.
        low = std::min(low, static_cast<double>(note.target));
        high = std::max(high, static_cast<double>(note.target));
    }
    low -= kPitchMargin;
    high += kPitchMargin;
    // Grows both ends equally. Pitches from 60 to 64 give 58.5 to 65.5 with the margin, a span of
    // 7; 2.5 more on each side makes it 56 to 68.
    if (high - low < kLeastSpan) {
        const double grow = 0.5 * (kLeastSpan - (high - low));
        low -= grow;
        high += grow;
    }
    return {low, high};
}

// Paints one report onto a canvas whose frame has been begun. It keeps references to both, so they
// have to outlive it.
class PlotPainter {
public:
    PlotPainter(Canvas& canvas, const Report& report, bool dark)
        : canvas_(canvas), report_(report), palette_(paletteFor(dark)), colours_(deviationColours(palette_, dark)),
          span_(pitchSpan(report)), duration_(std::max(report.durationSeconds, 1e-3)) {}

    // Needs the vertical scale only to convert the grid lines it returns; everything is drawn in
    // design units.
    std::vector<PlotGridLine> paint(double pixelsPerUnitY) {
        canvas_.fillRoundRect({0.0f, 0.0f, kDesignWidth, kDesignHeight}, palette_.page, 0.0f);
        header();
        canvas_.fillRoundRect(kPlotPanel, palette_.panel, 14.0f);
        canvas_.strokeRoundRect(kPlotPanel, palette_.line, 14.0f, 1.0f, 1.0f);
        std::vector<PlotGridLine> grid = noteGrid(pixelsPerUnitY);
        timeAxis();
        // Frames trimmed from the pitch span fall outside the plot, and without the clip their
        // traces would run over the header or the footer. The axis labels sit outside the area, so
        // they are drawn before it is set.
        canvas_.pushClip({kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop});
        notes();
        // The traces come after the bars, so the sung line stays visible across them, with the
        // corrected line on top.
        trace(report_.input, palette_.text, 1.4f, 0.8f);
        if (report_.output) trace(*report_.output, palette_.accent2, 1.8f, 0.95f);
        canvas_.popClip();
        if (!report_.voiceFound())
            canvas_.text("No voice found", {kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop}, 22.0f,
                         palette_.textDim, 600, kAlignCentre);
        footer();
        return grid;
    }

private:
    // Time 0 is at 104 and the end of the file at 1112. The duration has a floor of 1 ms, so an
    // empty file does not divide by zero.
    float x(double seconds) const { return kPlotLeft + static_cast<float>(seconds / duration_) * (kPlotRight - kPlotLeft); }
    // Turned over, because canvas y grows downward: with a span of 60 to 72, note 66 lies at 350
    // and higher notes at smaller values.
    float y(double note) const {
        return kPlotBottom - static_cast<float>((note - span_.low) / (span_.high - span_.low)) * (kPlotBottom - kPlotTop);
    }

    void header() {
        const std::string name = std::filesystem::path(report_.inputPath).filename().string();
        canvas_.text(name, {40.0f, 18.0f, 700.0f, 38.0f}, 26.0f, palette_.text, 650, kAlignLeft, 1.0f, Face::display);
        std::string subtitle = fixedText(report_.durationSeconds, 2) + " s   ·   " + std::to_string(report_.sampleRate) + " Hz   ·   " +
                               (report_.channels == 1 ? "mono" : "stereo");
        if (report_.suggestedSoundIndex >= 0)
            subtitle += "   ·   suggested sound \"" + soundName(report_.suggestedSoundIndex) + "\", Voice " +
                        valueText(kVoice, report_.suggestedVoice, true);
        canvas_.text(subtitle, {40.0f, 56.0f, 760.0f, 22.0f}, 13.0f, palette_.textDim, 550, kAlignLeft);
        legend();
    }

    void legend() {
        // Entries are placed from the right edge leftward, each moving `right` on for the next.
        // The calls below are therefore in the reverse of the reading order.
        float right = 1120.0f;
        const auto entry = [&](const std::string& label, Colour colour, bool swatch) {
            // The canvas does not measure text; 13-unit Inter averages about 7.5 units a character.
            const auto characters = std::count_if(label.begin(), label.end(), [](char c) { return (c & 0xC0) != 0x80; });
            // UTF-8 continuation bytes are not counted, so "≤ 10 ct" is 7 characters in 9 bytes
            // and gets 60.5 units.
            const float width = 7.5f * static_cast<float>(characters) + 8.0f;
            right -= width;
            canvas_.text(label, {right, 56.0f, width, 22.0f}, 13.0f, palette_.textDim, 550, kAlignLeft);
            right -= 22.0f;
            if (swatch)
                canvas_.fillRoundRect({right + 4.0f, 61.0f, 14.0f, 12.0f}, colour, 3.0f, 0.8f);
            else
                canvas_.line(right + 2.0f, 67.0f, right + 18.0f, 67.0f, colour, 2.0f);
            right -= 14.0f;
        };
        entry("> 25 ct", colours_.poor, true);
        entry("≤ 25 ct", colours_.fair, true);
        entry("≤ 10 ct", colours_.good, true);
        if (report_.output) entry("corrected", palette_.accent2, false);
        entry("sung", palette_.text, false);
    }

    std::vector<PlotGridLine> noteGrid(double pixelsPerUnitY) {
        std::vector<PlotGridLine> grid;
        const int mask = scaleMask(report_.tuning);
        const int tonic = static_cast<int>(report_.tuning[kKey]);
        // Starts far below the page, so the lowest row always gets its name.
        float lastLabel = 1e9f;
        for (int n = static_cast<int>(std::ceil(span_.low)); n <= static_cast<int>(std::floor(span_.high)); ++n) {
            if (!isAllowed(mask, n)) continue;
            const float row = y(n);
            const bool isTonic = pitchClassOf(n) == tonic;
            canvas_.line(kPlotLeft, row, kPlotRight, row, palette_.line, isTonic ? 1.6f : 1.0f, isTonic ? 1.0f : 0.8f);
            // Stored before the label test, so each allowed note in the span is returned, named or
            // not.
            grid.push_back({n, row * pixelsPerUnitY});
            // Rows move up the page as n rises, so the difference is the room since the last name.
            // At 48 semitones a row is about 10 units high, and a chromatic scale gets a name on
            // every other line.
            if (lastLabel - row < kLeastLabelSpacing) continue;
            lastLabel = row;
            canvas_.text(noteText(n), {kPlotLeft - 70.0f, row - 10.0f, 60.0f, 20.0f}, 12.0f, isTonic ? palette_.text : palette_.textDim,
                         isTonic ? 650 : 500, kAlignRight, 1.0f, Face::mono);
        }
        return grid;
    }

    void timeAxis() {
        const double width = kPlotRight - kPlotLeft;
        // Used when even the longest step leaves too little room; the labels then stand closer
        // than the limit.
        double step = kTimeSteps.back();
        for (double candidate : kTimeSteps) {
            // The plot is 1008 units wide. For a 10 s file a step of 0.5 s gives 50.4 units, too
            // few, and 1 s gives 100.8, so 1 s is used.
            if (width * candidate / duration_ >= kLeastTickSpacing) {
                step = candidate;
                break;
            }
        }
        // Enough digits to show the step exactly: 0.25 needs two, the other steps below a second
        // one.
        const int decimals = step < 1.0 ? (step == 0.25 ? 2 : 1) : 0;
        // Each time is computed from i, so rounding errors do not add up; the small allowance
        // keeps a tick that falls on the very end of the file.
        for (int i = 0; i * step <= duration_ + 1e-9; ++i) {
            const double t = i * step;
            const float at = x(t);
            canvas_.line(at, kPlotTop, at, kPlotBottom, palette_.line, 1.0f, 0.35f);
            canvas_.text(fixedText(t, decimals) + " s", {at - 40.0f, kPlotBottom + 6.0f, 80.0f, 20.0f}, 12.0f, palette_.textDim, 500,
                         kAlignCentre, 1.0f, Face::mono);
        }
    }

    void notes() {
        const float rowHeight = static_cast<float>((kPlotBottom - kPlotTop) / (span_.high - span_.low));
        // At 12 semitones a row is about 40 units and the bar is held to 18; at 48 it is about 6.
        // The floor of 4 keeps bars visible over a wide range.
        const float height = std::clamp(0.6f * rowHeight, 4.0f, 18.0f);
        for (const SungNote& note : report_.notes) {
            // The colour tells how the note was sung, also when a render is shown; the correction
            // appears in the label.
            const Colour colour = colourFor(note.beforeCents, colours_);
            const float left = x(note.startSeconds), right = x(note.startSeconds + note.lengthSeconds);
            const Rect bar{left, y(note.target) - 0.5f * height, right - left, height};
            canvas_.fillRoundRect(bar, colour, 3.0f, 0.3f);
            canvas_.strokeRoundRect(bar, colour, 3.0f, 0.9f, 1.0f);
            std::string label = roundedCents(note.beforeCents);
            if (note.afterCents) label += " → " + roundedCents(*note.afterCents);
            // A short note's label may run beyond its bar, since its box is at least 90 units
            // wide.
            canvas_.text(label, {left, bar.y - 19.0f, std::max(right - left, 90.0f), 17.0f}, 12.0f, colour, 650, kAlignLeft, 1.0f,
                         Face::mono);
        }
    }

    // Points averaged over kTraceStep of width; unvoiced hops, gaps and jumps break the line.
    void trace(const PitchTrack& track, Colour colour, float width, float opacity) {
        struct Point {
            float x, y;
        };
        // Points of the line being built. Hops are first summed in a bucket, endBucket turns the
        // bucket into one point, and endRun draws the points collected so far.
        std::vector<Point> run;
        double noteSum = 0.0, xSum = 0.0, previous = 0.0, lastTime = 0.0;
        int count = 0;
        float bucketX = 0.0f;
        const auto endBucket = [&] {
            // An empty bucket adds no point, which also avoids dividing by zero; endRun can arrive
            // here with nothing gathered.
            if (count > 0) run.push_back({static_cast<float>(xSum / count), y(noteSum / count)});
            noteSum = xSum = 0.0;
            count = 0;
        };
        const auto endRun = [&] {
            endBucket();
            for (std::size_t i = 1; i < run.size(); ++i) canvas_.segment(run[i - 1].x, run[i - 1].y, run[i].x, run[i].y, colour, width, opacity);
            // One point makes no segment, so an isolated hop is drawn as a dot as wide as the
            // line.
            if (run.size() == 1) canvas_.fillCircle(run[0].x, run[0].y, 0.5f * width, colour, opacity);
            run.clear();
        };
        for (const PitchFrame& hop : track.hops) {
            if (!hop.voiced()) {
                endRun();
                // Zero stands for no predecessor, so the next voiced hop starts a new line
                // whatever its pitch.
                previous = 0.0;
                continue;
            }
            const float at = x(hop.timeSeconds);
            // A hop joins only if its pitch moved by less than a semitone and its time by less
            // than 2.5 hops, so hops two steps apart still connect and three do not.
            const bool joins = previous > 0.0 && std::fabs(hop.note - previous) < kTraceBreakSemitones &&
                               hop.timeSeconds - lastTime < 2.5 * track.hopSeconds;
            if (!joins)
                endRun();
            else if (at - bucketX >= kTraceStep)
                endBucket();
            // The bucket's width is measured from its first hop, not from its average position.
            if (count == 0) bucketX = at;
            noteSum += hop.note;
            xSum += at;
            ++count;
            previous = hop.note;
            lastTime = hop.timeSeconds;
        }
        // Draws the line still open when the track ends on a voiced hop.
        endRun();
    }

    void footer() {
        const auto column = [&](int index, const char* label, const std::string& value, Colour colour) {
            const float left = 40.0f + kColumnWidth * static_cast<float>(index);
            if (index > 0) canvas_.line(left - 20.0f, kFooterTop + 4.0f, left - 20.0f, kFooterTop + 78.0f, palette_.line, 1.0f);
            canvas_.text(label, {left, kFooterTop, kColumnWidth - 30.0f, 22.0f}, 12.0f, palette_.textDim, 650, kAlignLeft);
            canvas_.text(value, {left, kFooterTop + 24.0f, kColumnWidth - 24.0f, 50.0f}, 28.0f, colour, 650, kAlignLeft, 1.0f,
                         Face::display);
        };
        // Gives "14.2 ct" alone, or "14.2 → 3.1 ct" with a render; the unit is written once at the
        // end.
        const auto change = [&](double before, std::optional<double> after, const char* unit) {
            std::string text = fixedText(before, 1);
            if (after) text += " → " + fixedText(*after, 1);
            return text + unit;
        };
        const std::optional<DeviationSummary>& before = report_.before;
        const std::optional<DeviationSummary>& after = report_.after;
        column(0, "VOCAL RANGE", rangeText(report_), palette_.text);
        column(1, "MEDIAN DEVIATION",
               before ? change(before->medianCents, after ? std::optional(after->medianCents) : std::nullopt, " ct") : "—", palette_.text);
        column(2, "WITHIN 10 CENTS",
               before ? change(before->within.within10, after ? std::optional(after->within.within10) : std::nullopt, " %") : "—",
               palette_.text);
        column(3, report_.keyOrigin == KeyOrigin::suggested ? "SUGGESTED KEY" : "KEY", keyText(report_.tuning), palette_.accent);
    }

    Canvas& canvas_;
    const Report& report_;
    // Has to stay declared before colours_: members are initialised in this order, and colours_ is
    // built from palette_.
    const Palette& palette_;
    DeviationColours colours_;
    PitchSpan span_;
    double duration_;
};

// Cairo delivers the PNG in pieces, so each call appends to what is already there.
cairo_status_t appendBytes(void* target, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(target);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

int plotHeightFor(int width) { return static_cast<int>(std::lround(width * static_cast<double>(kDesignHeight) / kDesignWidth)); }

Plot drawPlot(const Report& report, const PlotOptions& options) {
    Plot plot;
    plot.width = options.width;
    plot.height = plotHeightFor(options.width);
    // One 32-bit word per pixel, as CAIRO_FORMAT_RGB24 expects, hence the stride of four bytes
    // times the width. The canvas surface and the Cairo image both point into this memory, so it
    // must not be resized or freed before encoding is done.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(plot.width) * static_cast<std::size_t>(plot.height));
    const PixelSurface surface{pixels.data(), plot.width, plot.height, plot.width * 4};

    Canvas canvas(options.resourceDirectory);
    if (!canvas.beginFrame(surface)) throw ToolError("cannot draw a picture of " + std::to_string(plot.width) + " pixels");
    PlotPainter painter(canvas, report, options.darkTheme);
    // Two factors, because the height is rounded to whole pixels and the vertical scale can differ
    // slightly from the horizontal one.
    const double scaleX = plot.width / static_cast<double>(kDesignWidth);
    const double scaleY = plot.height / static_cast<double>(kDesignHeight);
    plot.grid = painter.paint(scaleY);
    plot.area = {kPlotLeft * scaleX, kPlotTop * scaleY, kPlotRight * scaleX, kPlotBottom * scaleY};
    // The frame is ended before the pixels are read for encoding.
    canvas.endFrame();

    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24,
                                                                 plot.width, plot.height, surface.strideBytes);
    const cairo_status_t status = cairo_surface_write_to_png_stream(image, appendBytes, &plot.png);
    // Released before the status is tested, so the throw below does not leak it. The pixels belong
    // to the vector and are not freed here.
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) throw ToolError(std::string("cannot encode the picture: ") + cairo_status_to_string(status));
    return plot;
}

} // namespace kv::analyze
