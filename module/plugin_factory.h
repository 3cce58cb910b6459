// The module's class factory (IPluginFactory, IPluginFactory2, IPluginFactory3) and the one
// class it offers. Main thread only, as hosts use factories.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace kv {

// Creates an instance and returns it with one reference, or nothing; never throws.
using CreateInstanceFunction = Steinberg::FUnknown* (*)();

class PluginFactory final : public Steinberg::IPluginFactory3 {
public:
    explicit PluginFactory(const Steinberg::PFactoryInfo& info);

    void registerClass(const Steinberg::PClassInfo2& info, CreateInstanceFunction create);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;

    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

private:
    ~PluginFactory();

    struct ClassEntry {
        Steinberg::PClassInfo2 info;
        CreateInstanceFunction create;
    };

    std::atomic<Steinberg::uint32> refCount_{1};
    Steinberg::PFactoryInfo factoryInfo_;
    std::vector<ClassEntry> classes_;
};

// The module's factory: created on the first call, later calls add a reference to the same
// object. The host's last release destroys it; a call after that creates a new one.
Steinberg::IPluginFactory* modulePluginFactory();

} // namespace kv
