// Command line of kelvora-render. Each option is one row of a table (options.cpp), so a new
// option is one row plus a field here; plug-in settings (parameter texts, state blobs, presets,
// factory sounds, tunings) become SetupSteps applied in the order given.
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
    enum class Kind { parameterText, state, preset, sound, tuning };
    Kind kind = Kind::parameterText;
    std::string name;    // parameterText: the parameter's host title
    std::string text;    // parameterText: parsed by the plug-in; state, preset, tuning: the file
    int soundIndex = 0;  // sound: 0..215
    std::string origin;  // the option as typed, for messages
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
    std::string savePresetPath;  // empty: none
    std::string saveStatePath;   // empty: none
    bool listParameters = false;
    bool listSounds = false;
    bool quiet = false;
    bool help = false;
};

// Throws UsageError for unknown options, missing or malformed values and a wrong file count,
// RenderError for a factory sound name that no sound has. Without sound files (the command line
// only saves settings) inputPath and outputPath stay empty.
RenderOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace kv::render
