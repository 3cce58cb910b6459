/*
 * Runs one whole session, from the sound files to the screenshot and the optional dump. Files are
 * read and the plug-in is set up first: setup steps, then theme and language, then buses, tempo
 * and notes; a private X server is started only after that, if one is needed. Then the plug-in
 * starts, a feed thread processes audio, and the calling thread opens the editor and plays the
 * gestures, giving the editor's event loop time after each one. The feed ends before the dump is
 * written and the plug-in stopped.
 */
#include "snapshot/session.h"

#include "snapshot/audio_feed.h"
#include "snapshot/png_file.h"
#include "snapshot/state_dump.h"

#include "common/audio_file.h"
#include "common/plugin_session.h"
#include "common/setup_steps.h"

#include "component/state_stream.h"
#include "host/editor_host.h"
#include "host/xtest_input.h"
#include "host/xvfb.h"

#include "pluginterfaces/base/smartpointer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace kv::snapshot {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using tools::ToolError;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockFrames = 512;
constexpr double kDesignWidth = 1160.0;
constexpr int kDesignHeight = 752;
// Large enough for the editor at its largest zoom (2900 x 1880).
constexpr int kPrivateScreenWidth = 3000;
constexpr int kPrivateScreenHeight = 2000;
// Time for the editor to take in a gesture and repaint.
constexpr auto kSettle = 150ms;
constexpr auto kFirstFrame = 400ms;
// A drag takes 12 moves of 15 ms, plus one pause before the press and one after it: about 210 ms.
constexpr int kDragSteps = 12;
constexpr auto kDragStep = 15ms;

tools::AudioData readFeedFile(const std::string& path, const std::string& option) {
    tools::AudioData audio = tools::readAudioFile(path);
    // The feed plays one file frame per processed frame and does not resample, so another rate
    // would change pitch and speed.
    if (audio.info.samplerate != static_cast<int>(kSampleRate))
        throw ToolError(option + " " + path + ": " + std::to_string(audio.info.samplerate) + " Hz; the editor session runs at 48000 Hz");
    if (audio.frames() == 0) throw ToolError(option + " " + path + ": the file holds no audio");
    return audio;
}

// Theme and language live in the component state; the editor reads them when it opens.
void applyEditorSettings(host::Plugin& plugin, const SnapshotOptions& options) {
    // With neither option given the plug-in's state is not reloaded at all.
    if (!options.lightTheme && !options.turkish) return;
    // The whole state is loaded back, not just these two fields, so it starts from the plug-in's
    // present one. That is why this runs after the setup steps.
    const auto model = tools::mirrorOf(plugin, "--theme/--lang");
    if (options.lightTheme) model->uiLightTheme = *options.lightTheme ? 1 : 0;
    if (options.turkish) model->uiTurkish = *options.turkish ? 1 : 0;
    if (plugin.loadState(encodeState(*model)) != kResultOk) throw ToolError("--theme/--lang: the plug-in refused the state");
}

// Plays gestures through synthetic X input and runs the host's loop in between, so the editor can
// react. It keeps references only; the host and the input must outlive it.
class GesturePlayer {
public:
    GesturePlayer(host::EditorHost& host, host::XTestInput& input) : host_(host), input_(input) {}

    void play(const Gesture& gesture) {
        using Kind = Gesture::Kind;
        switch (gesture.kind) {
        // With the window 1740 pixels wide, x = 100 becomes 100 * 1740 / 1160 = 150. Y uses the
        // same factor, taken from the width.
        case Kind::click: input_.click(px(gesture.x), px(gesture.y)); break;
        case Kind::doubleClick: input_.doubleClick(px(gesture.x), px(gesture.y)); break;
        case Kind::rightClick: input_.click(px(gesture.x), px(gesture.y), host::MouseButton::right); break;
        case Kind::drag: drag(gesture); break;
        case Kind::shiftDrag:
            input_.holdShift(true);
            // Shift stays down until the drag has released the button, so the whole movement
            // counts as a Shift drag.
            drag(gesture);
            input_.holdShift(false);
            break;
        case Kind::wheel: input_.wheel(px(gesture.x), px(gesture.y), gesture.notches); break;
        case Kind::key:
            if (const auto keysym = keysymOfKeyName(gesture.text)) input_.tapKey(*keysym); else input_.typeText(gesture.text);
            break;
        case Kind::wait: host_.runFor(std::chrono::milliseconds(gesture.waitMs)); break;
        }
        // Applies to waits too: --wait 1000 runs the editor for 1150 ms in all.
        host_.runFor(kSettle);
    }

private:
    // Design units to window pixels at the zoom the window has now.
    int px(double design) const { return static_cast<int>(std::lround(design * host_.parentWidth() / kDesignWidth)); }

    // In steps, with the loop turning between them, as a hand moves.
    void drag(const Gesture& gesture) {
        // The pointer gets there and the loop runs before the press, so the editor has time to see
        // the pointer over the control first.
        input_.moveTo(px(gesture.x), px(gesture.y));
        host_.runFor(kDragStep);
        input_.press(host::MouseButton::left);
        host_.runFor(kDragStep);
        for (int step = 1; step <= kDragSteps; ++step) {
            // Runs from 1/12 to exactly 1, so the last move lands on the end point. From x = 100
            // to 220 the steps are 110, 120 and so on up to 220.
            const double t = static_cast<double>(step) / kDragSteps;
            input_.moveTo(px(gesture.x + t * (gesture.toX - gesture.x)), px(gesture.y + t * (gesture.toY - gesture.y)));
            host_.runFor(kDragStep);
        }
        input_.release(host::MouseButton::left);
    }

    host::EditorHost& host_;
    host::XTestInput& input_;
};

void runEditor(host::Plugin& plugin, const SnapshotOptions& options, const std::string& displayName) {
    host::EditorHost host(displayName, static_cast<int>(kDesignWidth), kDesignHeight);
    // createView() returns a view with a reference already counted for the caller; owned() takes
    // that one over without adding another.
    IPtr<IPlugView> view = owned(plugin.controller().createView(ViewType::kEditor));
    if (!view) throw ToolError("the plug-in has no editor");
    std::optional<float> scale;
    // 150 percent becomes a scale of 1.5.
    if (options.zoomPercent) scale = static_cast<float>(*options.zoomPercent / 100.0);
    if (!host.attach(view, scale)) throw ToolError("the editor refused to open in an X11 window");
    host.runFor(kFirstFrame);

    host::XTestInput input(host.displayName(), host.parentWindow());
    GesturePlayer player(host, input);
    for (const Gesture& gesture : options.gestures) player.play(gesture);

    // Must come before remove(), while the editor is still in the window.
    const host::Screenshot screenshot = host.screenshot();
    if (screenshot.pixels.empty()) throw ToolError("cannot read the editor's pixels (is the window larger than the screen?)");
    writePng(screenshot, options.outputPath);
    host.remove();
}

} // namespace

void takeSnapshot(const SnapshotOptions& options) {
    // Declared at function level because the feed holds plain pointers to them and must end first.
    std::optional<tools::AudioData> vocal, beat;
    if (!options.audioPath.empty()) vocal = readFeedFile(options.audioPath, "--audio");
    if (!options.beatPath.empty()) beat = readFeedFile(options.beatPath, "--beat");

    const auto plugin = tools::openPlugin(tools::locatePlugin(options.session.pluginPath, tools::executablePath()));
    tools::applySetupSteps(*plugin, options.session.setupSteps);
    applyEditorSettings(*plugin, options);
    // Without a vocal file two channels are asked for.
    tools::negotiateBuses(*plugin, vocal ? vocal->info.channels : 2);
    if (beat && plugin->activateBus(kAudio, kInput, 1, true) != kResultOk)
        throw ToolError("--beat: the plug-in has no side-chain input");
    if (options.session.tempoBpm) plugin->setTempo(*options.session.tempoBpm);
    FeedSources sources;
    sources.vocal = vocal ? &*vocal : nullptr;
    sources.beat = beat ? &*beat : nullptr;
    sources.notes = tools::scheduleNotes(options.session.notes, kSampleRate);
    if (!options.session.notes.empty()) sources.eventBus = tools::activateEventBus(*plugin);

    // Only once everything the command line names has been found.
    std::unique_ptr<host::Xvfb> privateServer;
    std::string displayName;
    const char* display = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as missing. The server object lives until this
    // function returns, so it outlasts the editor.
    if (options.privateDisplay || display == nullptr || *display == '\0') {
        try {
            privateServer = std::make_unique<host::Xvfb>(kPrivateScreenWidth, kPrivateScreenHeight);
        } catch (const host::HostError& error) {
            throw ToolError(error.what());
        }
        displayName = privateServer->displayName();
    }

    host::ProcessConfig config;
    config.sampleRate = kSampleRate;
    config.maxBlockFrames = kBlockFrames;
    try {
        plugin->start(config);
        // The record holds the editor's edits, not the command line's settings.
        plugin->handler().clearCalls();
        {
            // The inner scope ends the feed thread before the dump and stop() below. An exception
            // from the editor also unwinds through the feed's destructor, which joins the thread.
            AudioFeed feed(*plugin, std::move(sources));
            runEditor(*plugin, options, displayName);
            // Looked at once the editor is done, so the screenshot has already been written when
            // this throws.
            if (feed.failure() != kResultOk)
                throw ToolError("the plug-in failed to process a block (result " + std::to_string(feed.failure()) + ")");
        }
        if (!options.dumpPath.empty()) writeStateJson(*plugin, options.dumpPath);
        plugin->stop();
    } catch (const host::HostError& error) {
        throw ToolError(error.what());
    }
}

} // namespace kv::snapshot
