// The editor's analysis of the output rings: RMS and channel correlation over the newest 40 ms,
// and the output pitch from the editor's own pitch detector, as the detail panel's meters and the
// output trace show them.
#include "monitor_harness.h"

#include "editor/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kv {
namespace {

struct OutputCase {
    const char* name;
    test::Signal left;
    test::Signal right;
    std::function<void(test::MonitorHarness&)> setUp;
    double rmsDb;
    double correlation;
    double outputPitch;   // MIDI note, 0 none
};

TEST(MonitorOutputAnalysis, MeasuresLevelCorrelationAndPitchOfTheNewest40Ms) {
    // A 220 Hz sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), -9.03 dB (within 0.1 dB over
    // the 8.8 periods of the window); on one channel only the two channels' mean power halves,
    // -12.04 dB. 220 Hz is A3, MIDI 57, against 440 Hz;
    // against 432 Hz it is 57 + 12 log2(440 / 432) = 57.318.
    const test::Signal a3 = test::sine(220.0, 0.5);
    const test::Signal a3Inverted = test::sine(220.0, -0.5);
    const auto traceOn = [](test::MonitorHarness& e) { MonitorPage::command(*e.view, command::kOutputTrace); };
    const OutputCase cases[] = {
        {"the same on both channels", a3, a3, traceOn, -9.031, 1.0, 57.0},
        {"a lower reference", a3, a3,
         [&](test::MonitorHarness& e) {
             traceOn(e);
             e.setPlain(kReference, 432.0);
         },
         -9.031, 1.0, 57.318},
        {"left only", a3, {}, traceOn, -12.041, 0.0, 57.0},
        {"opposite phase: the mono sum is silent", a3, a3Inverted, traceOn, -9.031, -1.0, 0.0},
        {"no output", {}, {}, traceOn, -120.0, 0.0, 0.0},
        {"output trace off", a3, a3, nullptr, -9.031, 1.0, 0.0},
        {"eco display: no pitch detection",
         a3, a3,
         [&](test::MonitorHarness& e) {
             traceOn(e);
             MonitorPage::command(*e.view, command::kEcoDisplay);
         },
         -9.031, 1.0, 0.0},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonitorHarness editor;
        if (c.setUp) c.setUp(editor);
        const test::RingSignals output{.outputLeft = c.left, .outputRight = c.right};
        for (int i = 0; i < 6; ++i) editor.tick(test::voicedBlock(57.0f, 57.0f, 0.5f), output);
        const MonitorState& monitor = editor.monitor();
        EXPECT_NEAR(monitor.outputRmsDb, c.rmsDb, 0.1);
        EXPECT_NEAR(monitor.correlation, c.correlation, 1e-3);
        EXPECT_NEAR(monitor.outputPitch, c.outputPitch, 0.03);
        // The newest history entry carries the output pitch beside the input and guide.
        EXPECT_NEAR(newestEntry(monitor).output, c.outputPitch, 0.03);
    }
}

// The peak hold is the largest output sample on either channel. At 44.1 kHz a 441 Hz sine has a
// crest of exactly its amplitude on every 100th sample.
TEST(MonitorOutputAnalysis, PeakHoldKeepsTheHighestSampleUntilTheMetersAreReset) {
    test::MonitorHarness editor;
    const auto tickAt = [&](double left, double right) {
        editor.tick(test::unvoicedBlock(0.5f), {.outputLeft = test::sine(441.0, left), .outputRight = test::sine(441.0, right)});
    };
    tickAt(0.3, 0.2);
    tickAt(0.5, -0.8);
    tickAt(0.6, 0.1);
    EXPECT_FLOAT_EQ(static_cast<float>(editor.monitor().peakHold), 0.8f);
    tickAt(1.5, 0.0);
    EXPECT_EQ(editor.monitor().clipCount, 1);

    // "Reset peak & clips" in the Meters section.
    MonitorPage::command(*editor.view, command::kResetMeters);
    EXPECT_EQ(editor.monitor().peakHold, 0.0);
    EXPECT_EQ(editor.monitor().clipCount, 0);
    tickAt(0.4, 0.4);
    EXPECT_FLOAT_EQ(static_cast<float>(editor.monitor().peakHold), 0.4f);
    EXPECT_EQ(editor.monitor().clipCount, 0);
}

} // namespace
} // namespace kv
