// Command line of kelvora-render. Each option is one row of a table (options.cpp), so a new
// option is one row plus a field here; plug-in settings become SetupSteps applied in the
// order given, which is where presets, factory sounds, tunings and state blobs slot in.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::render {

// A failure the user can fix; what() is the message after "kelvora-render: ".
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A malformed command line; reported with a pointer to --help.
class UsageError : public RenderError {
public:
    using RenderError::RenderError;
};

// One change to the plug-in before set-up, applied in command-line order.
struct SetupStep {
    enum class Kind { parameterText };
    Kind kind = Kind::parameterText;
    std::string name;   // parameter host title
    std::string text;   // parsed by the plug-in
    std::string origin; // the option as typed, for messages
};

struct MidiNote {
    int pitch = 60;        // 0..127
    double startSeconds = 0.0;
    double endSeconds = 0.0;  // > startSeconds
};

struct RenderOptions {
    std::string inputPath;
    std::string outputPath;
    std::string pluginPath;  // empty: the default bundle
    std::vector<SetupStep> setupSteps;
    int blockFrames = 512;
    bool offline = false;
    bool use64Bit = false;
    std::vector<MidiNote> notes;
    std::optional<double> tempoBpm;
    bool listParameters = false;
    bool quiet = false;
    bool help = false;
};

// Throws UsageError for unknown options, missing or malformed values and a wrong file count.
RenderOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace kv::render
