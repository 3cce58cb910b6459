// The audio side of kelvora-live driven by a stand-in server: MIDI note messages as the plug-in
// takes them, the process callback allocating nothing with edits and notes on the way, edits
// waiting while the main thread holds the plug-in, and silence for a block the plug-in was not
// set up for. This program links the allocation counter.
#include "live/live_processor.h"

#include "common/plugin_session.h"
#include "engine/param_ids.h"
#include "host/module.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace kv::live {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kFrames = 256;

// Buffers for every port and the MIDI messages of the next cycle, as a server hands them over.
class FakeServer final : public AudioServer {
public:
    explicit FakeServer(std::uint32_t frames) : frames_(frames) {}

    double sampleRate() const noexcept override { return kSampleRate; }
    std::uint32_t bufferFrames() const noexcept override { return frames_; }
    PortHandle registerPort(const std::string& shortName, PortKind) override {
        names_.push_back(shortName);
        buffers_.emplace_back(frames_, 0.0f);
        return static_cast<PortHandle>(buffers_.size() - 1);
    }
    std::string portName(PortHandle port) const override { return "fake:" + names_[static_cast<std::size_t>(port)]; }
    void activate(AudioClient&) override {}
    void deactivate() noexcept override {}
    void checkPeer(const std::string&, PortKind) const override {}
    std::vector<std::string> physicalPeers(PortKind) const override { return {}; }
    void connect(PortHandle, const std::string&) override {}
    void latencyChanged() override {}

    const float* audioInput(PortHandle port, std::uint32_t) noexcept override { return buffers_[static_cast<std::size_t>(port)].data(); }
    float* audioOutput(PortHandle port, std::uint32_t) noexcept override { return buffers_[static_cast<std::size_t>(port)].data(); }
    std::uint32_t midiCount(PortHandle, std::uint32_t) noexcept override { return static_cast<std::uint32_t>(midi.size()); }
    bool midiMessage(PortHandle, std::uint32_t, std::uint32_t index, MidiMessage& message) noexcept override {
        message = midi[index];
        return true;
    }

    std::vector<float>& buffer(PortHandle port) { return buffers_[static_cast<std::size_t>(port)]; }
    void cycle(AudioClient& client) { client.process(*this, frames_); }

    std::vector<MidiMessage> midi;

private:
    std::uint32_t frames_;
    std::vector<std::string> names_;
    std::vector<std::vector<float>> buffers_;
};

MidiMessage message(std::uint8_t status, std::uint8_t first, std::uint8_t second, std::uint32_t frame = 0) {
    return {frame, 3, {status, first, second}};
}

// The plug-in wired as kelvora-live wires it, processing at 48 kHz in blocks of 256, with a
// mono vocal of 220 Hz on the stand-in server.
struct LiveRig {
    explicit LiveRig(std::uint32_t serverFrames = kFrames) : server(serverFrames) {
        plugin = host::Plugin::load(host::defaultBundlePath());
        tools::negotiateBuses(*plugin, 2);
        plugin->activateBus(kAudio, kInput, 1, true);
        const int32 eventBus = tools::activateEventBus(*plugin);
        const PortHandle vocal = server.registerPort("vocal", PortKind::audioInput);
        ports.vocal = {vocal, vocal};
        ports.beat = {server.registerPort("beat_l", PortKind::audioInput), server.registerPort("beat_r", PortKind::audioInput)};
        ports.melody = server.registerPort("melody", PortKind::midiInput);
        ports.output = {server.registerPort("out_l", PortKind::audioOutput), server.registerPort("out_r", PortKind::audioOutput)};
        std::vector<float>& voice = server.buffer(vocal);
        for (std::size_t i = 0; i < voice.size(); ++i)
            voice[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / kSampleRate));
        host::ProcessConfig config;
        config.sampleRate = kSampleRate;
        config.maxBlockFrames = static_cast<int32>(kFrames);
        plugin->start(config);
        processor = std::make_unique<LiveProcessor>(*plugin, ports, eventBus);
    }

    bool outputSilent() {
        return std::all_of(ports.output.begin(), ports.output.end(), [&](PortHandle port) {
            const std::vector<float>& samples = server.buffer(port);
            return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
        });
    }
    void fillOutputs(float value) {
        for (const PortHandle port : ports.output) std::fill(server.buffer(port).begin(), server.buffer(port).end(), value);
    }

    FakeServer server;
    LivePorts ports;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<LiveProcessor> processor;
};

struct NoteCase {
    const char* name;
    MidiMessage message;
    std::optional<NoteMessage> expected;
};

TEST(LiveNotes, NoteOnsAndNoteOffsOfAnyChannelAreTakenAndEveryOtherMessageIsNot) {
    const std::vector<NoteCase> cases{
        {"note-on", message(0x90, 60, 127), NoteMessage{true, 60, 1.0f, 0}},
        {"note-on, channel 16", message(0x9F, 71, 127), NoteMessage{true, 71, 1.0f, 15}},
        {"note-on of velocity 0", message(0x93, 64, 0), NoteMessage{false, 64, 0.0f, 3}},
        {"note-off with a release velocity", message(0x80, 64, 127), NoteMessage{false, 64, 1.0f, 0}},
        {"control change", message(0xB0, 7, 100), std::nullopt},
        {"pitch bend", message(0xE0, 0, 64), std::nullopt},
        {"a data byte with its top bit set", message(0x90, 0x80, 100), std::nullopt},
        {"program change (two bytes)", MidiMessage{0, 2, {0xC0, 5, 0}}, std::nullopt},
        {"clock (one byte)", MidiMessage{0, 1, {0xF8, 0, 0}}, std::nullopt},
    };
    for (const NoteCase& c : cases) {
        const std::optional<NoteMessage> note = noteOf(c.message);
        ASSERT_EQ(note.has_value(), c.expected.has_value()) << c.name;
        if (!note) continue;
        EXPECT_EQ(note->on, c.expected->on) << c.name;
        EXPECT_EQ(note->pitch, c.expected->pitch) << c.name;
        EXPECT_FLOAT_EQ(note->velocity, c.expected->velocity) << c.name;
        EXPECT_EQ(note->channel, c.expected->channel) << c.name;
    }
}

TEST(LiveProcessor, CyclesWithEditsAndNotesAllocateNothing) {
    LiveRig rig;
    rig.processor->release();
    for (int i = 0; i < 20; ++i) rig.server.cycle(*rig.processor);
    // The stand-in's own storage, so that what is counted is the callback's.
    rig.server.midi.reserve(2);

    const std::uint64_t before = test::allocationCount();
    for (int i = 0; i < 200; ++i) {
        rig.processor->pushEdit(kRetune, (i % 10) / 10.0);
        rig.processor->pushEdit(kKey, (i % 12) / 11.0);
        rig.server.midi = {message(i % 2 == 0 ? 0x90 : 0x80, 60, 100, 17), message(0x90, 64, 90, 200)};
        rig.server.cycle(*rig.processor);
    }
    EXPECT_EQ(test::allocationCount() - before, 0u);
    EXPECT_FALSE(rig.outputSilent());
    EXPECT_EQ(rig.processor->processFailure(), kResultOk);
}

// An edit queued while the main thread sets the plug-in up again waits; it reaches the processor
// with the first cycle after, which shows it as the parameter's value (the plug-in keeps what
// its processor applies).
TEST(LiveProcessor, WhileHeldCyclesAreSilentAndEditsWaitForTheRelease) {
    LiveRig rig;
    const ParamValue before = rig.plugin->normalizedValue(kRetune);
    rig.processor->hold();
    rig.processor->pushEdit(kRetune, 0.25);
    rig.fillOutputs(1.0f);
    rig.server.cycle(*rig.processor);
    EXPECT_TRUE(rig.outputSilent());
    EXPECT_EQ(rig.plugin->normalizedValue(kRetune), before);

    rig.processor->release();
    rig.server.cycle(*rig.processor);
    EXPECT_EQ(rig.plugin->normalizedValue(kRetune), 0.25);
    // The voice comes out once the plug-in's latency has passed.
    for (std::uint32_t frames = kFrames; frames <= rig.plugin->latencySamples(); frames += kFrames) rig.server.cycle(*rig.processor);
    EXPECT_FALSE(rig.outputSilent());
}

// The server may grow its buffer before the main thread has set the plug-in up for it.
TEST(LiveProcessor, ABlockLargerThanThePluginWasSetUpForIsSilent) {
    LiveRig rig(2 * kFrames);
    rig.processor->release();
    rig.fillOutputs(1.0f);
    rig.server.cycle(*rig.processor);
    EXPECT_TRUE(rig.outputSilent());
    EXPECT_EQ(rig.processor->processFailure(), kResultOk);
}

// The main thread sets the plug-in up again (as for a new buffer size), saves its state and
// sends edits while another thread runs the callback without pause, as the server's does. Run
// under ThreadSanitizer, a hand-over that let both threads at the plug-in would be reported.
TEST(LiveProcessor, SetUpAgainWhileTheCallbackRunsItNeverProcessesAHeldPlugin) {
    LiveRig rig;
    rig.processor->release();
    std::atomic<bool> running{true};
    std::thread audio([&] {
        while (running.load()) rig.server.cycle(*rig.processor);
    });
    host::ProcessConfig config = rig.plugin->config();
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i) rig.processor->pushEdit(kRetune, (round % 5) / 5.0);
        rig.processor->hold();
        config.maxBlockFrames = round % 2 == 0 ? static_cast<int32>(kFrames) / 2 : static_cast<int32>(kFrames);
        rig.plugin->start(config);
        rig.processor->release();
        EXPECT_TRUE(rig.plugin->saveState().has_value());
    }
    running.store(false);
    audio.join();
    EXPECT_EQ(rig.processor->processFailure(), kResultOk);
    EXPECT_EQ(rig.processor->latencyFrames(), rig.plugin->latencySamples());
}

} // namespace
} // namespace kv::live
