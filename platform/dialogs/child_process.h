// A dialog tool running as our child: started with posix_spawn and an argument vector (no
// shell), standard input and error on /dev/null, standard output into a non-blocking pipe that
// the caller watches. Nothing else of the host's descriptors, and none of its ignored signals
// that matter to a child, reach the tool. Editor thread only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

struct ChildExit {
    // Nothing when the child died of a signal, or a host that reaps every child (or ignores
    // SIGCHLD) took its status before we could.
    std::optional<int> exitCode;
};

class ChildProcess {
public:
    // `arguments` begins with the program's name (argv[0]). Nothing when the pipe or the
    // process cannot be made.
    static std::optional<ChildProcess> start(const std::filesystem::path& executable,
                                             const std::vector<std::string>& arguments);
    // Kills and reaps a child that is still running.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The read end of the output pipe; -1 once the output has ended.
    int outputDescriptor() const { return outputFd_; }

    // Reads all that the pipe holds now. True once the output has ended (the pipe is then
    // closed). Output beyond kOutputLimit bytes is read and thrown away.
    bool readAvailableOutput();
    const std::string& output() const { return output_; }
    bool outputOverflowed() const { return outputOverflowed_; }

    // Without waiting: the exit once the child has exited (it is then reaped), else nothing.
    std::optional<ChildExit> tryReap();
    // SIGKILL to the child's own pid unless it has already gone, then reaps it. The wait is
    // only for the kernel to end a killed process.
    void kill();

    // A path is at most PATH_MAX; a chooser prints one, so anything much longer is not an answer.
    static constexpr std::size_t kOutputLimit = 64 * 1024;

private:
    ChildProcess(pid_t pid, int outputFd) : pid_(pid), outputFd_(outputFd) {}
    void closeOutput();

    pid_t pid_ = -1;   // -1 once reaped
    int outputFd_ = -1;
    std::string output_;
    bool outputOverflowed_ = false;
};

} // namespace kv::platform
