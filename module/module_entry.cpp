// The three symbols a VST 3 host looks up in a Linux module; the version script exports only
// these.
#include "module/module_counter.h"
#include "module/module_info.h"
#include "module/plugin_factory.h"

#include <dlfcn.h>

namespace kv {
namespace {

void* gModuleHandle = nullptr;
ModuleCounter gModuleCounter;

std::string folderOfThisModule() {
    Dl_info info{};
    // Looks up the shared object that contains this very function, so no handle is needed. A file
    // name of /a/b/x.so yields /a/b/, and a name without a slash yields an empty string.
    if (dladdr(reinterpret_cast<const void*>(&folderOfThisModule), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool initModule() {
    // Called for its side effect: the folder is worked out during the first entry and cached for
    // later callers.
    moduleFolder();
    return true;
}

bool deinitModule() { return true; }

} // namespace

void* moduleHandle() { return gModuleHandle; }

const std::string& moduleFolder() {
    static const std::string folder = folderOfThisModule();
    return folder;
}

} // namespace kv

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
    // The count must be tested before enter() raises it, so that a nested entry keeps the first
    // handle.
    if (kv::gModuleCounter.count() == 0) kv::gModuleHandle = sharedLibraryHandle;
    return kv::gModuleCounter.enter(kv::initModule);
}

__attribute__((visibility("default"))) bool ModuleExit() { return kv::gModuleCounter.leave(kv::deinitModule); }

__attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    try {
        return kv::modulePluginFactory();
    } catch (...) {
        // No exception may cross the C interface into the host.
        return nullptr;
    }
}

} // extern "C"
