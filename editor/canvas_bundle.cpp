#include "editor/canvas_bundle.h"

#include <dlfcn.h>

#include <filesystem>

namespace kv {

std::string bundleResourceDirectory(std::string_view modulePath) {
    if (modulePath.empty()) return {};
    std::error_code error;
    const std::filesystem::path module =
        std::filesystem::absolute(std::filesystem::path(modulePath), error).lexically_normal();
    if (error) return {};
    const std::filesystem::path architectureFolder = module.parent_path();
    const std::filesystem::path contents = architectureFolder.parent_path();
    if (architectureFolder.filename() != "x86_64-linux" || contents.filename() != "Contents") return {};
    return (contents / "Resources").string();
}

std::string loadedBundleResourceDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&loadedBundleResourceDirectory), &info) == 0) return {};
    if (info.dli_fname == nullptr) return {};
    return bundleResourceDirectory(info.dli_fname);
}

} // namespace kv
