/*
 * Runs the plug-in inside the audio server's process callback and passes it between that callback
 * and the main thread through one atomic, owner_. A cycle claims the plug-in, collects the port
 * buffers, queued edits and MIDI notes, processes the block and gives the plug-in back; a cycle
 * that cannot claim it writes silence rather than wait. The main thread calls hold() before a new
 * set-up and release() after it.
 */
#include "live/live_processor.h"

#include <algorithm>
#include <thread>

namespace kv::live {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr float kMaxVelocity = 127.0f;

} // namespace

std::optional<NoteMessage> noteOf(const MidiMessage& message) noexcept {
    if (message.size != 3) return std::nullopt;
    const std::uint8_t status = message.bytes[0];
    const std::uint8_t pitch = message.bytes[1];
    const std::uint8_t velocity = message.bytes[2];
    if (pitch > 127 || velocity > 127) return std::nullopt;
    // The high half of the status byte is the type, the low half the channel: 0x93, 60, 127
    // becomes a note-on of pitch 60 on channel 3 at velocity 1.0.
    const std::uint8_t type = status & 0xF0;
    if (type != kNoteOn && type != kNoteOff) return std::nullopt;
    NoteMessage note;
    note.on = type == kNoteOn && velocity > 0;
    note.pitch = static_cast<int16>(pitch);
    note.velocity = static_cast<float>(velocity) / kMaxVelocity;
    note.channel = static_cast<int16>(status & 0x0F);
    return note;
}

LiveProcessor::LiveProcessor(host::Plugin& plugin, const LivePorts& ports, int32 eventBus)
    : plugin_(plugin), ports_(ports), eventBus_(eventBus) {
    // process() refreshes the entries of this array each cycle without calling setSideChain()
    // again.
    plugin_.setSideChain(beatChannels_.data());
}

LiveProcessor::~LiveProcessor() { plugin_.setSideChain(static_cast<const float* const*>(nullptr)); }

void LiveProcessor::hold() noexcept {
    int expected = kCallback;
    // A failed exchange puts the owner it found into expected. kMain means the plug-in is already
    // held; otherwise expected is reset, so that the next try cannot take the plug-in out of
    // kCallbackProcessing.
    while (!owner_.compare_exchange_weak(expected, kMain, std::memory_order_acquire)) {
        if (expected == kMain) return;
        expected = kCallback;
        // A cycle in progress ends within one buffer's time.
        std::this_thread::yield();
    }
}

void LiveProcessor::release() noexcept {
    // Read while the main thread still owns the plug-in; after the store below a cycle may already
    // be running.
    latencyFrames_.store(plugin_.latencySamples());
    owner_.store(kCallback, std::memory_order_release);
}

void LiveProcessor::writeSilence(AudioServer& server, std::uint32_t frames) noexcept {
    for (const PortHandle port : ports_.output) std::fill_n(server.audioOutput(port, frames), frames, 0.0f);
}

void LiveProcessor::takeEdits() noexcept {
    changes_.clear();
    ParameterEdit edit;
    while (edits_.pop(edit)) changes_.add(edit.id, 0, edit.normalized);
}

void LiveProcessor::takeNotes(AudioServer& server, std::uint32_t frames) noexcept {
    events_.clear();
    const std::uint32_t count = server.midiCount(ports_.melody, frames);
    for (std::uint32_t i = 0; i < count; ++i) {
        MidiMessage message;
        if (!server.midiMessage(ports_.melody, frames, i, message)) continue;
        const std::optional<NoteMessage> note = noteOf(message);
        if (!note) continue;
        // process() turns away empty cycles, so frames - 1 cannot wrap. In a cycle of 256 frames,
        // a message stamped 300 lands on 255.
        const auto offset = static_cast<int32>(std::min(message.frame, frames - 1));
        if (note->on) events_.addNoteOn(offset, note->pitch, note->velocity, note->channel, eventBus_);
        else events_.addNoteOff(offset, note->pitch, note->velocity, note->channel, eventBus_);
    }
}

void LiveProcessor::process(AudioServer& server, std::uint32_t frames) noexcept {
    int expected = kCallback;
    if (frames == 0 || !owner_.compare_exchange_strong(expected, kCallbackProcessing, std::memory_order_acquire)) {
        writeSilence(server, frames);
        return;
    }
    if (!plugin_.processing() || frames > static_cast<std::uint32_t>(plugin_.config().maxBlockFrames)) {
        // Every way out after the claim gives the plug-in back, or hold() would wait forever.
        owner_.store(kCallback, std::memory_order_release);
        writeSilence(server, frames);
        return;
    }
    const std::array<const float*, 2> vocal{server.audioInput(ports_.vocal[0], frames), server.audioInput(ports_.vocal[1], frames)};
    const std::array<float*, 2> output{server.audioOutput(ports_.output[0], frames), server.audioOutput(ports_.output[1], frames)};
    beatChannels_ = {server.audioInput(ports_.beat[0], frames), server.audioInput(ports_.beat[1], frames)};
    takeEdits();
    takeNotes(server, frames);
    const tresult result = plugin_.processBlock(vocal.data(), output.data(), static_cast<int32>(frames), &changes_, &events_);
    owner_.store(kCallback, std::memory_order_release);
    if (result != kResultOk) {
        tresult none = kResultOk;
        // The exchange succeeds only while no failure is stored, so later ones do not replace the
        // first.
        processFailure_.compare_exchange_strong(none, result);
        writeSilence(server, frames);
    }
}

} // namespace kv::live
