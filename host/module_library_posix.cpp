/*
 * Implements the Linux half of module loading on dlopen, where enter follows open and exit comes
 * before close. Both look their function up through symbol, but a missing ModuleEntry ends the
 * load with HostError while a missing ModuleExit is passed over.
 */
#include "host/module_library.h"

#include "host/module.h"

#include <dlfcn.h>

namespace kv::host::library {

namespace {
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
} // namespace

// For /plugins/Synth.vst3 this gives /plugins/Synth.vst3/Contents/x86_64-linux/Synth.so.
std::filesystem::path bundleBinary(const std::filesystem::path& bundleFolder) {
    return bundleFolder / "Contents" / "x86_64-linux" / (bundleFolder.stem().string() + ".so");
}

void* open(const std::filesystem::path& binary) {
    void* library = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears the message as it returns it, so it is called once and the pointer kept.
        const char* reason = dlerror();
        throw HostError("cannot load " + binary.string() + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    return library;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

void enter(void* library, const std::string& binaryName) {
    auto entry = reinterpret_cast<ModuleEntryFunction>(symbol(library, "ModuleEntry"));
    if (entry == nullptr) throw HostError(binaryName + " does not export ModuleEntry");
    if (!entry(library)) throw HostError(binaryName + ": ModuleEntry failed");
}

void exit(void* library) {
    if (auto exitModule = reinterpret_cast<ModuleExitFunction>(symbol(library, "ModuleExit"))) exitModule();
}

} // namespace kv::host::library
