// The display tick driven by telemetry published as the engine would: the idle rule that stops
// it after the host stops, freezing, the clip count, the readout hold and the eco timer.
#include "monitor_harness.h"

#include "editor/commands.h"
#include "host/editor_host.h"
#include "host/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace kv {
namespace {

// A quiet A4 in the input ring and both output rings.
const test::RingSignals kTone{test::sine(440.0, 0.3), {}, test::sine(440.0, 0.3), test::sine(440.0, 0.3)};

TEST(MonitorTick, AfterTheHostStopsTheMonitorAnimatesUntilEverythingHasDecayedThenStops) {
    test::MonitorHarness editor;
    for (int i = 0; i < 20; ++i) editor.tick(test::voicedBlock(69.0f, 69.2f), kTone);
    ASSERT_EQ(editor.monitor().activity, 1.0f);

    // From here on the counter stays. The first three ticks still count the last values as new
    // (the trace goes on); from the fourth the levels fall by 0.77 a tick and the history gets
    // empty entries, so the activity falls by 0.009 a tick and reaches 0 at the 115th idle tick
    // (112 steps). The 116th is past the idle limit (30) with everything decayed: it and all
    // after it do nothing.
    std::vector<int> historyIndexAfter;
    for (int i = 1; i <= 300; ++i) {
        editor.idleTick();
        historyIndexAfter.push_back(editor.monitor().historyIndex);
    }
    const auto indexAfter = [&](int tick) { return historyIndexAfter[static_cast<size_t>(tick - 1)]; };
    EXPECT_EQ(indexAfter(115), (20 + 115) % kPitchHistoryLength);
    EXPECT_EQ(indexAfter(116), indexAfter(115));
    EXPECT_EQ(indexAfter(300), indexAfter(115));
    EXPECT_EQ(editor.monitor().activity, 0.0f);
    EXPECT_EQ(editor.monitor().inputLevel, 0.0f);
    EXPECT_EQ(editor.monitor().outputLevel, 0.0f);
    EXPECT_EQ(editor.monitor().idleTicks, 100);
    EXPECT_EQ(editor.monitor().targetNote, -1);

    // The next block wakes it.
    editor.tick(test::voicedBlock(69.0f, 69.2f), kTone);
    EXPECT_EQ(editor.monitor().historyIndex, (indexAfter(300) + 1) % kPitchHistoryLength);
    EXPECT_EQ(editor.monitor().idleTicks, 0);
    EXPECT_EQ(editor.monitor().targetNote, 69);
}

TEST(MonitorTick, SilenceWithNothingLeftToDecayDrawsNothingNew) {
    test::MonitorHarness editor;
    for (int i = 0; i < 10; ++i) editor.tick(test::unvoicedBlock(0.0f));
    EXPECT_EQ(editor.monitor().historyIndex, 0);
    EXPECT_EQ(editor.monitor().idleTicks, 0);
    EXPECT_EQ(editor.monitor().analyzer.heatmapIndex, 0);
}

TEST(MonitorTick, FreezingHoldsTracesMetersAndAnalysisUntilResumed) {
    test::MonitorHarness editor;
    for (int i = 0; i < 40; ++i) editor.tick(test::voicedBlock(64.0f, 64.1f, 0.4f), kTone);
    editor.click(test::kFreezeChipX, test::kMonitorChipY);
    ASSERT_TRUE(editor.monitor().frozen);
    const MonitorState held = editor.monitor();

    // A louder, higher voice that clips, with another signal in the rings.
    const test::RingSignals loud{test::sine(1000.0, 0.9), {}, test::sine(1000.0, 1.2), test::sine(1000.0, -1.2)};
    for (int i = 0; i < 30; ++i) editor.tick(test::voicedBlock(72.0f, 72.0f, 1.2f), loud);
    const MonitorState& now = editor.monitor();
    EXPECT_EQ(now.historyIndex, held.historyIndex);
    for (int i = 0; i < kPitchHistoryLength; ++i) EXPECT_EQ(now.history[i].input, held.history[i].input) << i;
    EXPECT_EQ(now.inputLevel, held.inputLevel);
    EXPECT_EQ(now.outputLevel, held.outputLevel);
    EXPECT_EQ(now.targetNote, 64);
    EXPECT_EQ(now.analyzer.bands, held.analyzer.bands);
    EXPECT_EQ(now.analyzer.heatmapIndex, held.analyzer.heatmapIndex);
    EXPECT_EQ(now.outputRmsDb, held.outputRmsDb);
    EXPECT_EQ(now.correlation, held.correlation);
    EXPECT_EQ(now.peakHold, held.peakHold);
    EXPECT_EQ(now.clipCount, 0);
    EXPECT_EQ(now.clipHold, 0);

    editor.click(test::kFreezeChipX, test::kMonitorChipY);
    EXPECT_FALSE(editor.monitor().frozen);
    editor.tick(test::voicedBlock(72.0f, 72.0f, 1.2f), loud);
    EXPECT_EQ(editor.monitor().historyIndex, (held.historyIndex + 1) % kPitchHistoryLength);
    EXPECT_EQ(editor.monitor().targetNote, 72);
    EXPECT_EQ(editor.monitor().clipCount, 1);
    EXPECT_NEAR(editor.monitor().correlation, -1.0, 1e-6);
}

// At 44.1 kHz a 441 Hz sine has a crest of exactly its amplitude on every 100th sample.
test::Signal crests(double amplitude) { return test::sine(441.0, amplitude); }

// A quiet tone with one sample at full scale, early in the third tick.
float oneFullScaleSample(double seconds) {
    return std::lround(seconds * 44100.0) == 2 * test::TelemetryFeed::kTickFrames + 100 ? 1.0f
                                                                                          : crests(0.3)(seconds);
}

struct ClipCase {
    const char* name;
    std::vector<std::pair<int, test::Signal>> runs;   // ticks of this signal on both output channels
    int clips;
    double peakHold;
};

// Clips are the output samples at or above full scale, whatever peak the engine published for the
// block (0.9 here throughout). The clip indication then holds for 45 ticks, and a clip while it is
// lit counts no more.
TEST(MonitorTick, AClipCountsOnceWhileItLastsAndAgainOnlyAfterItsHoldRanOut) {
    const ClipCase cases[] = {
        {"one sample at full scale", {{10, oneFullScaleSample}}, 1, 1.0},
        {"a clip lasting 100 ticks", {{100, crests(1.3)}}, 1, 1.3},
        {"a full-scale sine", {{20, crests(1.0)}}, 1, 1.0},
        {"a sine peaking at 0.99", {{50, crests(0.99)}}, 0, 0.99},
        {"two clips 50 ticks apart", {{5, crests(1.1)}, {50, crests(0.5)}, {5, crests(1.1)}}, 2, 1.1},
        {"two clips 40 ticks apart: the hold still lit", {{5, crests(1.1)}, {40, crests(0.5)}, {5, crests(1.1)}}, 1, 1.1},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonitorHarness editor;
        for (const auto& [ticks, signal] : c.runs) {
            const test::RingSignals output{.outputLeft = signal, .outputRight = signal};
            for (int i = 0; i < ticks; ++i) editor.tick(test::unvoicedBlock(0.9f), output);
        }
        EXPECT_EQ(editor.monitor().clipCount, c.clips);
        EXPECT_FLOAT_EQ(static_cast<float>(editor.monitor().peakHold), static_cast<float>(c.peakHold));
    }
}

TEST(MonitorTick, ReadoutsStayTwelveTicksAfterTheVoiceStopsAndShowNothingFromTheThirteenth) {
    test::MonitorHarness editor;
    editor.tick(test::voicedBlock(61.0f, 61.3f), kTone);
    EXPECT_EQ(editor.monitor().targetNote, 61);
    EXPECT_NEAR(editor.monitor().cents, 30.0f, 1e-3);
    for (int i = 1; i <= 12; ++i) {
        editor.tick(test::unvoicedBlock(), kTone);
        ASSERT_EQ(editor.monitor().targetNote, 61) << "tick " << i;
        ASSERT_GT(editor.monitor().frequency, 0.0f) << "tick " << i;
    }
    editor.tick(test::unvoicedBlock(), kTone);
    EXPECT_EQ(editor.monitor().targetNote, -1);
    EXPECT_EQ(editor.monitor().frequency, 0.0f);
    EXPECT_EQ(editor.monitor().cents, 0.0f);
    EXPECT_EQ(editor.monitor().confidence, 0.0f);
    // The traces have a gap where the voice stopped.
    EXPECT_EQ(newestEntry(editor.monitor()).input, 0.0f);
}

TEST(MonitorTick, EcoDisplayRunsTheWindowTimerAt50MsAndTheOutputTraceBringsItBackTo16) {
    static host::Xvfb server(1400, 900);
    test::MonitorHarness editor;
    host::EditorHost host(server.displayName());
    ASSERT_TRUE(host.attach(editor.view));
    const auto timers = [&] { return host.registrations().timerIntervalsMs; };
    ASSERT_EQ(timers(), std::vector<std::uint64_t>{16});

    // The detail panel's Meters section sends these.
    MonitorPage::command(*editor.view, command::kEcoDisplay);
    EXPECT_TRUE(editor.monitor().ecoDisplay);
    EXPECT_EQ(timers(), std::vector<std::uint64_t>{50});
    MonitorPage::command(*editor.view, command::kEcoDisplay);
    EXPECT_EQ(timers(), std::vector<std::uint64_t>{16});

    MonitorPage::command(*editor.view, command::kEcoDisplay);
    MonitorPage::command(*editor.view, command::kOutputTrace);
    EXPECT_TRUE(editor.monitor().outputTrace);
    EXPECT_FALSE(editor.monitor().ecoDisplay);
    EXPECT_EQ(timers(), std::vector<std::uint64_t>{16});

    // An editor opened again keeps the period its eco setting asks for.
    MonitorPage::command(*editor.view, command::kEcoDisplay);
    host.remove();
    ASSERT_TRUE(host.attach(editor.view));
    EXPECT_EQ(timers(), std::vector<std::uint64_t>{50});
    host.remove();
}

} // namespace
} // namespace kv
