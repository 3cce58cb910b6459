/*
 * Carries one run from set-up to the final save, all on the main thread. LiveRun's constructor
 * prepares the plug-in, the server client, the ports and the editor; run() then starts the audio,
 * connects the ports and stays in loop() until something ends it. Signals and server callbacks
 * only leave values in atomics, which loop() looks at after each turn of the window. Edits go from
 * the editor through the handler's listener to the processor's queue, while the handler's own
 * record of them drives saves and restarts.
 */
#include "live/live_session.h"

#include "live/jack_server.h"
#include "live/live_processor.h"
#include "live/state_file.h"

#include "common/plugin_session.h"
#include "common/setup_steps.h"

#include "host/editor_host.h"
#include "host/module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace kv::live {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using tools::ToolError;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kWindowTitle = "Kelvora";
// How often the main thread looks at what the signals and the server's callbacks have left.
constexpr auto kTurn = 50ms;
// A save follows this long after the first unsaved change, so a knob being turned is written
// every few seconds rather than at every step.
constexpr auto kSaveDelay = 3s;

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<int> gStopSignal{0};

// Only stores the number, since little else is allowed in a signal handler; loop() reads it after
// its turn and ends the run in ordinary code, where the state can be saved.
extern "C" void onStopSignal(int signal) { gStopSignal.store(signal); }

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A reader of the messages that goes away (`kelvora-live | head`) must not end the run
    // before the state is saved.
    std::signal(SIGPIPE, SIG_IGN);
}

void say(const std::string& line) {
    std::printf("kelvora-live: %s\n", line.c_str());
    // On a pipe stdout is buffered in blocks, so without the flush a reader would see the messages
    // late.
    std::fflush(stdout);
}

void warn(const std::string& line) { std::fprintf(stderr, "kelvora-live: %s\n", line.c_str()); }

std::string describeFormat(const host::ProcessConfig& config, std::uint32_t latencyFrames) {
    char text[128];
    // Latency in milliseconds is frames over rate: 480 frames at 48000 Hz give 10.0 ms.
    std::snprintf(text, sizeof text, "%.0f Hz, blocks of %d, latency %u frames (%.1f ms)", config.sampleRate,
                  static_cast<int>(config.maxBlockFrames), latencyFrames, 1000.0 * latencyFrames / config.sampleRate);
    return text;
}

// A place for the state is needed even with --fresh, which skips only the restore: the run still
// saves.
StateFile stateFileFromEnvironment() {
    const auto path = liveStatePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!path) throw ToolError("neither XDG_CONFIG_HOME nor HOME is set, so there is no place to keep the state");
    return StateFile(*path);
}

// "Live" unless the command line chooses a quality itself.
std::vector<tools::SetupStep> withLiveQuality(std::vector<tools::SetupStep> steps) {
    const bool chosen = std::any_of(steps.begin(), steps.end(), [](const tools::SetupStep& step) {
        return step.kind == tools::SetupStep::Kind::parameterText && step.name == "Quality";
    });
    // The steps are applied after the restored state, so this one also replaces a quality saved by
    // the last run.
    if (!chosen) {
        tools::SetupStep step;
        step.name = "Quality";
        step.text = "Live";
        step.origin = "the default quality";
        steps.push_back(std::move(step));
    }
    return steps;
}

// The editor in a top-level window of its own, turning the run loop a DAW gives its editors.
class EditorWindow {
public:
    // If this constructor throws, ~EditorWindow() does not run, so remove() is called only once a
    // view has been attached.
    explicit EditorWindow(host::Plugin& plugin) : host_(openHost()) {
        host_->becomeApplicationWindow(kWindowTitle);
        view_ = owned(plugin.controller().createView(ViewType::kEditor));
        if (!view_) throw ToolError("the plug-in has no editor; --no-editor runs without one");
        if (!host_->attach(view_)) throw ToolError("the editor refused to open in an X11 window; --no-editor runs without one");
    }
    ~EditorWindow() { host_->remove(); }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    void turn(std::chrono::milliseconds duration) { host_->runFor(duration); }
    bool closed() const { return host_->closeRequested(); }

private:
    // Static because it runs in the initializer list, before the object is complete. It adds the
    // --no-editor hint to the host's own message.
    static std::unique_ptr<host::EditorHost> openHost() {
        try {
            return std::make_unique<host::EditorHost>();
        } catch (const host::HostError& error) {
            throw ToolError(std::string(error.what()) + "; --no-editor runs without a window");
        }
    }

    // Declared before view_, so the view is released first, after the destructor's remove(), and
    // the host last.
    std::unique_ptr<host::EditorHost> host_;
    IPtr<IPlugView> view_;
};

class LiveRun {
public:
    explicit LiveRun(const LiveOptions& options) : options_(options), stateFile_(stateFileFromEnvironment()) {
        plugin_ = tools::openPlugin(tools::locatePlugin(options.session.pluginPath, tools::executablePath()));
        // Restored before the command line's steps are applied, so that an option given for this
        // run wins over the saved value.
        if (!options.fresh && stateFile_.restore(*plugin_)) say("restored the state of the last run from " + stateFile_.path().string());
        tools::applySetupSteps(*plugin_, withLiveQuality(options.session.setupSteps));
        // The plug-in runs stereo whatever the input: a mono vocal feeds both channels.
        tools::negotiateBuses(*plugin_, 2);
        // Input bus 1 is the side-chain, which LiveProcessor requires to be active along with the
        // main buses and the event bus.
        if (plugin_->activateBus(kAudio, kInput, 1, true) != kResultOk) throw ToolError("the plug-in has no side-chain input");
        const int32 eventBus = tools::activateEventBus(*plugin_);
        if (options.session.tempoBpm) plugin_->setTempo(*options.session.tempoBpm);

        server_ = openJackClient(options.clientName, options.serverName);
        registerPorts();
        // The named peers are checked here because connectPorts() comes only after the editor is
        // open and the client is active.
        for (const std::string& peer : options.vocalPeers) server_->checkPeer(peer, PortKind::audioInput);
        for (const std::string& peer : options.outputPeers) server_->checkPeer(peer, PortKind::audioOutput);
        for (const std::string& peer : options.beatPeers) server_->checkPeer(peer, PortKind::audioInput);
        for (const std::string& peer : options.midiPeers) server_->checkPeer(peer, PortKind::midiInput);

        startPlugin();
        // The processor starts out held by the main thread, so the editor and the listener below
        // can be set up before any cycle touches the plug-in.
        processor_ = std::make_unique<LiveProcessor>(*plugin_, ports_, eventBus);
        if (!options.noEditor) window_ = std::make_unique<EditorWindow>(*plugin_);
        // The listener reaches through processor_, so it is installed after the processor exists
        // and removed in the destructor before the processor goes.
        plugin_->handler().setPerformListener([this](ParamID id, ParamValue value) {
            if (!processor_->pushEdit(id, value)) warn("edits arrive faster than the audio thread takes them; one was dropped");
        });
        // Calls recorded during set-up are not the user's edits; left in place, they would be
        // taken for such by the first followEditor().
        plugin_->handler().clearCalls();
    }

    ~LiveRun() {
        // Covers a run that leaves by an exception as well. The callback has to stop first,
        // because processor_ is destroyed before server_ and the callback works on it.
        if (server_) server_->deactivate();
        window_.reset();
        plugin_->handler().setPerformListener({});
    }

    int run() {
        installStopSignals();
        // Released before activation, so that the latency is already stored and the first cycle
        // can process instead of writing silence.
        processor_->release();
        server_->activate(*processor_);
        // JACK connects the ports of an active client only, so this has to follow activate().
        connectPorts();
        say("running at " + describeFormat(plugin_->config(), plugin_->latencySamples()) +
            (window_ ? "; close the window to end" : "; Ctrl+C ends it"));
        const int status = loop();
        // With the client deactivated, no cycle is using the plug-in while its state is read and
        // it is stopped. A save that fails is only reported; the exit status stays the one loop()
        // chose.
        server_->deactivate();
        window_.reset();
        if (stateFile_.save(*plugin_)) say("saved the state to " + stateFile_.path().string());
        else warn("cannot save the state to " + stateFile_.path().string());
        plugin_->stop();
        return status;
    }

private:
    void registerPorts() {
        if (options_.channels == 1) {
            const PortHandle vocal = server_->registerPort("vocal", PortKind::audioInput);
            // The same handle twice marks a mono input: process() reads the one buffer for both
            // channels, and connectPorts() compares the two to connect it once.
            ports_.vocal = {vocal, vocal};
        } else {
            ports_.vocal = {server_->registerPort("vocal_l", PortKind::audioInput), server_->registerPort("vocal_r", PortKind::audioInput)};
        }
        ports_.beat = {server_->registerPort("beat_l", PortKind::audioInput), server_->registerPort("beat_r", PortKind::audioInput)};
        ports_.melody = server_->registerPort("melody", PortKind::midiInput);
        ports_.output = {server_->registerPort("out_l", PortKind::audioOutput), server_->registerPort("out_r", PortKind::audioOutput)};
    }

    void startPlugin() {
        host::ProcessConfig config;
        config.sampleRate = server_->sampleRate();
        config.maxBlockFrames = static_cast<int32>(server_->bufferFrames());
        // followServerFormat() catches only ToolError, so the host's error is converted here;
        // otherwise a format the plug-in refuses would escape loop() instead of ending it with
        // status 1.
        try {
            plugin_->start(config);
        } catch (const host::HostError& error) {
            throw ToolError(error.what());
        }
    }

    // A port named once serves every one of `ours`; several go to them in turn.
    void connectEach(const std::vector<std::string>& peers, const std::vector<PortHandle>& ours, bool ourInputs) {
        // Also keeps the modulo below from dividing by zero when no peer is named.
        if (peers.empty()) return;
        // The longer list sets the count and the shorter one wraps round. One peer for left and
        // right makes two connections; peers A, B, C for the same two ports give A and C to the
        // left and B to the right.
        const std::size_t count = std::max(peers.size(), ours.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& peer = peers[i % peers.size()];
            const PortHandle port = ours[i % ours.size()];
            server_->connect(port, peer);
            const std::string own = server_->portName(port);
            say("connected " + (ourInputs ? peer + " -> " + own : own + " -> " + peer));
        }
    }

    std::vector<std::string> physicalDefault(PortKind kind, std::size_t wanted, const char* what) {
        std::vector<std::string> peers = server_->physicalPeers(kind);
        // Keeps no more peers than there are ports on our side, so a mono vocal takes one capture
        // port even if the server has eight. If fewer exist, connectEach() shares them out.
        if (peers.size() > wanted) peers.resize(wanted);
        if (peers.empty()) say(std::string("the server has no ") + what + " port; nothing is connected there");
        return peers;
    }

    void connectPorts() {
        std::vector<PortHandle> vocal{ports_.vocal[0]};
        // A mono input is listed once, or connectEach() would connect the same port twice.
        if (ports_.vocal[1] != ports_.vocal[0]) vocal.push_back(ports_.vocal[1]);
        const std::vector<PortHandle> output{ports_.output[0], ports_.output[1]};
        const std::vector<PortHandle> beat{ports_.beat[0], ports_.beat[1]};
        connectEach(options_.vocalPeers.empty() ? physicalDefault(PortKind::audioInput, vocal.size(), "capture") : options_.vocalPeers,
                    vocal, true);
        connectEach(options_.outputPeers.empty() ? physicalDefault(PortKind::audioOutput, output.size(), "playback") : options_.outputPeers,
                    output, false);
        // The side-chain and the MIDI input have no physical default: they stay unconnected unless
        // the command line names a peer.
        connectEach(options_.beatPeers, beat, true);
        connectEach(options_.midiPeers, {ports_.melody}, true);
    }

    // Set-up changes run while the callback writes silence; other clients then learn the
    // latency that results.
    template <typename Change>
    void whileHeld(Change&& change) {
        processor_->hold();
        try {
            change();
        } catch (...) {
            // The plug-in goes back to the callback on failure too; process() still writes silence
            // if the plug-in is not processing.
            processor_->release();
            throw;
        }
        processor_->release();
        // Comes after release(), which stores the new latency that latencyFrames() answers with.
        server_->latencyChanged();
    }

    bool followServerFormat() {
        // The flag is cleared before the format is read, so a change that arrives during the
        // restart sets it again and is handled on the next turn.
        if (!processor_->takeFormatChange()) return true;
        const host::ProcessConfig& config = plugin_->config();
        // A notice that leaves rate and block size as the plug-in already has them causes no
        // restart, and so no gap in the sound.
        if (config.sampleRate == server_->sampleRate() && static_cast<std::uint32_t>(config.maxBlockFrames) == server_->bufferFrames())
            return true;
        try {
            whileHeld([&] { startPlugin(); });
        } catch (const ToolError& error) {
            warn(std::string("cannot follow the server: ") + error.what());
            return false;
        }
        say("the server now runs at " + describeFormat(plugin_->config(), plugin_->latencySamples()));
        return true;
    }

    // The handler's record since the last turn: a restart request ("Quality" changed in the
    // editor) is carried out; any edit schedules a save.
    void followEditor(Clock::time_point now) {
        const std::vector<host::HandlerCall>& calls = plugin_->handler().calls();
        if (calls.empty()) return;
        const auto isRestart = [](const host::HandlerCall& call) {
            return call.kind == host::HandlerCall::Kind::restartComponent && (call.flags & (kLatencyChanged | kIoChanged)) != 0;
        };
        const bool restart = std::any_of(calls.begin(), calls.end(), isRestart);
        const bool edited = std::any_of(calls.begin(), calls.end(), [](const host::HandlerCall& call) {
            return call.kind != host::HandlerCall::Kind::restartComponent;
        });
        // Both questions are answered before the record is emptied, since calls may refer to the
        // record itself.
        plugin_->handler().clearCalls();
        // Later edits do not move a save that is already due: with edits at 0 s and 2 s, it still
        // happens at about 3 s. Were it pushed back each time, a knob in constant motion would
        // never be saved.
        if (edited && !saveDue_) saveDue_ = now + kSaveDelay;
        if (restart) {
            whileHeld([&] { plugin_->handleRestartRequests(); });
            say("the plug-in asked to be set up again: " + describeFormat(plugin_->config(), plugin_->latencySamples()));
        }
    }

    void reportServerEvents() {
        const std::uint64_t xruns = processor_->xruns();
        // The count is a running total, so several xruns within one turn give a single line with
        // the new sum.
        if (xruns != xrunsReported_) {
            warn("xrun: the audio server missed a cycle (" + std::to_string(xruns) + " so far)");
            xrunsReported_ = xruns;
        }
        const tresult failure = processor_->processFailure();
        // processFailure() keeps returning the first failure, so without the flag the same warning
        // would come on every turn.
        if (failure != kResultOk && !failureReported_) {
            warn("the plug-in failed to process a cycle (result " + std::to_string(failure) + "); its output is silenced");
            failureReported_ = true;
        }
    }

    int loop() {
        for (;;) {
            // The window's turn runs the editor's events, and with them its edits; without a
            // window the thread just sleeps as long.
            if (window_) window_->turn(kTurn); else std::this_thread::sleep_for(kTurn);
            if (const int signal = gStopSignal.load()) {
                say(std::string("stopping on SIG") + sigabbrev_np(signal));
                return 0;
            }
            if (window_ && window_->closed()) return 0;
            if (processor_->serverGone()) {
                warn("the audio server has shut down");
                return 1;
            }
            reportServerEvents();
            if (!followServerFormat()) return 1;
            const Clock::time_point now = Clock::now();
            followEditor(now);
            if (saveDue_ && now >= *saveDue_) {
                if (!stateFile_.save(*plugin_)) warn("cannot save the state to " + stateFile_.path().string());
                // Cleared even when the save failed, so the warning does not repeat every turn;
                // the next edit schedules another try, and run() saves once more at the end.
                saveDue_.reset();
            }
        }
    }

    // A reference, so the caller's options must outlive the run, as they do in runLive().
    const LiveOptions& options_;
    const StateFile stateFile_;
    // Destruction goes in reverse order of declaration: window, processor, server, then plug-in.
    // The processor's destructor still calls the plug-in, so plugin_ has to be declared before it.
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<AudioServer> server_;
    LivePorts ports_;
    std::unique_ptr<LiveProcessor> processor_;
    std::unique_ptr<EditorWindow> window_;
    std::optional<Clock::time_point> saveDue_;
    std::uint64_t xrunsReported_ = 0;
    bool failureReported_ = false;
};

} // namespace

int runLive(const LiveOptions& options) {
    LiveRun run(options);
    return run.run();
}

} // namespace kv::live
