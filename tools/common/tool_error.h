// The failures of the command-line tools: one line for the user, after the tool's name.
#pragma once

#include <stdexcept>

namespace kv::tools {

// A failure the user can fix.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A malformed command line; reported with a pointer to --help.
class UsageError : public ToolError {
public:
    using ToolError::ToolError;
};

} // namespace kv::tools
