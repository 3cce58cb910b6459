/*
 * Describes the module's one effect class to the host and creates instances of it.
 * modulePluginFactory builds the factory and registers the class information together with its
 * create function. The host then lists classes by index, in one of three record layouts, and
 * passes a class ID to createInstance, which finds the matching entry and calls its function. The
 * factory's lifetime is governed by its reference count alone.
 */
#include "module/plugin_factory.h"

#include "component/tune.h"
#include "component/utf16.h"
#include "editor/view.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstring>
#include <new>

namespace kv {

using namespace Steinberg;

namespace {

// Hosts store the class ID in projects to find the effect again: it never changes.
const FUID kTuneClassId(0x61C19F7E, 0x51D24A72, 0xB04832FA, 0xE403AFF1);

constexpr const char* kVendor = "Kelvora Audio";
constexpr const char* kClassName = "Kelvora";
constexpr const char* kSubCategories = "Fx|Pitch Shift";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kSdkVersion = "VST 3.8.1";

// Not a counted reference: it points at the live factory, and the destructor clears it.
PluginFactory* gFactory = nullptr;

// The nothrow form covers only a failed allocation of the object; the catch deals with what its
// construction may throw. The cast names the base through which the pointer becomes an FUnknown.
FUnknown* createTune() {
    try {
        auto* tune = new (std::nothrow) Tune(&createEditor);
        if (!tune) return nullptr;
        return static_cast<Vst::IAudioProcessor*>(tune);
    } catch (...) {
        return nullptr;
    }
}

const PClassInfo2& tuneClassInfo() {
    static const PClassInfo2 info = [] {
        TUID cid;
        kTuneClassId.toTUID(cid);
        // The vendor is left empty here, so the one in the factory information applies.
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, kClassName, 0, kSubCategories,
                           "", kVersion, kSdkVersion);
    }();
    return info;
}

} // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

PluginFactory::~PluginFactory() {
    if (gFactory == this) gFactory = nullptr;
}

void PluginFactory::registerClass(const PClassInfo2& info, CreateInstanceFunction create) {
    // The position in this list is the index the host uses, and createInstance takes the first
    // entry whose ID matches.
    classes_.push_back({info, create});
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    // The factory interfaces form a single inheritance chain down to FUnknown, so one pointer
    // serves all four IDs.
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() { return ++refCount_; }

uint32 PLUGIN_API PluginFactory::release() {
    // Kept in a local because the member is gone after the delete.
    const uint32 count = --refCount_;
    if (count == 0) delete this;
    return count;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(classes_.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    // The oldest layout has no room for flags, subcategories or versions, so only four fields are
    // passed on.
    const PClassInfo2& c = classes_[static_cast<size_t>(index)].info;
    *info = PClassInfo(c.cid, c.cardinality, c.category, c.name);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes_[static_cast<size_t>(index)].info;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& c = classes_[static_cast<size_t>(index)].info;
    *info = PClassInfoW();
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    // Category and subcategories stay 8-bit text in this layout and are copied as whole arrays,
    // terminator included; the name, vendor and version fields are converted to UTF-16. The sizes
    // given to the conversion count characters, not bytes.
    std::memcpy(info->category, c.category, sizeof(info->category));
    copyUtf8ToUtf16(c.name, info->name, PClassInfo::kNameSize);
    info->classFlags = c.classFlags;
    std::memcpy(info->subCategories, c.subCategories, sizeof(info->subCategories));
    copyUtf8ToUtf16(c.vendor, info->vendor, PClassInfoW::kVendorSize);
    copyUtf8ToUtf16(c.version, info->version, PClassInfoW::kVersionSize);
    copyUtf8ToUtf16(c.sdkVersion, info->sdkVersion, PClassInfoW::kVersionSize);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const ClassEntry& entry : classes_) {
        // IDs are 16 raw bytes that may contain zeros, so despite the string type of the parameter
        // they cannot be compared as strings.
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = entry.create();
        if (!instance) return kNoInterface;
        TUID wanted;
        std::memcpy(wanted, iid, sizeof(TUID));
        const tresult result = instance->queryInterface(wanted, obj);
        // Drops the reference that create() returned. On success the count goes from 1 to 2 in
        // queryInterface and back to 1 here, leaving the host as sole owner; on failure it reaches
        // 0 and the instance goes away.
        instance->release();
        if (result != kResultOk || !*obj) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

// The context is not kept, so no reference to it is taken.
tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) { return kNotImplemented; }

IPluginFactory* modulePluginFactory() {
    if (gFactory) {
        gFactory->addRef();
        return gFactory;
    }
    // A new factory starts with a count of 1, which belongs to the caller; that is why only the
    // branch above adds a reference.
    gFactory = new PluginFactory(PFactoryInfo(kVendor, "", "", PFactoryInfo::kUnicode));
    gFactory->registerClass(tuneClassInfo(), createTune);
    return gFactory;
}

} // namespace kv
