/*
 * Loads a VST 3 module and lists the classes its factory offers. load() resolves the path to a
 * binary, opens and enters the library and asks it for the factory, noting each step in the Module
 * so that the destructor undoes just the steps that were done. adopt() wraps a factory that is
 * already at hand and involves no library. Failures on the way to a Module are thrown as
 * HostError.
 */
#include "host/module.h"

#include "host/module_library.h"

#include "pluginterfaces/base/funknown.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kv::host {

using namespace Steinberg;

namespace {

using GetFactoryFunction = IPluginFactory* (*)();

// The SDK's text fields are fixed arrays, and a full one may have no terminator: four bytes
// holding "Gain" give four characters and no read beyond them.
std::string fixedText(const char* text, std::size_t capacity) { return {text, strnlen(text, capacity)}; }

} // namespace

std::string defaultBundlePath() {
    const char* path = std::getenv("KV_BUNDLE");
    return path != nullptr ? std::string(path) : std::string();
}

std::string resolveModuleBinary(const std::string& bundleOrBinary) {
    namespace fs = std::filesystem;
    // With an error code the file tests answer false instead of throwing, so an unreadable path
    // ends in a HostError below.
    std::error_code ec;
    const fs::path path(bundleOrBinary);
    if (bundleOrBinary.empty()) throw HostError("no plug-in path given");
    if (fs::is_directory(path, ec)) {
        fs::path folder = path;
        // A trailing slash leaves the file name empty: "/x/Synth.vst3/" becomes "/x/Synth.vst3",
        // so that bundleBinary() gets a folder with a name.
        if (!folder.has_filename()) folder = folder.parent_path();
        const fs::path binary = library::bundleBinary(folder);
        if (!fs::is_regular_file(binary, ec)) throw HostError("no module binary in bundle " + bundleOrBinary + " (expected " + binary.string() + ")");
        return binary.string();
    }
    if (fs::is_regular_file(path, ec)) return path.string();
    throw HostError("no VST 3 plug-in at " + bundleOrBinary);
}

std::shared_ptr<Module> Module::load(const std::string& bundleOrBinary) {
    // Created before anything is opened, so a throw further down runs ~Module and cleans up.
    std::shared_ptr<Module> module(new Module());
    module->binaryPath_ = resolveModuleBinary(bundleOrBinary);

    module->handle_ = library::open(module->binaryPath_);
    library::enter(module->handle_, module->binaryPath_);
    // Set only after enter() has returned; if it throws, the library is closed without a call to
    // exit().
    module->entered_ = true;

    auto getFactory = reinterpret_cast<GetFactoryFunction>(library::symbol(module->handle_, "GetPluginFactory"));
    if (getFactory == nullptr) throw HostError(module->binaryPath_ + " does not export GetPluginFactory");
    module->factory_ = getFactory();
    if (module->factory_ == nullptr) throw HostError(module->binaryPath_ + ": GetPluginFactory returned no factory");
    return module;
}

std::shared_ptr<Module> Module::adopt(IPluginFactory* factory, const std::string& name) {
    if (factory == nullptr) throw HostError(name + ": no factory");
    std::shared_ptr<Module> module(new Module());
    module->binaryPath_ = name;
    // Takes over the caller's reference: none is added here, yet ~Module releases one.
    module->factory_ = factory;
    return module;
}

Module::~Module() {
    // The factory's code lives in the library, so it is released before the library is exited and
    // closed.
    if (factory_ != nullptr) factory_->release();
    if (entered_) library::exit(handle_);
    if (handle_ != nullptr) library::close(handle_);
}

PFactoryInfo Module::factoryInfo() const {
    // Zeroed first, so a factory that fills nothing in yields empty texts.
    PFactoryInfo info{};
    factory_->getFactoryInfo(&info);
    return info;
}

std::vector<ClassInfo> Module::classes() const {
    std::vector<ClassInfo> result;
    // Empty when the factory lacks the extended interface; each class then uses the basic
    // description, as does a single class whose extended query fails.
    FUnknownPtr<IPluginFactory2> factory2(factory_);
    const PFactoryInfo vendorInfo = factoryInfo();
    for (int32 i = 0; i < factory_->countClasses(); ++i) {
        ClassInfo info;
        PClassInfo2 extended{};
        if (factory2 && factory2->getClassInfo2(i, &extended) == kResultOk) {
            std::memcpy(info.cid, extended.cid, sizeof(TUID));
            info.name = fixedText(extended.name, PClassInfo::kNameSize);
            info.category = fixedText(extended.category, PClassInfo::kCategorySize);
            info.subCategories = fixedText(extended.subCategories, PClassInfo2::kSubCategoriesSize);
            info.vendor = fixedText(extended.vendor, PClassInfo2::kVendorSize);
            info.version = fixedText(extended.version, PClassInfo2::kVersionSize);
            info.sdkVersion = fixedText(extended.sdkVersion, PClassInfo2::kVersionSize);
            info.cardinality = extended.cardinality;
        } else {
            PClassInfo basic{};
            // A class without either description is left out, so positions may shift: if class 1
            // of 3 fails, result[1] is the factory's class 2.
            if (factory_->getClassInfo(i, &basic) != kResultOk) continue;
            std::memcpy(info.cid, basic.cid, sizeof(TUID));
            info.name = fixedText(basic.name, PClassInfo::kNameSize);
            info.category = fixedText(basic.category, PClassInfo::kCategorySize);
            info.cardinality = basic.cardinality;
        }
        // Basic descriptions have no vendor, and extended ones may leave it blank; the factory's
        // own vendor stands in for both.
        if (info.vendor.empty()) info.vendor = fixedText(vendorInfo.vendor, PFactoryInfo::kNameSize);
        result.push_back(std::move(info));
    }
    return result;
}

} // namespace kv::host
