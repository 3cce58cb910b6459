/*
 * Runs a tool as a child process and gathers its standard output without blocking the caller.
 * start() makes a pipe, lets SpawnSetup describe the child's descriptors and signals, and spawns
 * the tool. The caller then drains the pipe with readAvailableOutput() whenever it is readable and
 * asks tryReap() for the exit. The process ID and the read end are owned by the object; -1 marks
 * either as given up, and the clean-up functions rely on that mark.
 */
#include "platform/dialogs/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

extern char** environ;

namespace kv::platform {

namespace {

// Hosts commonly ignore these, and an ignored signal stays ignored across exec: a tool that
// ignored SIGPIPE or SIGCHLD would misbehave.
constexpr std::array kSignalsToDefault{SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP};

class SpawnSetup {
public:
    SpawnSetup() {
        ready_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (!ready_) return;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
        // Ready only when both objects were initialised; attributesReady_ is kept apart so that
        // the destructor knows whether there are attributes to destroy.
        ready_ = attributesReady_;
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        if (attributesReady_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child carries out the file actions in the order they are added. The pipe must be copied
    // to standard output before everything from 3 up is closed: with a write end of 8, 8 is first
    // copied onto 1 and then closed. The flags at the end matter too, since without them the mask
    // and the default set are ignored.
    bool prepare(int outputWriteFd) {
        if (!ready_) return false;
        // An empty mask, because the child would otherwise inherit the signals blocked in the
        // calling thread.
        sigset_t unblocked;
        sigemptyset(&unblocked);
        sigset_t defaulted;
        sigemptyset(&defaulted);
        for (const int signal : kSignalsToDefault) sigaddset(&defaulted, signal);
        // The host's other descriptors (audio devices, its X connection, sockets) are not the
        // tool's business; closefrom also drops descriptors opened without close-on-exec.
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions_, outputWriteFd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
               posix_spawnattr_setsigmask(&attributes_, &unblocked) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaulted) == 0 &&
               posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
    bool attributesReady_ = false;
};

// waitpid without WUNTRACED reports only children that have ended.
ChildExit exitOf(int status) {
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    return ChildExit{WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt};
}

} // namespace

std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    std::array<int, 2> pipeFds{-1, -1};
    // Close-on-exec is set as the pipe is made, so a program started by another host thread at the
    // same moment cannot inherit either end.
    if (pipe2(pipeFds.data(), O_CLOEXEC) != 0) return std::nullopt;
    const int readFd = pipeFds[0];
    const int writeFd = pipeFds[1];

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // posix_spawn takes non-const pointers but does not write to the strings; they belong to
    // `arguments`, which outlives the call.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    SpawnSetup setup;
    const bool spawned = setup.prepare(writeFd) &&
                         posix_spawn(&pid, executable.c_str(), setup.actions(), setup.attributes(), argv.data(), environ) == 0;
    // Our copy of the write end has to go, or reading would never see the end of the output after
    // the tool exits.
    close(writeFd);
    if (!spawned) {
        close(readFd);
        return std::nullopt;
    }
    // From here the object owns both process and descriptor, so an early return cleans up. Only
    // the read end becomes non-blocking; the tool's writes still block normally.
    ChildProcess child(pid, readFd);
    if (fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK) != 0) return std::nullopt;   // child's destructor kills it
    return child;
}

// The source is left with -1 in both fields, so its destructor neither kills the child nor closes
// the pipe.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), outputFd_(std::exchange(other.outputFd_, -1)),
      output_(std::move(other.output_)), outputOverflowed_(other.outputOverflowed_) {}

ChildProcess::~ChildProcess() {
    kill();
    closeOutput();
}

bool ChildProcess::readAvailableOutput() {
    if (outputFd_ < 0) return true;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t count = read(outputFd_, buffer.data(), buffer.size());
        if (count > 0) {
            // output_ never exceeds the limit, so this cannot wrap. With 65000 bytes held and 4096
            // read, room is 536: that many are appended and the overflow is flagged. Reading goes
            // on regardless, so the tool does not stall on a full pipe.
            const std::size_t room = kOutputLimit - output_.size();
            const auto bytes = static_cast<std::size_t>(count);
            if (bytes > room) outputOverflowed_ = true;
            output_.append(buffer.data(), bytes < room ? bytes : room);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // The pipe is empty for now but a writer still has it open.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        closeOutput();   // end of output, or an error that ends it all the same
        return true;
    }
}

// Also answers nothing once the child has been reaped, so an empty answer alone does not mean that
// it is still running.
std::optional<ChildExit> ChildProcess::tryReap() {
    if (pid_ < 0) return std::nullopt;
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return std::nullopt;
    pid_ = -1;
    if (result < 0) return ChildExit{std::nullopt};   // ECHILD: someone else reaped it
    return exitOf(status);
}

void ChildProcess::kill() {
    if (pid_ < 0) return;
    // A child that has exited is reaped here rather than signalled: once reaped, its pid could
    // belong to another process.
    if (tryReap()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Repeats only when a signal interrupts the wait; any other error ends the loop.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void ChildProcess::closeOutput() {
    if (outputFd_ < 0) return;
    close(outputFd_);
    // A second close could hit an unrelated descriptor that has since been given the same number.
    outputFd_ = -1;
}

} // namespace kv::platform
