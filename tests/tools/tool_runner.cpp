#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace kv::tools::testing {

namespace fs = std::filesystem;

std::string toolPath(const std::string& name) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "tools" / name).string();
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments) {
    ScratchFolder capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto slurp = [](const std::string& path) {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-tools-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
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
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
        windowed[i] = samples[from + i] * w;
    }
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
    const double coarse = scan(lowHz, highHz, 0.5);
    const double middle = scan(coarse - 0.5, coarse + 0.5, 0.05);
    return scan(middle - 0.05, middle + 0.05, 0.005);
}

double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

} // namespace kv::tools::testing
