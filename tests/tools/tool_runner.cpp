/*
 * Starts a built tool as a child process, records what it prints in files, and gives tests the
 * means to judge the result. The constructor forks and redirects the child's output into a private
 * scratch folder; finish() polls exited() until the child is reaped, then reads those files back.
 * The wait status is stored once and shared by the other methods, so a process id that has been
 * given back to the system is not signalled or waited for again. The file also measures the pitch
 * of recorded samples by scanning a narrow band of frequencies.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace kv::tools::testing {

namespace fs = std::filesystem;

// Resolves the running test's own executable, so the result does not depend on the working
// directory. A test at /b/tests/t asking for make-demo gets /b/tools/make-demo.
std::string toolPath(const std::string& name) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "tools" / name).string();
}

// The temporary lives until finish() has returned its copy of the output, then takes its capture
// folder with it. No timeout is passed, so a program that hangs also hangs the test.
RunResult run(const std::string& program, const std::vector<std::string>& arguments) {
    return RunningProgram(program, arguments).finish();
}

namespace {

// A file that cannot be opened gives an empty string, which is what outputSoFar() returns if the
// child has not created its file yet.
std::string slurp(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
    const std::string outPath = capture_.file("stdout");
    const std::string errPath = capture_.file("stderr");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // Pointers are taken only once the vector is complete, because growing it could move the
    // strings and leave them dangling. execve needs the null entry at the end.
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // All strings and arrays are built before the fork, leaving the child only plain system calls
    // to make before execve.
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The first of duplicate names wins, so the added entries come first.
        execve(program.c_str(), pointers.data(), envp.data());
        // Reached only when execve fails. _exit skips destructors, so the child does not delete
        // the capture folder the parent still uses; the parent sees exit code 127.
        _exit(127);
    }
}

// A stored status means the child is already reaped and its id may belong to another process.
// Otherwise it is killed and waited for here, before capture_ is destroyed and its folder removed.
RunningProgram::~RunningProgram() {
    if (status_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string RunningProgram::outputSoFar() const { return slurp(capture_.file("stdout")); }

bool RunningProgram::exited() {
    if (status_) return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs. A child can be reaped only once, so its
    // status is kept for later calls.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    return true;
}

void RunningProgram::sendSignal(int signal) {
    if (!status_) kill(pid_, signal);
}

RunResult RunningProgram::finish(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited()) {
        // The exit check comes first, so a timeout of 0 still accepts a program that has already
        // ended. If it ends just before the kill, waitpid reports its own status.
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            status_ = status;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RunResult result;
    // A child ended by a signal gets 128 plus the signal number, as in a shell: SIGKILL (9) gives
    // 137.
    result.exitCode = WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    result.out = slurp(capture_.file("stdout"));
    result.err = slurp(capture_.file("stderr"));
    return result;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-tools-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and path_ is set
    // only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

double peakFrequency(const std::vector<double>& samples, std::size_t from, std::size_t count, double sampleRate,
                     double lowHz, double highHz) {
    std::vector<double> windowed(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The Hann window falls to zero at both ends, which keeps strong tones from leaking far
        // across the spectrum. count must be at least 2, and from + count must stay within
        // samples.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
        windowed[i] = samples[from + i] * w;
    }
    // Squared magnitude of the Fourier sum at one frequency, which need not fall on an FFT bin.
    auto power = [&](double hz) {
        const double step = 2.0 * std::numbers::pi * hz / sampleRate;
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            re += windowed[i] * std::cos(step * static_cast<double>(i));
            im -= windowed[i] * std::sin(step * static_cast<double>(i));
        }
        return re * re + im * im;
    };
    auto scan = [&](double low, double high, double step) {
        // Any real power beats -1, so the first frequency is accepted; on a tie the lower one
        // stays.
        double best = low, bestPower = -1.0;
        for (double hz = low; hz <= high; hz += step) {
            const double p = power(hz);
            if (p > bestPower) {
                bestPower = p;
                best = hz;
            }
        }
        return best;
    };
    // Each pass searches one step of the previous pass to either side. A clean tone at 334.42 Hz
    // gives about 334.5, then 334.4, then 334.42.
    const double coarse = scan(lowHz, highHz, 0.5);
    const double middle = scan(coarse - 0.5, coarse + 0.5, 0.05);
    return scan(middle - 0.05, middle + 0.05, 0.005);
}

// Positive when hz is sharp of the reference; an octave is 1200 cents and a semitone 100.
double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

} // namespace kv::tools::testing
