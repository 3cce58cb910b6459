/*
 * Runs a private jackd as a child process and exchanges audio with it through clients of the test.
 * The server's constructor returns once a probe client could connect, so a TestClient can then be
 * opened on its name. A run begins with start(), which prepares the buffers and sets armed_;
 * JACK's process callback then plays and records cycle by cycle and clears armed_ at the signal's
 * end. That flag hands the buffers between the two threads: they belong to the callback while it
 * is set and to the test while it is clear.
 */
#include "jack_fixture.h"

#include <fcntl.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kv::tools::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Replaces the JACK library's printing, since failed connection attempts are normal while a server
// is coming up.
void silent(const char*) {}

// The process id keeps test processes apart and the counter keeps servers within one process
// apart: process 4242 gets kv-test-4242-1, then kv-test-4242-2.
std::string uniqueServerName() {
    static int count = 0;
    return "kv-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// Returns null on failure. JackNoStartServer stops the library from launching a server itself,
// JackUseExactName makes a taken name fail instead of being altered, and JackServerName is what
// makes JACK read the last argument.
jack_client_t* openClient(const std::string& serverName, const std::string& clientName) {
    jack_set_error_function(silent);
    jack_set_info_function(silent);
    jack_status_t status{};
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName);
    return jack_client_open(uniqueClientName(clientName).c_str(), options, &status, serverName.c_str());
}

} // namespace

// The JACK library names a client's notification socket after the client alone, whatever its
// server, so clients of one name on two servers at once break each other.
std::string uniqueClientName(const std::string& name) { return name + "-" + std::to_string(getpid()); }

TestJackServer::TestJackServer(int sampleRate, int periodFrames) : name_(uniqueServerName()) {
    std::vector<std::string> argv{"/usr/bin/jackd", "--no-realtime", "--sync", "--name", name_,
                                  "-d", "dummy", "--rate", std::to_string(sampleRate), "--period", std::to_string(periodFrames)};
    // These point into the strings of argv, which must not change before execv. Building them
    // ahead of the fork spares the child any allocation, which could deadlock if another thread
    // held the allocator's lock at the fork.
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The JACK library keeps at most eight servers of one user at a time and a ninth ends at
    // once, so with more tests than that running beside each other a server waits for a place.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Its banner and notices would fill the test's log.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execv(argv[0].c_str(), pointers.data());
            // _exit skips the exit handlers and buffered output the child inherited from the test.
            // 127 is the code looked for below to tell a jackd that cannot be run from one that
            // ended by itself.
            _exit(127);
        }
        for (;;) {
            // A running process does not yet mean a server that takes clients, so a successful
            // connection is the sign of readiness.
            if (jack_client_t* probe = openClient(name_, "kv-probe")) {
                jack_client_close(probe);
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been reaped, so its id may be reused; forgetting it keeps stop()
                // from signalling a stranger.
                pid_ = -1;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw std::runtime_error("cannot run /usr/bin/jackd (is jackd2 installed?)");
                // Any other ending leads to a new launch after a short pause, until the deadline.
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The last child may still be running, and the destructor does not run for an object whose
    // constructor throws.
    stop();
    throw std::runtime_error("jackd did not start within a minute");
}

TestJackServer::~TestJackServer() { stop(); }

void TestJackServer::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

TestClient::TestClient(const std::string& serverName, const std::string& clientName) {
    client_ = openClient(serverName, clientName);
    if (client_ == nullptr) throw std::runtime_error("cannot open the JACK client " + clientName);
    voice_ = jack_port_register(client_, "voice", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    keys_ = jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (const char* name : {"left", "right"})
        inputs_.push_back(jack_port_register(client_, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    // Set before activation, because the callback can run as soon as the client is active. Until
    // start() arms it, it plays silence.
    jack_set_process_callback(client_, &TestClient::onProcess, this);
    if (voice_ == nullptr || keys_ == nullptr || std::count(inputs_.begin(), inputs_.end(), nullptr) > 0 || jack_activate(client_) != 0)
        throw std::runtime_error("cannot set up the JACK client " + clientName);
}

TestClient::~TestClient() { jack_client_close(client_); }

// Asks JACK for the client's name because the process id was added to it: "rec" in process 4242
// gives "rec-4242:left".
std::string TestClient::port(const std::string& shortName) const { return std::string(jack_get_client_name(client_)) + ":" + shortName; }

// A port the server does not know counts as unconnected, not as an error.
bool TestClient::connected(const std::string& shortName) const {
    jack_port_t* port = jack_port_by_name(client_, this->port(shortName).c_str());
    return port != nullptr && jack_port_connected(port) > 0;
}

// The release store of armed_ must come last: it publishes the fields written before it to the
// callback. The recording is sized here so that the audio thread need not allocate. Wait for a run
// to finish before starting another, as the callback uses these buffers meanwhile.
void TestClient::start(const std::vector<float>& signal, std::optional<int> noteOn) {
    signal_ = &signal;
    recorded_.assign(inputs_.size(), std::vector<float>(signal.size()));
    noteOn_ = noteOn.value_or(-1);
    position_.store(0);
    armed_.store(true, std::memory_order_release);
}

bool TestClient::waitUntilDone(int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        // armed_ is also false before the first start(); signal_ tells that state from a finished
        // run.
        if (!armed_.load(std::memory_order_acquire) && signal_ != nullptr) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Channel 0 is "left" and 1 is "right". Read it after waitUntilDone() has returned true, since the
// callback writes these samples until then.
std::vector<double> TestClient::recording(int channel) const {
    const std::vector<float>& samples = recorded_[static_cast<std::size_t>(channel)];
    return {samples.begin(), samples.end()};
}

int TestClient::onProcess(jack_nframes_t frames, void* self) {
    auto* client = static_cast<TestClient*>(self);
    auto* voice = static_cast<float*>(jack_port_get_buffer(client->voice_, frames));
    void* keys = jack_port_get_buffer(client->keys_, frames);
    jack_midi_clear_buffer(keys);
    // Output buffers are not cleared by JACK, so silence is written first; it covers idle cycles
    // and the frames after the signal's end.
    std::fill_n(voice, frames, 0.0f);
    if (!client->armed_.load(std::memory_order_acquire)) return 0;
    const std::size_t from = client->position_.load();
    if (from == 0 && client->noteOn_ >= 0) {
        const jack_midi_data_t note[3] = {0x90, static_cast<jack_midi_data_t>(client->noteOn_), 100};
        jack_midi_event_write(keys, 0, note, 3);
    }
    // A signal of 1000 samples in cycles of 256 takes three full cycles and then 232 samples; the
    // last 24 frames stay silent.
    const std::size_t count = std::min<std::size_t>(frames, client->signal_->size() - from);
    std::copy_n(client->signal_->data() + from, count, voice);
    for (std::size_t c = 0; c < client->inputs_.size(); ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(client->inputs_[c], frames));
        std::copy_n(in, count, client->recorded_[c].data() + from);
    }
    client->position_.store(from + count);
    // Cleared after the last copy, with release order, so a test that sees false also sees the
    // complete recording.
    if (from + count == client->signal_->size()) client->armed_.store(false, std::memory_order_release);
    return 0;
}

// An unknown port gives 0 to 0, the same as a port without latency, so check the name when a zero
// matters.
jack_latency_range_t portLatency(jack_client_t* client, const std::string& portName, jack_latency_callback_mode_t mode) {
    jack_latency_range_t range{0, 0};
    if (jack_port_t* port = jack_port_by_name(client, portName.c_str())) jack_port_get_latency_range(port, mode, &range);
    return range;
}

} // namespace kv::tools::testing
