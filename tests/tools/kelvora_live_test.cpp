// kelvora-live end to end: the built tool and bundle on a JACK server of the test's own (dummy
// backend), fed and recorded by JACK clients of the test, ended by a signal, by the server going
// away or by its window closing as a window manager closes it.
#include "jack_fixture.h"
#include "tool_runner.h"
#include "window_manager.h"

#include "component/state_stream.h"
#include "engine/param_ids.h"
#include "host/module.h"
#include "host/plugin.h"
#include "host/xtest_input.h"
#include "host/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <thread>

namespace kv::tools::testing {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kPeriodFrames = 256;
constexpr double kA3 = 220.0;
constexpr double kB3 = 246.94165062806206;
constexpr int kB3Note = 59;
constexpr int kTimeoutMs = 15'000;

std::vector<float> tone(double hz, double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kSampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate));
    return samples;
}

// 40 cents sharp of A3, one second long. The tests that measure it set "Humanize" to 0 besides
// "Retune": its default leaves a held note part of its deviation on purpose (about 6 cents of these 40).
const std::vector<float>& sharpA3() {
    static const std::vector<float> samples = tone(kA3 * std::exp2(40.0 / 1200.0), 1.0);
    return samples;
}

// The tool's client name on the test's server (see uniqueClientName).
std::string liveClient() { return uniqueClientName("Kelvora"); }

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The tool's own lines of a stream. The JACK library's metadata store (Berkeley DB) may add one
// of its own when servers of other tests start and end at the same moment.
std::vector<std::string> ownLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("kelvora-live: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The plug-in's own figure for the tool's set-up, asked for in this process.
std::uint32_t pluginLatencyInLiveQuality() {
    const auto plugin = host::Plugin::load(host::defaultBundlePath());
    const auto quality = plugin->findParameter("Quality");
    const auto live = quality ? plugin->parseValue(*quality, "Live") : std::nullopt;
    if (!live || plugin->setParameter(*quality, *live) != Steinberg::kResultOk) return 0;
    host::ProcessConfig config;
    config.sampleRate = kSampleRate;
    config.maxBlockFrames = kPeriodFrames;
    plugin->start(config);
    return plugin->latencySamples();
}

// One kelvora-live run, its state kept in a folder of the test's own.
class LiveTool {
public:
    LiveTool(const TestJackServer& server, const ScratchFolder& config, std::vector<std::string> arguments,
             std::vector<std::string> environment = {})
        : program_(toolPath("kelvora-live"), withServer(server, std::move(arguments)),
                   withConfig(config, std::move(environment))) {}

    // Ports connected and the first cycles on their way; false when it ended instead.
    bool waitUntilRunning() {
        return waitUntil([&] { return program_.exited() || program_.outputSoFar().find("running at") != std::string::npos; }) &&
               !program_.exited();
    }
    bool waitForOutput(const std::string& text) {
        return waitUntil([&] { return program_.outputSoFar().find(text) != std::string::npos; });
    }
    RunResult stop() {
        program_.sendSignal(SIGTERM);
        return program_.finish(kTimeoutMs);
    }
    RunResult finish() { return program_.finish(kTimeoutMs); }

private:
    static std::vector<std::string> withServer(const TestJackServer& server, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--server", server.name(), "--name", liveClient(), "--plugin", host::defaultBundlePath()});
        return arguments;
    }
    static std::vector<std::string> withConfig(const ScratchFolder& config, std::vector<std::string> environment) {
        environment.push_back("XDG_CONFIG_HOME=" + config.file(""));
        return environment;
    }

    RunningProgram program_;
};

std::string stateFile(const ScratchFolder& config) { return config.file("kelvora/live.state"); }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A player that feeds the tool and a recorder that takes its output, two clients so that the
// graph has no loop and the latencies JACK adds up are the tool's alone.
struct Patch {
    explicit Patch(const TestJackServer& server) : player(server.name(), "player"), recorder(server.name(), "recorder") {}

    std::vector<std::string> arguments(std::vector<std::string> more) const {
        std::vector<std::string> all{"--no-editor", "--in", player.port("voice"), "--out", recorder.port("left"),
                                     "--out", recorder.port("right")};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    // Plays the signal through the tool; the recorded pitch of both channels, measured from 0.5 s
    // on, when the correction has long settled.
    std::pair<double, double> play(const std::vector<float>& signal, std::optional<int> note = std::nullopt) {
        recorder.start(signal);
        player.start(signal, note);
        if (!recorder.waitUntilDone(kTimeoutMs)) return {0.0, 0.0};
        const std::size_t from = kSampleRate / 2;
        const std::size_t count = signal.size() - from - kSampleRate / 10;
        return {peakFrequency(recorder.recording(0), from, count, kSampleRate, 150.0, 350.0),
                peakFrequency(recorder.recording(1), from, count, kSampleRate, 150.0, 350.0)};
    }

    TestClient player;
    TestClient recorder;
};

// A server of the test's own with the player and recorder patched in, and a folder for the
// tool's state.
class Live : public ::testing::Test {
protected:
    TestJackServer server{kSampleRate, kPeriodFrames};
    Patch patch{server};
    ScratchFolder config;
};

// The player's port is where the signal starts and the recorder's where it ends, so each of the
// tool's ports is exactly the plug-in's latency away from the edge of the graph.
TEST_F(Live, ThePortsReportThePluginsLatencyAsTheirRange) {
    LiveTool live(server, config, patch.arguments({"--fresh"}));
    ASSERT_TRUE(live.waitUntilRunning()) << live.finish().err;
    const std::uint32_t latency = pluginLatencyInLiveQuality();
    EXPECT_EQ(latency, 480u) << "Live quality is 10 ms";
    for (const std::string& port : {liveClient() + ":out_l", liveClient() + ":out_r"}) {
        const jack_latency_range_t range = portLatency(patch.player.client(), port, JackCaptureLatency);
        EXPECT_EQ(range.min, latency) << port;
        EXPECT_EQ(range.max, latency) << port;
    }
    const jack_latency_range_t input = portLatency(patch.player.client(), liveClient() + ":vocal", JackPlaybackLatency);
    EXPECT_EQ(input.min, latency);
    EXPECT_EQ(input.max, latency);
    EXPECT_EQ(live.stop().exitCode, 0);
}

struct CorrectionCase {
    std::string name;
    std::vector<std::string> settings;
    bool notesFromThePlayer = false;              // --midi to the player's "keys", B3 held
    std::optional<jack_nframes_t> bufferFrames;  // the server's buffer changed before playing
    double targetHz = kA3;
};

void PrintTo(const CorrectionCase& c, std::ostream* out) { *out << c.name; }

class LiveCorrection : public Live, public ::testing::WithParamInterface<CorrectionCase> {};

// The tone 40 cents sharp of A3 comes out on the target after the retune time with "Retune" 0.
TEST_P(LiveCorrection, TheSharpToneComesOutOnTheTarget) {
    const CorrectionCase& c = GetParam();
    std::vector<std::string> settings{"--fresh", "--set", "Retune=0", "--set", "Humanize=0"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    if (c.notesFromThePlayer) settings.insert(settings.end(), {"--midi", patch.player.port("keys")});
    LiveTool live(server, config, patch.arguments(settings));
    ASSERT_TRUE(live.waitUntilRunning()) << live.finish().err;
    if (c.bufferFrames) {
        ASSERT_EQ(jack_set_buffer_size(patch.player.client(), *c.bufferFrames), 0);
        ASSERT_TRUE(live.waitForOutput("blocks of " + std::to_string(*c.bufferFrames))) << live.finish().out;
    }

    const auto [left, right] = patch.play(sharpA3(), c.notesFromThePlayer ? std::optional<int>(kB3Note) : std::nullopt);
    EXPECT_NEAR(centsBetween(left, c.targetHz), 0.0, 5.0) << left << " Hz";
    EXPECT_NEAR(centsBetween(right, c.targetHz), 0.0, 5.0) << right << " Hz";
    EXPECT_EQ(live.stop().exitCode, 0);
}

// The sung A3 is nearer A than B: only the held B3 can take it there.
INSTANTIATE_TEST_SUITE_P(Cases, LiveCorrection,
                         ::testing::Values(CorrectionCase{"OnTheScaleNote", {}, false, std::nullopt, kA3},
                                           CorrectionCase{"OnTheMelodyNoteFromTheMidiPort", {"--set", "Source=MIDI"}, true, std::nullopt, kB3},
                                           CorrectionCase{"AfterTheServersBufferShrinks", {}, false, 128, kA3}),
                         [](const ::testing::TestParamInfo<CorrectionCase>& info) { return info.param.name; });

TEST_F(Live, TheStateSavedOnExitIsRestoredByTheNextRunUnlessFresh) {
    auto runAndStop = [&](std::vector<std::string> arguments) {
        LiveTool live(server, config, patch.arguments(std::move(arguments)));
        EXPECT_TRUE(live.waitUntilRunning());
        return live.stop();
    };
    auto saved = [&] {
        ComponentModel model;
        EXPECT_TRUE(decodeState(model, readBytes(stateFile(config))));
        return model.plainSnapshot();
    };

    const RunResult first = runAndStop({"--fresh", "--set", "Key=D", "--set", "Retune=37"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Written through a temporary file that is gone once the file is in place.
    EXPECT_EQ(namesIn(config.file("kelvora")), std::vector<std::string>{"live.state"});
    EXPECT_EQ(saved()[kKey], 2.0);
    EXPECT_EQ(saved()[kRetune], 37.0);

    const RunResult second = runAndStop({});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("restored the state"), std::string::npos) << second.out;
    EXPECT_EQ(saved()[kKey], 2.0);
    EXPECT_EQ(saved()[kRetune], 37.0);

    const RunResult fresh = runAndStop({"--fresh"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(saved()[kKey], 0.0);
    EXPECT_EQ(saved()[kRetune], 40.0);
}

TEST_F(Live, EndsCleanlyWithTheStateSavedWhenTheServerGoesAway) {
    LiveTool live(server, config, patch.arguments({"--fresh"}));
    ASSERT_TRUE(live.waitUntilRunning()) << live.finish().err;

    server.stop();
    const RunResult result = live.finish();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ownLines(result.err), std::vector<std::string>{"kelvora-live: the audio server has shut down"}) << result.err;
    EXPECT_TRUE(std::filesystem::exists(stateFile(config)));
}

// The tool with its editor on a private X display, as a user sees it: one top-level window
// titled "Kelvora", at the editor's 1160 x 752 design size, so pixels are design units.
class LiveWithEditor : public Live {
protected:
    void SetUp() override {
        std::vector<std::string> arguments = patch.arguments({"--fresh"});
        std::erase(arguments, "--no-editor");
        live.emplace(server, config, arguments, std::vector<std::string>{"DISPLAY=" + display.displayName()});
        ASSERT_TRUE(live->waitUntilRunning()) << live->finish().err;
        const std::vector<unsigned long> windows = topLevelWindows(display.displayName(), "Kelvora");
        ASSERT_EQ(windows.size(), 1u) << "one top-level window titled \"Kelvora\"";
        window = windows[0];
        hand.emplace(display.displayName(), window);
    }

    host::Xvfb display;
    std::optional<LiveTool> live;
    unsigned long window = 0;
    std::optional<host::XTestInput> hand;
};

// An edit made in the window is saved a few seconds later while the app runs, and closing the
// window ends the app. 165 design units of upward drag cover a parameter's range, so 80 units
// move "Retune" from 40 ms by 200 ms x 80 / 165 (to 137 ms).
TEST_F(LiveWithEditor, ItsEditsAreSavedWhileRunningAndClosingTheWindowEndsTheApp) {
    hand->moveTo(159, 242);
    hand->press(host::MouseButton::left);
    for (int y = 232; y >= 162; y -= 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        hand->moveTo(159, y);
    }
    hand->release(host::MouseButton::left);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(stateFile(config)); })) << "no save after the edit";
    ComponentModel model;
    ASSERT_TRUE(decodeState(model, readBytes(stateFile(config))));
    EXPECT_NEAR(model.plainSnapshot()[kRetune], 40.0 + 200.0 * 80.0 / 165.0, 2.0);

    ASSERT_TRUE(requestClose(display.displayName(), window));
    const RunResult result = live->finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("stopping on"), std::string::npos) << "ended by the window, not by a signal";
}

// "Quality" chosen in the editor asks the host for a restart with a new latency; the app sets
// the plug-in up again and tells the server, which passes the new figure on. The list opens
// below its box (977..1122 x 427..458) 65 units left of the click, clamped to end at 1148: its
// items, 31 units tall from 6 units in, lie at y 460, 491 and 522 ("Ultra") from x 953. Ultra's
// latency is Studio's, 20 ms or 960 frames.
TEST_F(LiveWithEditor, UltraChosenInTheEditorRestartsThePluginWithItsLatency) {
    hand->click(1050, 442);
    // Time for the editor to take the click and paint the list, whose items only then take clicks.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    hand->click(1050, 537);
    ASSERT_TRUE(live->waitForOutput("latency 960 frames")) << live->finish().out;
    EXPECT_TRUE(waitUntil([&] {
        return portLatency(patch.player.client(), liveClient() + ":out_l", JackCaptureLatency).max == 960;
    })) << live->stop().out;
    EXPECT_EQ(live->stop().exitCode, 0);
}

struct FailureCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

TEST_F(Live, FailuresAreOneLineAndANonZeroExit) {
    const std::vector<FailureCase> cases{
        {"no server", {"--server", server.name() + "-absent"}, "no audio server named \"" + server.name() + "-absent\" is running"},
        {"no such port", {"--server", server.name(), "--in", "nobody:nothing"}, "no port named \"nobody:nothing\""},
        {"a port of the wrong kind", {"--server", server.name(), "--midi", "system:capture_1"}, "\"system:capture_1\" is not a MIDI output port"},
        {"a playback port as the input", {"--server", server.name(), "--in", "system:playback_1"}, "is not an audio output port"},
        {"no bundle", {"--server", server.name(), "--plugin", config.file("Missing.vst3")}, "Missing.vst3"},
    };
    for (const FailureCase& c : cases) {
        std::vector<std::string> arguments{"--no-editor", "--name", liveClient(), "--plugin", host::defaultBundlePath()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunningProgram program(toolPath("kelvora-live"), arguments, {"XDG_CONFIG_HOME=" + config.file("")});
        const RunResult result = program.finish(kTimeoutMs);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        const std::vector<std::string> lines = ownLines(result.err);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << result.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.name << ": " << lines[0];
    }
    EXPECT_FALSE(std::filesystem::exists(stateFile(config))) << "a run that never started saves nothing";
}

} // namespace
} // namespace kv::tools::testing
