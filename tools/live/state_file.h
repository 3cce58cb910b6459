// Where kelvora-live keeps the plug-in's component state between runs, and how it is read back
// and written.
#pragma once

#include "host/plugin.h"

#include <filesystem>
#include <optional>

namespace kv::live {

// <config>/kelvora/live.state, <config> being $XDG_CONFIG_HOME when it is an absolute path (the
// XDG rule: a relative one is ignored), else $HOME/.config. Nothing when neither applies.
std::optional<std::filesystem::path> liveStatePath(const char* xdgConfigHome, const char* home);

class StateFile {
public:
    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    // Where a saved state the plug-in refuses is moved, so that the next save does not destroy it.
    std::filesystem::path refusedPath() const;

    // Loads the saved state into the plug-in, as a host restores a project. False when there is
    // none. A state that cannot be read or that the plug-in refuses is moved to refusedPath()
    // and the plug-in keeps its values; throws ToolError when even that fails.
    bool restore(host::Plugin& plugin) const;
    // The plug-in's state, written atomically (the folder is made when missing). False when the
    // plug-in gives no state or the file cannot be written; an existing file is then untouched.
    bool save(host::Plugin& plugin) const;

private:
    std::filesystem::path path_;
};

} // namespace kv::live
