/*
 * Keeps the plug-in's state between runs in one file below the user's configuration directory. A
 * restore goes through the same set-up steps as the command line, and a file the plug-in refuses
 * is renamed, so that the next save does not overwrite it.
 */
#include "live/state_file.h"

#include "common/setup_steps.h"
#include "common/tool_error.h"

#include "component/atomic_file.h"

#include <cstdio>
#include <system_error>

namespace kv::live {

namespace fs = std::filesystem;

std::optional<fs::path> liveStatePath(const char* xdgConfigHome, const char* home) {
    fs::path config;
    // An unset, empty or relative XDG_CONFIG_HOME falls through to HOME.
    if (xdgConfigHome != nullptr && fs::path(xdgConfigHome).is_absolute()) config = xdgConfigHome;
    else if (home != nullptr && *home != '\0') config = fs::path(home) / ".config";
    else return std::nullopt;
    return config / "kelvora" / "live.state";
}

fs::path StateFile::refusedPath() const {
    fs::path refused = path_;
    // Appends to the file name without a separator, giving live.state.refused in the same
    // directory.
    refused += ".refused";
    return refused;
}

bool StateFile::restore(host::Plugin& plugin) const {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return false;
    tools::SetupStep step;
    step.kind = tools::SetupStep::Kind::state;
    step.text = path_.string();
    step.origin = "the saved state " + path_.string();
    try {
        tools::applySetupSteps(plugin, {step});
        return true;
    } catch (const tools::ToolError& error) {
        fs::rename(path_, refusedPath(), ec);
        // Stops the run, because going on would end in a save over the refused file.
        if (ec) throw tools::ToolError(std::string(error.what()) + ", and it cannot be moved aside: " + ec.message());
        std::fprintf(stderr, "kelvora-live: %s; it is kept as %s, and this run starts from the defaults\n", error.what(),
                     refusedPath().c_str());
        return false;
    }
}

bool StateFile::save(host::Plugin& plugin) const {
    const auto state = plugin.saveState();
    if (!state) return false;
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    return writeFileAtomically(path_, *state);
}

} // namespace kv::live
