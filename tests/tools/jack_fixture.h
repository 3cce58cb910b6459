// A JACK server of the test's own on the dummy backend, and JACK clients of the test that play
// into and record from the tool under test.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace kv::tools::testing {

class TestJackServer {
public:
    // jackd on the dummy backend under a name no other test uses, in synchronous mode and
    // without real-time priority: a cycle waits for every client, so a busy machine slows the
    // graph down rather than dropping audio. Waits until it takes clients; throws when that
    // has not happened within a minute.
    explicit TestJackServer(int sampleRate = 48000, int periodFrames = 256);
    // Ends the server unless stop() did.
    ~TestJackServer();
    TestJackServer(const TestJackServer&) = delete;
    TestJackServer& operator=(const TestJackServer&) = delete;

    const std::string& name() const { return name_; }
    // Shuts the server down, as a user quitting it does, and reaps it.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A client with an audio output "voice", a MIDI output "keys" and audio inputs "left" and
// "right". start() plays a signal on "voice", with a note-on on "keys" at its first frame if
// asked, and records "left" and "right" for as long.
class TestClient {
public:
    // The server knows it as clientName with the test's process id added (see port()).
    TestClient(const std::string& serverName, const std::string& clientName);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // "<client>:<shortName>" as the server knows it.
    std::string port(const std::string& shortName) const;
    bool connected(const std::string& shortName) const;
    jack_client_t* client() const { return client_; }

    // From the next cycle on; the signal must outlive the recording.
    void start(const std::vector<float>& signal, std::optional<int> noteOn = std::nullopt);
    // False when the signal has not been played through within the time.
    bool waitUntilDone(int timeoutMs) const;
    std::vector<double> recording(int channel) const;

private:
    static int onProcess(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* voice_ = nullptr;
    jack_port_t* keys_ = nullptr;
    std::vector<jack_port_t*> inputs_;
    const std::vector<float>* signal_ = nullptr;
    std::vector<std::vector<float>> recorded_;
    int noteOn_ = -1;
    std::atomic<bool> armed_{false};
    std::atomic<std::size_t> position_{0};
};

// A name for a client of the tool under test that no test running beside this one uses.
std::string uniqueClientName(const std::string& name);

// A port's latency range as the server reports it to every client.
jack_latency_range_t portLatency(jack_client_t* client, const std::string& portName, jack_latency_callback_mode_t mode);

} // namespace kv::tools::testing
