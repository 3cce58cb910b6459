// The audio server as kelvora-live sees it: a client with named ports, a process callback on the
// server's real-time thread, and the server's notifications. The JACK implementation is in
// jack_server.cpp; nothing else in the app names JACK, so the processing side can be driven by
// a stand-in server in tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::live {

enum class PortKind { audioInput, audioOutput, midiInput };

// An index into the ports in the order they were registered.
using PortHandle = int;

// One MIDI message of a cycle; `frame` counts from the start of the cycle.
struct MidiMessage {
    std::uint32_t frame = 0;
    std::uint32_t size = 0;  // bytes of the message; only the first three are kept
    std::array<std::uint8_t, 3> bytes{};
};

class AudioServer;

// What the app gives the server. Each function says on which thread it is called.
class AudioClient {
public:
    virtual ~AudioClient() = default;
    // The server's real-time thread, once per cycle: read the inputs and write every output.
    // Must not allocate, lock or make a system call.
    virtual void process(AudioServer& server, std::uint32_t frames) noexcept = 0;
    // Frames of delay from any input port to any output port; a server thread.
    virtual std::uint32_t latencyFrames() const noexcept = 0;
    // A server thread: the sample rate or the buffer size has changed (the server has the new
    // values); the server has missed a cycle.
    virtual void formatChanged() noexcept = 0;
    virtual void xrun() noexcept = 0;
    // The server has gone away. As in a signal handler: only async-signal-safe work.
    virtual void serverShutDown() noexcept = 0;
};

class AudioServer {
public:
    virtual ~AudioServer() = default;

    virtual double sampleRate() const noexcept = 0;
    virtual std::uint32_t bufferFrames() const noexcept = 0;

    // Before activate(). Throws ToolError when the server refuses.
    virtual PortHandle registerPort(const std::string& shortName, PortKind kind) = 0;
    // Full name ("client:port") of one of ours.
    virtual std::string portName(PortHandle port) const = 0;

    // Starts the callbacks; the client must outlive deactivate(). Throws ToolError.
    virtual void activate(AudioClient& client) = 0;
    // Stops them; once it returns, no callback runs. Safe to call twice.
    virtual void deactivate() noexcept = 0;

    // Throws ToolError unless `peer` names a port that one of ours of this kind can be connected
    // to: a source (another client's output) for an input, a destination for an output.
    virtual void checkPeer(const std::string& peer, PortKind ours) const = 0;
    // The hardware's ports that fit ours of this kind, in the server's order.
    virtual std::vector<std::string> physicalPeers(PortKind ours) const = 0;
    // After activate(). Throws ToolError.
    virtual void connect(PortHandle ours, const std::string& peer) = 0;
    // Asks the server to query latencyFrames() again.
    virtual void latencyChanged() = 0;

    // Inside process() only: the port's buffer for this cycle, `frames` long.
    virtual const float* audioInput(PortHandle port, std::uint32_t frames) noexcept = 0;
    virtual float* audioOutput(PortHandle port, std::uint32_t frames) noexcept = 0;
    // Inside process() only: the port's MIDI messages of this cycle in time order.
    virtual std::uint32_t midiCount(PortHandle port, std::uint32_t frames) noexcept = 0;
    virtual bool midiMessage(PortHandle port, std::uint32_t frames, std::uint32_t index, MidiMessage& message) noexcept = 0;
};

} // namespace kv::live
