// Loading a VST 3 module the way a host does: on Linux dlopen, ModuleEntry, GetPluginFactory,
// and on unload ModuleExit and dlclose; on Windows LoadLibraryW, InitDll, GetPluginFactory,
// ExitDll and FreeLibrary.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::host {

// Every failure to load or set up a plug-in; what() is one line meant for a user.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bundle the tests run against: $KV_BUNDLE, or empty when it is not set.
std::string defaultBundlePath();

// The module binary inside a bundle folder (Contents/x86_64-linux/<name>.so, on Windows
// Contents/x86_64-win/<name>.vst3), or the path itself when it names a file. Throws HostError
// when neither exists.
std::string resolveModuleBinary(const std::string& bundleOrBinary);

struct ClassInfo {
    Steinberg::TUID cid{};
    std::string name;
    std::string category;
    std::string subCategories;  // empty unless the factory offers IPluginFactory2
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    Steinberg::int32 cardinality = 0;
};

class Module {
public:
    // Throws HostError with the reason (missing file, loader message, missing export, refused entry).
    static std::shared_ptr<Module> load(const std::string& bundleOrBinary);
    // A factory linked into this program (a test's own plug-in): no library to open or close.
    // Takes over the caller's reference.
    static std::shared_ptr<Module> adopt(Steinberg::IPluginFactory* factory, const std::string& name);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory& factory() const { return *factory_; }
    const std::string& binaryPath() const { return binaryPath_; }
    Steinberg::PFactoryInfo factoryInfo() const;
    std::vector<ClassInfo> classes() const;

private:
    Module() = default;

    std::string binaryPath_;
    void* handle_ = nullptr;
    Steinberg::IPluginFactory* factory_ = nullptr;
    bool entered_ = false;
};

} // namespace kv::host
