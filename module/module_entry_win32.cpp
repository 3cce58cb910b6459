// The three symbols a VST 3 host looks up in a Windows module (exports.def exports only these),
// and the module globals recorded when the process attaches the library.
#include "module/module_counter.h"
#include "module/module_info.h"
#include "module/plugin_factory.h"

#include <windows.h>

#include <string>

namespace kv {
namespace {

HINSTANCE gModuleInstance = nullptr;
ModuleCounter gModuleCounter;

// The module file's full path cut after its last backslash, as UTF-8.
std::string folderOf(HINSTANCE instance) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that filled the buffer may have been cut short: try again with more room.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t backslash = path.rfind(L'\\');
    if (backslash == std::wstring::npos) return {};
    path.resize(backslash + 1);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    std::string folder(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), folder.data(), bytes, nullptr, nullptr);
    return folder;
}

std::string gModuleFolder;

bool initModule() { return true; }
bool deinitModule() { return true; }

} // namespace

void* moduleHandle() { return gModuleInstance; }

const std::string& moduleFolder() { return gModuleFolder; }

} // namespace kv

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        kv::gModuleInstance = instance;
        // The loader lock is held here: only calls that take no other lock (no LoadLibrary).
        kv::gModuleFolder = kv::folderOf(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

bool InitDll() { return kv::gModuleCounter.enter(kv::initModule); }

bool ExitDll() { return kv::gModuleCounter.leave(kv::deinitModule); }

Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    try {
        return kv::modulePluginFactory();
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
