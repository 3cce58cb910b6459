// The detail panel's Meters section: its readouts of the monitor's output analysis in their
// formats, a clip counted and reset through its button, and the display options restarting the
// editor's window timer and showing which of them is on.
#include "monitor_harness.h"

#include "editor/palette.h"
#include "host/editor_host.h"
#include "host/xvfb.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

constexpr float kStudioButtonX = 603 + 56, kStatusY = 729;
constexpr float kMetersTabX = 39 + 148 * 5 + 71, kSectionTabY = 445;
constexpr float kControlsY = 614 + 21;
constexpr float kEcoX = 53 + 109, kOutputTraceX = 290 + 124, kResetMetersX = 559 + 104;
constexpr int kEcoLeft = 53, kOutputTraceLeft = 290;

using Readouts = std::array<std::string, DetailPanel::kMeterCount>;

struct ReadoutCase {
    const char* what;
    double peakHold;
    double outputRmsDb;
    double correlation;
    int clipCount;
    double outputPitch;
    float vibratoRateHz;
    Readouts expected;   // PEAK, RMS, CORRELATION, CLIPS, OUTPUT, VIBRATO
};

const ReadoutCase kReadouts[] = {
    {"nothing measured yet", 0.0, -120.0, 0.0, 0, 0.0, 0.0f, {"—", "—", "+0.00", "0", "—", "—"}},
    {"a full-scale sine", 1.0, -3.0103, 1.0, 1, 57.2, 5.5f, {"0.0 dB", "-3.0 dB", "+1.00", "1", "A3", "5.5 Hz"}},
    {"above full scale", 2.0, -100.0, -0.5, 12, 60.6, 4.96f, {"6.0 dB", "—", "-0.50", "12", "C#4", "5.0 Hz"}},
    {"at the edges", 0.5, -99.96, 0.004, 0, 71.5, 0.04f, {"-6.0 dB", "-100.0 dB", "+0.00", "0", "C5", "0.0 Hz"}},
};

TEST(DetailPanelMeters, TheReadoutsShowTheMonitorsValuesInTheirFormats) {
    auto monitor = std::make_unique<MonitorState>();
    for (const ReadoutCase& c : kReadouts) {
        monitor->peakHold = c.peakHold;
        monitor->outputRmsDb = c.outputRmsDb;
        monitor->correlation = c.correlation;
        monitor->clipCount = c.clipCount;
        monitor->outputPitch = c.outputPitch;
        monitor->vibratoRate = c.vibratoRateHz;
        EXPECT_EQ(DetailPanel::meterValues(*monitor), c.expected) << c.what;
    }
}

void openMeters(test::EditorHarness& editor) {
    editor.click(kStudioButtonX, kStatusY);
    editor.click(kMetersTabX, kSectionTabY);
}

// Pixels of the CLIPS value's rectangle drawn in the second accent's bright fill.
int clipsValuePixelsInAccent2(const test::EditorHarness& editor) {
    int count = 0;
    for (int y = 513; y < 513 + 54; ++y) {
        for (int x = 52 + 178 * 3; x < 52 + 178 * 3 + 173; ++x) {
            const std::uint32_t pixel = editor.pixels[static_cast<size_t>(y * editor.width() + x)];
            if (test::channelDifference(pixel, kBrightAccent2) <= 8) ++count;
        }
    }
    return count;
}

TEST(DetailPanelMeters, AFullScaleClipCountsOnceInTheSecondAccentUntilReset) {
    test::MonitorHarness editor;
    openMeters(editor);
    TelemetryBlock clipped;
    clipped.outputPeak = 1.0f;
    // At 44.1 kHz every 100th sample of a 441 Hz sine is a crest at exactly full scale.
    const test::RingSignals signals{{}, {}, test::sine(441.0, 1.0), test::sine(441.0, 1.0)};
    for (int i = 0; i < 4; ++i) editor.tick(clipped, signals);
    editor.move(300, 411);

    Readouts shown = DetailPanel::meterValues(editor.monitor());
    EXPECT_EQ(shown[0], "0.0 dB");
    EXPECT_EQ(shown[3], "1") << "a sustained clip counts once";
    EXPECT_GT(clipsValuePixelsInAccent2(editor), 20);

    editor.click(kResetMetersX, kControlsY);
    editor.move(300, 411);
    shown = DetailPanel::meterValues(editor.monitor());
    EXPECT_EQ(shown[0], "—");
    EXPECT_EQ(shown[3], "0");
    EXPECT_EQ(clipsValuePixelsInAccent2(editor), 0);
}

TEST(DetailPanelMeters, TheVibratoReadoutHoldsWhileTheMonitorIsFrozen) {
    test::MonitorHarness editor;
    openMeters(editor);
    TelemetryBlock sung;
    sung.inputPeak = sung.outputPeak = 0.3f;
    sung.vibratoRate = 5.5f;
    editor.tick(sung, {});
    EXPECT_EQ(DetailPanel::meterValues(editor.monitor())[5], "5.5 Hz");
    MonitorPage::command(*editor.view, command::kFreeze);
    sung.vibratoRate = 6.2f;
    editor.tick(sung, {});
    EXPECT_EQ(DetailPanel::meterValues(editor.monitor())[5], "5.5 Hz");
}

// The selected button's fill: the dark theme's accent at opacity 0.13 over the panel.
constexpr Colour kSelectedFill = 0x273B43;

// A point of the button's fill near its top left, clear of the corner and the text.
bool looksSelected(test::EditorHarness& editor, int buttonLeft) {
    editor.move(300, 411);   // nothing hovered
    const std::uint32_t pixel = editor.pixels[static_cast<size_t>(619 * editor.width() + buttonLeft + 20)];
    return test::channelDifference(pixel, kSelectedFill) <= 3;
}

TEST(DetailPanelMeters, TheDisplayOptionsRestartTheWindowTimerAndShowWhichIsOn) {
    host::Xvfb server;
    test::EditorHarness editor;
    host::EditorHost host(server.displayName());
    ASSERT_TRUE(host.attach(editor.view));
    const auto timer = [&] { return host.registrations().timerIntervalsMs; };
    const std::vector<std::uint64_t> smooth{16}, eco{50};
    openMeters(editor);
    EXPECT_EQ(timer(), smooth);
    EXPECT_FALSE(looksSelected(editor, kEcoLeft));

    editor.click(kEcoX, kControlsY);
    EXPECT_EQ(timer(), eco);
    EXPECT_TRUE(looksSelected(editor, kEcoLeft));
    EXPECT_FALSE(looksSelected(editor, kOutputTraceLeft));

    // The output trace needs the smooth display: choosing it ends eco display.
    editor.click(kOutputTraceX, kControlsY);
    EXPECT_EQ(timer(), smooth);
    EXPECT_TRUE(editor.view->monitorState().outputTrace);
    EXPECT_FALSE(editor.view->monitorState().ecoDisplay);
    EXPECT_TRUE(looksSelected(editor, kOutputTraceLeft));
    EXPECT_FALSE(looksSelected(editor, kEcoLeft));

    // Eco display chosen again keeps the trace switched on but not shown as selected.
    editor.click(kEcoX, kControlsY);
    EXPECT_EQ(timer(), eco);
    EXPECT_TRUE(editor.view->monitorState().outputTrace);
    EXPECT_FALSE(looksSelected(editor, kOutputTraceLeft));
    editor.click(kEcoX, kControlsY);
    EXPECT_EQ(timer(), smooth);
    EXPECT_TRUE(looksSelected(editor, kOutputTraceLeft));
    host.remove();
}

} // namespace
} // namespace kv
