// Module globals, recorded when the host enters the module.
#pragma once

#include <string>

namespace kv {

// The handle the host passed to ModuleEntry (its dlopen handle), or null before that.
void* moduleHandle();

// The folder holding the module file, ending in '/'; empty if the loader cannot tell.
const std::string& moduleFolder();

} // namespace kv
