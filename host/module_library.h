// The platform's side of loading a VST 3 module: where a bundle keeps its binary, opening and
// closing the library, and the entry and exit calls a host makes around the factory (ModuleEntry
// and ModuleExit on Linux, InitDll and ExitDll on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace kv::host::library {

// The module binary inside a bundle folder (Contents/x86_64-linux/<name>.so, or on Windows
// Contents/x86_64-win/<name>.vst3).
std::filesystem::path bundleBinary(const std::filesystem::path& bundleFolder);

// The loaded library; throws HostError with the loader's reason.
void* open(const std::filesystem::path& binary);
// The exported function `name`, or null.
void* symbol(void* library, const char* name);
void close(void* library);

// The module entry call; throws HostError when the module lacks it or refuses.
void enter(void* library, const std::string& binaryName);
// The matching exit call, when the module has it.
void exit(void* library);

} // namespace kv::host::library
