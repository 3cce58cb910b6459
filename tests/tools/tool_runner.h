// Running the built tools from the tests: paths beside the test program, a scratch folder, and
// a child process with its output captured.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::tools::testing {

// A fresh folder under the temporary directory, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of everything in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// <build>/tools/<name>, found from this test program's own path (<build>/tests/...).
std::string toolPath(const std::string& name);

// Runs the program with the arguments, no shell involved; stdin is /dev/null.
RunResult run(const std::string& program, const std::vector<std::string>& arguments);

// A program left running while the test goes on, as run() starts it; `environment` entries
// ("NAME=VALUE") are added to the test's own. Its output is read back by finish(). A program
// still running when the object goes is killed.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // What it has written to stdout so far.
    std::string outputSoFar() const;
    bool exited();
    void sendSignal(int signal);
    // Waits for it to end (killing it once it outlives a non-negative `timeoutMs`) and collects
    // its output.
    RunResult finish(int timeoutMs = -1);

private:
    ScratchFolder capture_;
    int pid_ = -1;
    std::optional<int> status_;
};

// Frequency (Hz) of the strongest spectral peak between lowHz and highHz in samples[from, from+count),
// found by a Hann-windowed scan in 0.5 Hz steps refined twice to 0.005 Hz.
double peakFrequency(const std::vector<double>& samples, std::size_t from, std::size_t count, double sampleRate,
                     double lowHz, double highHz);

double centsBetween(double hz, double referenceHz);

} // namespace kv::tools::testing
