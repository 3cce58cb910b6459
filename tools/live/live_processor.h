// The audio side of kelvora-live: the server's process callback, which runs the plug-in on the
// server's buffers as a DAW's audio thread does, with the editor's edits and the MIDI notes of
// the cycle; and the hand-over of the plug-in between that callback and the main thread, which
// sets it up again when the server's format or the plug-in's latency changes.
#pragma once

#include "live/audio_server.h"
#include "live/edit_queue.h"

#include "host/plugin.h"
#include "host/process_lists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace kv::live {

// The app's ports. A mono vocal input has both entries the same.
struct LivePorts {
    std::array<PortHandle, 2> vocal{};
    std::array<PortHandle, 2> beat{};
    PortHandle melody = 0;
    std::array<PortHandle, 2> output{};
};

// A note message of the "Melody" input, as the plug-in's event list takes it.
struct NoteMessage {
    bool on = false;
    Steinberg::int16 pitch = 0;
    float velocity = 0.0f;  // 0..1; a release velocity for note-offs
    Steinberg::int16 channel = 0;
};

// Note-on and note-off (a note-on of velocity 0 is a note-off); nothing for any other message.
std::optional<NoteMessage> noteOf(const MidiMessage& message) noexcept;

class LiveProcessor final : public AudioClient {
public:
    // The plug-in must have its stereo main buses, its side-chain and its event bus `eventBus`
    // active. It starts out held by the main thread: process() writes silence until release().
    LiveProcessor(host::Plugin& plugin, const LivePorts& ports, Steinberg::int32 eventBus);
    ~LiveProcessor() override;
    LiveProcessor(const LiveProcessor&) = delete;
    LiveProcessor& operator=(const LiveProcessor&) = delete;

    // Main thread. Queues an edit for the next cycle; false when the queue is full.
    bool pushEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized) noexcept { return edits_.push({id, normalized}); }
    // Main thread. Waits for the cycle in progress, if any, to finish; from then on the caller
    // may set the plug-in up again, and process() writes silence.
    void hold() noexcept;
    // Main thread. Hands the plug-in back to the callback, which processes from the next cycle
    // on if the plug-in is processing; the plug-in's latency is read now.
    void release() noexcept;

    // What the callbacks have seen, for the main thread to report.
    std::uint64_t xruns() const noexcept { return xruns_.load(); }
    bool serverGone() const noexcept { return serverGone_.load(); }
    // Set by formatChanged(); cleared by the main thread when it reads it.
    bool takeFormatChange() noexcept { return formatChanged_.exchange(false); }
    // The first result other than ok from the plug-in's process call, or ok.
    Steinberg::tresult processFailure() const noexcept { return processFailure_.load(); }

    void process(AudioServer& server, std::uint32_t frames) noexcept override;
    std::uint32_t latencyFrames() const noexcept override { return latencyFrames_.load(); }
    void formatChanged() noexcept override { formatChanged_.store(true); }
    void xrun() noexcept override { xruns_.fetch_add(1); }
    void serverShutDown() noexcept override { serverGone_.store(true); }

private:
    enum Owner : int { kCallback, kCallbackProcessing, kMain };

    void writeSilence(AudioServer& server, std::uint32_t frames) noexcept;
    void takeEdits() noexcept;
    void takeNotes(AudioServer& server, std::uint32_t frames) noexcept;

    host::Plugin& plugin_;
    const LivePorts ports_;
    const Steinberg::int32 eventBus_;
    EditQueue edits_;
    // Filled and emptied by the callback only; storage reserved at construction.
    host::ParameterChanges changes_;
    host::EventList events_;
    std::array<const float*, 2> beatChannels_{};
    std::atomic<int> owner_{kMain};
    std::atomic<std::uint32_t> latencyFrames_{0};
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<bool> serverGone_{false};
    std::atomic<bool> formatChanged_{false};
    std::atomic<Steinberg::tresult> processFailure_{Steinberg::kResultOk};
};

} // namespace kv::live
