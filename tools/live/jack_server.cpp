/*
 * Implements the AudioServer interface on a JACK client. openJackClient connects to a running
 * server and hands the client to a JackServer, which owns it until destruction. Ports are
 * registered first, then activate installs static callbacks that receive the object as their void
 * pointer and pass each event to the AudioClient. Those callbacks run on JACK's threads while the
 * app uses the same object, so the sample rate and buffer size are atomics, and the port list has
 * no lock and must not grow once the client is active.
 */
#include "live/jack_server.h"

#include "common/tool_error.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kv::live {

using tools::ToolError;

namespace {

// The library's own messages are replaced by the app's one-line reports.
void discardMessage(const char*) {}

// Peers are compared and searched by this same type string, so a MIDI port is never matched with
// an audio port.
const char* portType(PortKind kind) { return kind == PortKind::midiInput ? JACK_DEFAULT_MIDI_TYPE : JACK_DEFAULT_AUDIO_TYPE; }

// Inputs and outputs are seen from our client; JACK's flags work the same way, so a hardware
// capture port is an output.
bool isInput(PortKind kind) { return kind != PortKind::audioOutput; }

// What a peer of ours must be: a source (an output of its client) for our inputs, a destination
// for our outputs.
std::string peerDescription(PortKind ours) {
    switch (ours) {
    case PortKind::audioInput: return "an audio output port";
    case PortKind::audioOutput: return "an audio input port";
    case PortKind::midiInput: return "a MIDI output port";
    }
    return {};
}

// Handles are indexes into ports_, and the methods do not check them, so a handle must come from
// registerPort on the same object.
class JackServer final : public AudioServer {
public:
    explicit JackServer(jack_client_t* client) : client_(client) {
        // Read once here so that both values are valid before activate; after that the callbacks
        // keep them current.
        sampleRate_ = jack_get_sample_rate(client_);
        bufferFrames_ = jack_get_buffer_size(client_);
    }

    ~JackServer() override {
        // Callbacks hold a pointer to this object, so they are stopped before the client is closed
        // and the members go away.
        deactivate();
        jack_client_close(client_);
    }

    double sampleRate() const noexcept override { return sampleRate_.load(); }
    std::uint32_t bufferFrames() const noexcept override { return bufferFrames_.load(); }

    PortHandle registerPort(const std::string& shortName, PortKind kind) override {
        const unsigned long flags = isInput(kind) ? JackPortIsInput : JackPortIsOutput;
        jack_port_t* port = jack_port_register(client_, shortName.c_str(), portType(kind), flags, 0);
        if (port == nullptr) throw ToolError("the audio server refused to register the port " + shortName);
        ports_.push_back({port, kind});
        // The handle is the port's position: the third port registered gets 2. Ports are not
        // removed from the list, so a handle stays valid for the object's life.
        return static_cast<PortHandle>(ports_.size() - 1);
    }

    // Asks JACK for the name instead of building it, because the server may have given the client
    // a different name from the one requested.
    std::string portName(PortHandle port) const override { return jack_port_name(ports_[static_cast<std::size_t>(port)].port); }

    void activate(AudioClient& client) override {
        // Set before any callback is installed, since the callbacks use this pointer without a
        // null check.
        audioClient_ = &client;
        // JACK requires callbacks to be installed before jack_activate; they cannot be added to an
        // active client.
        jack_set_process_callback(client_, &JackServer::onProcess, this);
        jack_set_buffer_size_callback(client_, &JackServer::onBufferSize, this);
        jack_set_sample_rate_callback(client_, &JackServer::onSampleRate, this);
        jack_set_xrun_callback(client_, &JackServer::onXrun, this);
        jack_set_latency_callback(client_, &JackServer::onLatency, this);
        jack_on_info_shutdown(client_, &JackServer::onShutdown, this);
        if (jack_activate(client_) != 0) throw ToolError("the audio server refused to start the client");
        // Reached only on success, so after a refused activation deactivate has nothing to undo.
        active_ = true;
    }

    void deactivate() noexcept override {
        if (!active_) return;
        active_ = false;
        // JACK also drops the client's connections here, so they have to be made again after
        // another activate.
        jack_deactivate(client_);
    }

    void checkPeer(const std::string& peer, PortKind ours) const override {
        jack_port_t* port = jack_port_by_name(client_, peer.c_str());
        if (port == nullptr) throw ToolError("no port named \"" + peer + "\" (jack_lsp lists them)");
        const bool peerIsSource = (jack_port_flags(port) & JackPortIsOutput) != 0;
        // The direction must be opposite to ours: for an input of ours, isInput is true and the
        // peer has to be a source. The type must match as well.
        if (std::strcmp(jack_port_type(port), portType(ours)) != 0 || peerIsSource != isInput(ours))
            throw ToolError("\"" + peer + "\" is not " + peerDescription(ours));
    }

    std::vector<std::string> physicalPeers(PortKind ours) const override {
        const unsigned long flags = JackPortIsPhysical | (isInput(ours) ? JackPortIsOutput : JackPortIsInput);
        std::vector<std::string> names;
        // The null pattern matches any name, leaving type and flags to select. JACK returns null,
        // not an empty list, when nothing fits.
        const char** found = jack_get_ports(client_, nullptr, portType(ours), flags);
        if (found == nullptr) return names;
        for (const char** name = found; *name != nullptr; ++name) names.emplace_back(*name);
        // The names are copied into strings above because this releases the array that JACK
        // allocated.
        jack_free(found);
        return names;
    }

    void connect(PortHandle ours, const std::string& peer) override {
        const Port& port = ports_[static_cast<std::size_t>(ours)];
        const std::string own = jack_port_name(port.port);
        // jack_connect takes the source first, so the order depends on our port's direction: the
        // peer feeds our input, and our output feeds the peer.
        const std::string& source = isInput(port.kind) ? peer : own;
        const std::string& destination = isInput(port.kind) ? own : peer;
        const int result = jack_connect(client_, source.c_str(), destination.c_str());
        // EEXIST means that the two ports are already connected, which is the result wanted.
        if (result != 0 && result != EEXIST) throw ToolError("the audio server refused to connect " + source + " to " + destination);
    }

    void latencyChanged() override { jack_recompute_total_latencies(client_); }

    const float* audioInput(PortHandle port, std::uint32_t frames) noexcept override {
        // JACK may return a different buffer in another cycle, so the pointer must not be kept
        // after process returns.
        return static_cast<const float*>(jack_port_get_buffer(ports_[static_cast<std::size_t>(port)].port, frames));
    }

    float* audioOutput(PortHandle port, std::uint32_t frames) noexcept override {
        return static_cast<float*>(jack_port_get_buffer(ports_[static_cast<std::size_t>(port)].port, frames));
    }

    std::uint32_t midiCount(PortHandle port, std::uint32_t frames) noexcept override {
        return jack_midi_get_event_count(jack_port_get_buffer(ports_[static_cast<std::size_t>(port)].port, frames));
    }

    bool midiMessage(PortHandle port, std::uint32_t frames, std::uint32_t index, MidiMessage& message) noexcept override {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, jack_port_get_buffer(ports_[static_cast<std::size_t>(port)].port, frames), index) != 0)
            return false;
        message.frame = event.time;
        // The full length is reported even when it exceeds what is kept: an 8-byte message gives
        // size 8 and its first three bytes, so a reader can tell that it was cut.
        message.size = static_cast<std::uint32_t>(event.size);
        // Cleared first so that a message of one or two bytes leaves zeros in the rest, not bytes
        // from the caller's previous message.
        message.bytes = {};
        std::copy_n(event.buffer, std::min<std::size_t>(event.size, message.bytes.size()), message.bytes.begin());
        return true;
    }

private:
    struct Port {
        jack_port_t* port;
        PortKind kind;
    };

    static int onProcess(jack_nframes_t frames, void* self) {
        auto* server = static_cast<JackServer*>(self);
        server->audioClient_->process(*server, frames);
        // JACK treats a non-zero result as a failure and takes the client out of processing.
        return 0;
    }

    static int onBufferSize(jack_nframes_t frames, void* self) {
        auto* server = static_cast<JackServer*>(self);
        // Stored before the notification, so a client that calls bufferFrames() from
        // formatChanged() gets the new size.
        server->bufferFrames_.store(frames);
        server->audioClient_->formatChanged();
        return 0;
    }

    static int onSampleRate(jack_nframes_t rate, void* self) {
        auto* server = static_cast<JackServer*>(self);
        server->sampleRate_.store(rate);
        server->audioClient_->formatChanged();
        return 0;
    }

    static int onXrun(void* self) {
        static_cast<JackServer*>(self)->audioClient_->xrun();
        return 0;
    }

    static void onShutdown(jack_status_t, const char*, void* self) { static_cast<JackServer*>(self)->audioClient_->serverShutDown(); }

    // Every input feeds every output through the plug-in, so each side's range is the widest of
    // the other side's connected ports, moved on by the plug-in's delay. A port with nothing
    // connected carries no signal, so its latency (always 0) would only widen the range.
    static void onLatency(jack_latency_callback_mode_t mode, void* self) {
        auto* server = static_cast<JackServer*>(self);
        // In capture mode latency flows from our inputs to our outputs; in playback mode it flows
        // the other way. One flag picks the side to read in the first loop and the side to write
        // in the second.
        const bool downstream = mode == JackCaptureLatency;
        std::optional<jack_latency_range_t> widest;
        for (const Port& port : server->ports_) {
            if (isInput(port.kind) != downstream || jack_port_connected(port.port) == 0) continue;
            jack_latency_range_t range;
            jack_port_get_latency_range(port.port, mode, &range);
            // The first connected port supplies the starting range. Starting from 0 would hold the
            // minimum at 0 whatever the ports report.
            if (!widest) widest = range;
            widest->min = std::min(widest->min, range.min);
            widest->max = std::max(widest->max, range.max);
        }
        // With connected ports at 128..128 and 256..300 and a plug-in delay of 64, the range
        // becomes 128..300 and then 192..364. With nothing connected it is 64..64.
        jack_latency_range_t range = widest.value_or(jack_latency_range_t{0, 0});
        const jack_nframes_t added = server->audioClient_->latencyFrames();
        range.min += added;
        range.max += added;
        for (const Port& port : server->ports_) {
            if (isInput(port.kind) == downstream) continue;
            jack_port_set_latency_range(port.port, mode, &range);
        }
    }

    jack_client_t* client_;
    AudioClient* audioClient_ = nullptr;
    std::vector<Port> ports_;
    // Written by the server's callbacks and read from other threads through the getters.
    std::atomic<std::uint32_t> sampleRate_{0};
    std::atomic<std::uint32_t> bufferFrames_{0};
    // Used by activate and deactivate alone, not by the callbacks, so it needs no atomic; those
    // two must not be called at the same time.
    bool active_ = false;
};

} // namespace

std::unique_ptr<AudioServer> openJackClient(const std::string& clientName, const std::string& serverName) {
    // These handlers apply to the whole process, not to one client, and are set before the open
    // call so that its own messages are silenced too.
    jack_set_error_function(discardMessage);
    jack_set_info_function(discardMessage);
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server runs, instead of launching one.
    // JackServerName tells JACK to read the extra name argument below; without that flag the
    // argument is ignored.
    const auto options = static_cast<jack_options_t>(JackNoStartServer | (serverName.empty() ? 0 : JackServerName));
    jack_client_t* client = jack_client_open(clientName.c_str(), options, &status, serverName.c_str());
    if (client == nullptr) {
        // The status is a set of bits, so the one for an unreachable server is tested alone; other
        // failures are reported as the raw code.
        if ((status & JackServerFailed) != 0) {
            if (!serverName.empty()) throw ToolError("no audio server named \"" + serverName + "\" is running");
            throw ToolError("no audio server is running (start JACK, or PipeWire with its JACK service)");
        }
        // "0x", at most eight digits for a 32-bit value and the terminator take 11 characters, so
        // 16 are enough.
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
        throw ToolError(std::string("the audio server refused the client (JACK status ") + code + ")");
    }
    return std::make_unique<JackServer>(client);
}

} // namespace kv::live
