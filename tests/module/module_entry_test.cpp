// The built bundle as a host sees it: loaded with dlopen, entered through its three exports.
#include "module/module_counter.h"
#include "tests/support/tune_class_id.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {
namespace {

using namespace Steinberg;

using GetFactoryFunction = IPluginFactory* (*)();
using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

// Loads the library and enters it once for each test, and leaves it once afterwards. A test that
// calls entry_ or exit_ itself must therefore end with one entry outstanding, or the exit in
// TearDown fails.
class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bundle = std::getenv("KV_BUNDLE");
        ASSERT_NE(bundle, nullptr) << "KV_BUNDLE names the built .vst3 folder";
        const std::string path = std::string(bundle) + "/Contents/x86_64-linux/KelvoraV1.so";
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load with a message instead of stopping a later call. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded afterwards.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        getFactory_ = reinterpret_cast<GetFactoryFunction>(dlsym(handle_, "GetPluginFactory"));
        entry_ = reinterpret_cast<EntryFunction>(dlsym(handle_, "ModuleEntry"));
        exit_ = reinterpret_cast<ExitFunction>(dlsym(handle_, "ModuleExit"));
        ASSERT_TRUE(getFactory_ && entry_ && exit_);
        ASSERT_TRUE(entry_(handle_));
    }

    void TearDown() override {
        // TearDown runs even after a failed assertion in SetUp, so the exit and the handle may
        // still be null. The exit has to come before dlclose, which may unmap the code it runs.
        if (exit_) {
            EXPECT_TRUE(exit_());
        }
        if (handle_) dlclose(handle_);
    }

    void* handle_ = nullptr;
    GetFactoryFunction getFactory_ = nullptr;
    EntryFunction entry_ = nullptr;
    ExitFunction exit_ = nullptr;
};

TEST_F(Bundle, ExportsOnlyTheThreeEntryPoints) {
    // dlsym finds names in the dynamic symbol table, so null shows that a name is not exported,
    // even if the code behind it exists inside the library.
    EXPECT_EQ(dlsym(handle_, "_ZN2kv4TuneC1Ev"), nullptr);
    EXPECT_EQ(dlsym(handle_, "InitDll"), nullptr);
}

TEST_F(Bundle, FactoryDescribesTheVendorAndOneEffectClass) {
    IPluginFactory* factory = getFactory_();
    ASSERT_NE(factory, nullptr);

    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kelvora Audio");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    ASSERT_EQ(factory->countClasses(), 1);
    // The smart pointer queries the interface and holds a reference of its own, which counts
    // towards the release checked at the end.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 c;
    ASSERT_EQ(factory2->getClassInfo2(0, &c), kResultOk);
    EXPECT_EQ(std::memcmp(c.cid, test::kTuneClassId, sizeof test::kTuneClassId), 0);
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_STREQ(c.name, "Kelvora");
    EXPECT_EQ(c.classFlags, 0u);
    EXPECT_STREQ(c.subCategories, "Fx|Pitch Shift");
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, "1.0.0");
    EXPECT_STREQ(c.sdkVersion, "VST 3.8.1");
    // With one class, index 0 is the last valid one.
    EXPECT_EQ(factory2->getClassInfo2(1, &c), kInvalidArgument);

    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    PClassInfoW w;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(w.name)), u"Kelvora");
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(w.sdkVersion)), u"VST 3.8.1");
    EXPECT_STREQ(w.subCategories, "Fx|Pitch Shift");

    PClassInfo plain;
    ASSERT_EQ(factory->getClassInfo(0, &plain), kResultOk);
    EXPECT_EQ(std::memcmp(plain.cid, test::kTuneClassId, sizeof test::kTuneClassId), 0);
    EXPECT_STREQ(plain.name, "Kelvora");
    // Both smart pointers must give up their references first, or the final release would not
    // reach 0.
    factory2 = FUnknownPtr<IPluginFactory2>(nullptr);
    factory3 = FUnknownPtr<IPluginFactory3>(nullptr);
    EXPECT_EQ(factory->release(), 0u);
}

// Each call hands the caller a reference: two calls make two, so the releases answer 1 and then 0.
// A caller that forgot one would keep the factory alive.
TEST_F(Bundle, SecondFactoryCallReturnsTheSameObjectWithOneMoreReference) {
    IPluginFactory* first = getFactory_();
    IPluginFactory* second = getFactory_();
    ASSERT_EQ(first, second);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
}

TEST_F(Bundle, CreatesIndependentInstancesAnsweringEverySideOfTheEffect) {
    IPluginFactory* factory = getFactory_();
    PClassInfo c;
    ASSERT_EQ(factory->getClassInfo(0, &c), kResultOk);

    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(c.cid, Vst::IComponent::iid, &object), kResultOk);
    auto* component = static_cast<Vst::IComponent*>(object);
    ASSERT_NE(component, nullptr);

    // Both interfaces are asked of the component itself, so one object must answer as component,
    // controller and processor.
    FUnknownPtr<Vst::IEditController> controller(component);
    FUnknownPtr<Vst::IAudioProcessor> processor(component);
    EXPECT_TRUE(controller);
    EXPECT_TRUE(processor);
    ASSERT_EQ(factory->createInstance(c.cid, Vst::IAudioProcessor::iid, &object), kResultOk);
    auto* other = static_cast<Vst::IAudioProcessor*>(object);
    // Both pointers are of the same interface type, so different addresses mean different objects
    // and not two faces of one.
    EXPECT_NE(static_cast<void*>(other), static_cast<void*>(processor.getInterface()));
    other->release();

    const TUID unknownClass = INLINE_UID(1, 2, 3, 4);
    // Starts as a non-null value, so the null check below proves that the factory cleared it on
    // failure.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(unknownClass, Vst::IComponent::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);

    // These two hold references to the component; once they are dropped, the reference from
    // createInstance is the last and its release answers 0.
    controller = FUnknownPtr<Vst::IEditController>(nullptr);
    processor = FUnknownPtr<Vst::IAudioProcessor>(nullptr);
    EXPECT_EQ(component->release(), 0u);
    factory->release();
}

TEST_F(Bundle, NestedEntriesAreCountedAndAnUnmatchedExitIsRefused) {
    // SetUp entered once; TearDown leaves once.
    EXPECT_TRUE(entry_(handle_));
    EXPECT_TRUE(exit_());
    // The count goes from 1 to 2 with the nested entry, then to 1 and to 0 with these two exits,
    // so the third exit has nothing to match.
    EXPECT_TRUE(exit_());
    EXPECT_FALSE(exit_());
    // Brings the count back to 1 for the exit in TearDown.
    EXPECT_TRUE(entry_(handle_));
}

// The hooks take no arguments, so their calls are counted in globals, which the test resets before
// use.
int initCalls = 0;
int exitCalls = 0;
bool countInit() { return ++initCalls > 0; }
// Fails on purpose, so that a result passed on from the hook can be told from the counter's own
// success.
bool failingExit() {
    ++exitCalls;
    return false;
}

TEST(ModuleCounter, HooksRunOnTheFirstEntryAndTheLastExitOnly) {
    initCalls = exitCalls = 0;
    ModuleCounter counter;
    EXPECT_TRUE(counter.enter(countInit));
    EXPECT_TRUE(counter.enter(countInit));
    EXPECT_EQ(initCalls, 1);
    // Two entries are open, so this exit lowers the count to 1 and succeeds without running the
    // hook.
    EXPECT_TRUE(counter.leave(failingExit));
    EXPECT_EQ(exitCalls, 0);
    EXPECT_FALSE(counter.leave(failingExit)) << "the last exit answers its hook's result";
    EXPECT_EQ(exitCalls, 1);
    // Also false, but because no entry is open; exitCalls staying at 1 shows that the hook did not
    // run again.
    EXPECT_FALSE(counter.leave(failingExit));
    EXPECT_EQ(exitCalls, 1);
    // Had the unmatched exit taken the count to -1, this entry would reach 0 and not count as the
    // first.
    EXPECT_TRUE(counter.enter(countInit));
    EXPECT_EQ(initCalls, 2) << "an unmatched exit does not stop the next entry from initialising";
}

} // namespace
} // namespace kv
