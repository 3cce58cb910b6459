/*
 * Asks the system loader for the file of the module this code runs in, then steps up two folders
 * from that file to name the resources folder. Finding the module and checking its path are
 * separate steps, and a failure in either ends as an empty string.
 */
#include "editor/canvas_bundle.h"

#include <filesystem>

#if defined(_WIN32)
#include "platform/win32/win32_module.h"
#else
#include <dlfcn.h>
#endif

namespace kv {
namespace {

#if defined(_WIN32)
constexpr std::string_view kArchitectureFolder = "x86_64-win";
#else
constexpr std::string_view kArchitectureFolder = "x86_64-linux";
#endif

// The file of the module that holds this code, as the loader knows it.
std::filesystem::path loadedModulePath() {
#if defined(_WIN32)
    const HMODULE module = platform::moduleHolding(reinterpret_cast<const void*>(&loadedModulePath));
    if (module == nullptr) return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A name that did not fit fills the buffer and returns its whole size, so only a shorter
        // length is complete; otherwise the buffer doubles and the call repeats.
        if (length < path.size()) return std::filesystem::path(path.substr(0, length));
        path.resize(path.size() * 2);
    }
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&loadedModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
#endif
}

} // namespace

std::string bundleResourceDirectory(std::string_view modulePath) {
    if (modulePath.empty()) return {};
    std::error_code error;
    const std::filesystem::path module =
        std::filesystem::absolute(std::filesystem::path(std::u8string(modulePath.begin(), modulePath.end())), error).lexically_normal();
    if (error) return {};
    const std::filesystem::path architectureFolder = module.parent_path();
    const std::filesystem::path contents = architectureFolder.parent_path();
    // For /a/K.vst3/Contents/x86_64-linux/K.so the two parents are x86_64-linux and Contents,
    // which gives /a/K.vst3/Contents/Resources. Whether that folder exists is not checked.
    if (architectureFolder.filename() != kArchitectureFolder || contents.filename() != "Contents") return {};
    const std::u8string resources = (contents / "Resources").u8string();
    return {resources.begin(), resources.end()};
}

std::string loadedBundleResourceDirectory() {
    const std::u8string path = loadedModulePath().u8string();
    return bundleResourceDirectory(std::string(path.begin(), path.end()));
}

} // namespace kv
