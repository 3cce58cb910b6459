// Module globals, recorded when the host enters the module.
#pragma once

#include <string>

namespace kv {

// The module's own handle: on Linux what the host passed to ModuleEntry (its dlopen handle), on
// Windows the instance handle of the library; null before that.
void* moduleHandle();

// The folder holding the module file, ending in the platform's separator ('/' or '\\'), UTF-8;
// empty if the loader cannot tell.
const std::string& moduleFolder();

} // namespace kv
