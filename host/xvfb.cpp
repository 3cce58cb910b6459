/*
 * Runs a private Xvfb server for as long as the object lives. The constructor spawns it with the
 * write end of a pipe as descriptor 3, and the server chooses a display number and writes it
 * there. Reading that line doubles as the wait for the server to be ready, after which
 * displayName_ is set. stop() ends and reaps the process, both from the destructor and when
 * startup fails.
 */
#include "host/xvfb.h"

#include "host/module.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::host {

namespace {

constexpr const char* kXvfbPath = "/usr/bin/Xvfb";
// The descriptor number the server writes its display number to.
constexpr int kDisplayFdInChild = 3;
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(3);

class Pipe {
public:
    Pipe() {
        if (pipe2(ends_, O_CLOEXEC) != 0) throw HostError("cannot create a pipe for Xvfb");
        // dup2 onto the same number would keep close-on-exec set.
        if (ends_[1] == kDisplayFdInChild) {
            // Asks for the lowest free number from 4 up, which leaves 3 to the dup2 in the child.
            const int moved = fcntl(ends_[1], F_DUPFD_CLOEXEC, kDisplayFdInChild + 1);
            close(ends_[1]);
            ends_[1] = moved;
        }
    }
    ~Pipe() {
        closeWriteEnd();
        if (ends_[0] >= 0) close(ends_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeWriteEnd() {
        if (ends_[1] >= 0) close(ends_[1]);
        // Marks the end as closed, so the destructor does not close a number that may have been
        // reused by then.
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The line the server writes once it listens, or empty when it ends or the time runs out.
std::string readDisplayNumber(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        // Recomputed on each pass, so partial reads and interrupted polls share one 15 second
        // limit instead of restarting it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero means end of file: no process holds the write end any more, so the server ended
        // before it finished the line.
        if (got <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(got));
    }
    text.resize(text.find('\n'));
    return text;
}

} // namespace

Xvfb::Xvfb(int screenWidth, int screenHeight) {
    Pipe pipe;
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    // The pipe itself is close-on-exec; the copy made by dup2 is not, so only descriptor 3
    // survives into the server.
    posix_spawn_file_actions_adddup2(actions.get(), pipe.writeEnd(), kDisplayFdInChild);

    const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    // With -noreset the server keeps its state when the last client disconnects, so clients can
    // come and go.
    std::vector<std::string> arguments{kXvfbPath,  "-displayfd", std::to_string(kDisplayFdInChild),
                                       "-screen",  "0",          screen,
                                       "-nolisten", "tcp",       "-noreset"};
    std::vector<char*> argv;
    // argv points into these strings, so arguments must stay unchanged until posix_spawn returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kXvfbPath, actions.get(), nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        throw HostError(std::string("cannot start ") + kXvfbPath + " (is the xvfb package installed?)");
    }
    // While the parent holds a write end, a server that dies gives no end of file and the read
    // would wait for the full timeout.
    pipe.closeWriteEnd();
    const std::string number = readDisplayNumber(pipe.readEnd());
    if (number.empty()) {
        // The destructor does not run after a throw from here, so the child must be stopped
        // explicitly.
        stop();
        throw HostError("Xvfb did not report a display");
    }
    displayName_ = ":" + number;
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() noexcept {
    // Also guards kill(), which takes 0 as the caller's process group and -1 as every process it
    // may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    // Zero means still running. Any other result, the reaped child or an error, ends the wait.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is for the kernel to end the
            // process, and it reaps the child.
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

} // namespace kv::host
