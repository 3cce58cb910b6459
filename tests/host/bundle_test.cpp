// The test host driving the built Kelvora bundle the way a DAW does.
#include "host/plugin.h"
#include "host/strings.h"

#include "tests/support/allocation_counter.h"

#include "engine/param_ids.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace kv::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// GoogleTest's ASSERT macros need a function returning void, so a missing bundle is recorded with
// ADD_FAILURE and answered with a null pointer. Callers that go on to use the plug-in stop on that
// with ASSERT_TRUE.
std::unique_ptr<Plugin> loadBundle() {
    const std::string path = defaultBundlePath();
    if (path.empty() || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "KV_BUNDLE does not name a built bundle: \"" << path << "\"";
        return nullptr;
    }
    return Plugin::load(path);
}

// Loads the module apart from the plug-in, because the class list has to be examined before an
// instance is made from it. Classes of other categories are skipped and do not count towards the
// one effect.
TEST(Bundle, OffersOnePitchShiftEffectClassWithUniqueParameterTitles) {
    auto module = Module::load(defaultBundlePath());
    int effects = 0;
    for (const ClassInfo& info : module->classes()) {
        if (info.category != kVstAudioEffectClass) continue;
        ++effects;
        EXPECT_EQ(info.subCategories, "Fx|Pitch Shift");
        EXPECT_FALSE(info.name.empty());
    }
    EXPECT_EQ(effects, 1);

    auto plugin = Plugin::create(module, module->classes().front());
    ASSERT_EQ(plugin->parameterCount(), kParamCount);
    // A set drops duplicates, so its size reaches kParamCount only if no two titles are alike.
    std::set<std::string> titles;
    for (int32 i = 0; i < plugin->parameterCount(); ++i) {
        const auto info = plugin->parameterInfo(i);
        ASSERT_TRUE(info);
        titles.insert(toUtf8(info->title, 128));
    }
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kParamCount));
    // Titles are tied back to the IDs in param_ids.h, for a single parameter and for one out of a
    // numbered series. The number in a "Step note" title is the same one that stepNoteId takes.
    EXPECT_EQ(plugin->findParameter("Bypass"), static_cast<ParamID>(kBypass));
    EXPECT_EQ(plugin->findParameter("Step note 17"), static_cast<ParamID>(stepNoteId(17)));
}

TEST(Bundle, StateSavedFromOneInstanceRestoresAnother) {
    auto first = loadBundle();
    ASSERT_TRUE(first);
    const auto key = first->findParameter("Key");
    ASSERT_TRUE(key);
    // The plug-in itself turns "D" into a normalized value, so the test does not depend on how the
    // keys are spread over 0..1.
    ASSERT_EQ(first->setParameter(*key, *first->parseValue(*key, "D")), kResultOk);
    const auto state = first->saveState();
    ASSERT_TRUE(state);

    auto second = loadBundle();
    // A new instance must still show "C" here. Otherwise the "D" further down would not prove that
    // it came from the loaded state.
    ASSERT_EQ(second->valueText(*key, second->normalizedValue(*key)), "C");
    EXPECT_EQ(second->loadState(*state), kResultOk);
    EXPECT_EQ(second->valueText(*key, second->normalizedValue(*key)), "D");
    EXPECT_NE(second->loadState({'n', 'o', 'p', 'e'}), kResultOk);
    EXPECT_EQ(second->valueText(*key, second->normalizedValue(*key)), "D") << "a refused state changes nothing";
}

// One bypass run. A channel count of 1 selects the mono layout and any other the stereo one, while
// the buffers are made for exactly that count, so only 1 and 2 fit. The name becomes part of the
// test's name and may hold only letters, digits and underscores.
struct BypassCase {
    const char* name;
    int channels;
    bool use64Bit;
    int32 blockFrames;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BypassCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BypassCase& c, std::ostream* os) { *os << c.name; }

// Needs no members of its own: each test creates its plug-in itself, and the fixture only carries
// the parameter.
class BundleBypass : public ::testing::TestWithParam<BypassCase> {};

// With "Bypass" on, the effect hands the input back after its latency and nothing else.
TEST_P(BundleBypass, OutputIsTheInputDelayedByTheReportedLatency) {
    const BypassCase& c = GetParam();
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    const SpeakerArrangement layout = c.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    // The second input bus stays stereo in both layouts; the test hands over channel pointers for
    // the first one only. The output has to follow the layout of that first input.
    ASSERT_EQ(plugin->setBusArrangements({layout, SpeakerArr::kStereo}, {layout}), kResultOk);
    const auto bypass = plugin->findParameter("Bypass");
    ASSERT_TRUE(bypass);
    const auto on = plugin->parseValue(*bypass, "On");
    ASSERT_TRUE(on);
    // Set before start(), so no frame is processed with the bypass off. A change in mid-stream
    // could leave frames that are not a plain copy of the input.
    ASSERT_EQ(plugin->setParameter(*bypass, *on), kResultOk);
    ProcessConfig config;
    config.sampleRate = 48000.0;
    config.maxBlockFrames = c.blockFrames;
    config.use64Bit = c.use64Bit;
    plugin->start(config);
    const auto latency = static_cast<std::size_t>(plugin->latencySamples());
    // With a latency of zero the check for leading silence would loop over nothing, and the test
    // would no longer show any delay.
    ASSERT_GT(latency, 0u);

    const unsigned seed = 20261230;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    // The extra 4096 frames are what comes out after the delay: input frame 0 appears at output
    // frame latency, and input frame 4095 is the last one seen.
    const std::size_t total = latency + 4096;
    std::vector<std::vector<double>> input(static_cast<std::size_t>(c.channels), std::vector<double>(total));
    for (auto& channel : input) {
        // Rounded to float even for the 64-bit case, so that the trip through 32-bit buffers loses
        // nothing and the comparison below can ask for exact equality.
        for (double& x : channel) x = static_cast<float>(noise(random));
    }
    // 99.0 lies outside the noise range of -0.5 to 0.5 and is not silence, so a frame the plug-in
    // never delivered cannot pass for either.
    std::vector<std::vector<double>> output(input.size(), std::vector<double>(total, 99.0));

    // The argument only selects the sample type: 0.0 runs the blocks in double and 0.0f in float.
    // It has to agree with config.use64Bit, which was given to start() before.
    auto run = [&]<typename Sample>(Sample) {
        const auto block = static_cast<std::size_t>(c.blockFrames);
        // Input and output get separate buffers, so the plug-in does not work in place here. The
        // pointers taken below stay valid because the vectors are not resized afterwards.
        std::vector<std::vector<Sample>> in(input.size(), std::vector<Sample>(block)), out = in;
        std::vector<const Sample*> inPointers;
        std::vector<Sample*> outPointers;
        for (std::size_t ch = 0; ch < in.size(); ++ch) {
            inPointers.push_back(in[ch].data());
            outPointers.push_back(out[ch].data());
        }
        for (std::size_t at = 0; at < total; at += block) {
            // The last call is shorter whenever total is not a multiple of the block size, so a
            // partial block may be part of the run too.
            const std::size_t count = std::min(block, total - at);
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                for (std::size_t i = 0; i < count; ++i) in[ch][i] = static_cast<Sample>(input[ch][at + i]);
            // A failed ASSERT leaves only the lambda. The comparison after it still runs and then
            // meets the 99.0 fill in the frames that were not reached.
            ASSERT_EQ(plugin->processBlock(inPointers.data(), outPointers.data(), static_cast<int32>(count)), kResultOk);
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                for (std::size_t i = 0; i < count; ++i) output[ch][at + i] = static_cast<double>(out[ch][i]);
        }
    };
    if (c.use64Bit) run(0.0); else run(0.0f);

    // Checks the two parts of the output separately: exact zeros while the delay fills, then the
    // input sample for sample, shifted by latency. Frame latency + 10, for instance, must equal
    // input frame 10.
    for (std::size_t ch = 0; ch < input.size(); ++ch) {
        for (std::size_t i = 0; i < latency; ++i) ASSERT_EQ(output[ch][i], 0.0) << "channel " << ch << " frame " << i << " seed " << seed;
        for (std::size_t i = latency; i < total; ++i)
            ASSERT_EQ(output[ch][i], input[ch][i - latency]) << "channel " << ch << " frame " << i << " seed " << seed;
    }
}

// 77 frames is an odd block size that no power of two is a multiple of, so block edges and any
// buffer of such a length drift against each other. The lambda turns the case name into the test's
// suffix, as in "Layouts/BundleBypass.…/Mono32".
INSTANTIATE_TEST_SUITE_P(Layouts, BundleBypass,
                         ::testing::Values(BypassCase{"Mono32", 1, false, 512}, BypassCase{"Stereo32OddBlocks", 2, false, 77},
                                           BypassCase{"Stereo64", 2, true, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts allocations around the process calls alone. Buffers, parameter changes and events are
// built beforehand and reused for each block, so what the host side allocates for them stays out
// of the count.
TEST(Bundle, ProcessingWithAutomationAndNotesAllocatesNothing) {
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    ProcessConfig config;
    config.maxBlockFrames = 256;
    plugin->start(config);
    std::vector<float> left(256), right(256);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
    const float* in[] = {left.data(), right.data()};
    std::vector<float> outLeft(256), outRight(256);
    float* out[] = {outLeft.data(), outRight.data()};
    ParameterChanges changes;
    // Two points for one parameter and one for another, at offsets inside the 256-frame block, so
    // that values change in the middle of a block and not just at its start.
    changes.add(kRetune, 0, 0.2);
    changes.add(kRetune, 128, 0.6);
    changes.add(kFormant, 64, 0.7);
    EventList events;
    // The note starts and ends within the same block, at frames 10 and 200, so each of the
    // repeated blocks takes in a complete note.
    events.addNoteOn(10, 60);
    events.addNoteOff(200, 60);

    // The count sees allocations made inside the module: creating a second instance there shows.
    const std::uint64_t beforeCreate = test::allocationCount();
    // Without this control a counter blind to the module would also report zero for the processing
    // below, and the test would pass without having measured anything.
    IComponent* second = nullptr;
    ASSERT_EQ(plugin->module().factory().createInstance(plugin->classInfo().cid, IComponent::iid, reinterpret_cast<void**>(&second)),
              kResultOk);
    EXPECT_GT(test::allocationCount() - beforeCreate, 0u);
    // createInstance hands over a reference, which has to be given back. The instance under test
    // is held by plugin and is not affected.
    second->release();

    const std::uint64_t before = test::allocationCount();
    // 200 blocks are 51200 frames, enough for work that is not done in each block to come up as
    // well. The process call is the only plug-in call between the two readings of the counter.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(plugin->processBlock(in, out, 256, &changes, &events), kResultOk);
    EXPECT_EQ(test::allocationCount() - before, 0u);
}

// Builds ProcessData by hand and passes it to process() directly, because processBlock takes plain
// channel pointers and a frame count and leaves no room for malformed bus records.
TEST(Bundle, HostileProcessDataIsAnsweredWithoutCrashing) {
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    plugin->start({});
    std::vector<float> samples(512, 0.1f);
    // Both channels, and later input and output too, point at the same 512 samples. The cases ask
    // for 64 frames at most, so the buffer is long enough.
    float* channels[] = {samples.data(), samples.data()};

    AudioBusBuffers stereo{};
    stereo.numChannels = 2;
    stereo.channelBuffers32 = channels;
    // Keeps the pointers of the stereo record and changes only the count, so the mismatch with a
    // stereo input lies in numChannels alone.
    AudioBusBuffers mono = stereo;
    mono.numChannels = 1;
    // Claims two channels while the value-initialised channel pointer stays null.
    AudioBusBuffers noBuffers{};
    noBuffers.numChannels = 2;

    struct Case {
        const char* what;
        AudioBusBuffers in, out;
        int32 samples;
        tresult expected;
    };
    const Case cases[] = {
        {"mismatched channels", stereo, mono, 64, kResultFalse},
        {"missing output buffers", stereo, noBuffers, 64, kInvalidArgument},
        {"zero samples", stereo, stereo, 0, kResultOk},
    };
    for (const Case& c : cases) {
        // Copied because ProcessData wants pointers to records it may write, while the table is
        // const.
        AudioBusBuffers in = c.in, out = c.out;
        // The braces leave the parameter, event and context pointers null, so the cases differ
        // only in their buses and frame counts.
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        data.numSamples = c.samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        EXPECT_EQ(plugin->process(data), c.expected) << c.what;
    }

    // A block without audio still applies its parameter changes, whatever their offsets.
    ParameterChanges changes;
    // The block below has no frames at all, so offset 1000 lies past its end, as any offset would.
    // The value still has to arrive.
    changes.add(kRetune, 1000, 0.25);
    // No buses and no samples: numSamples, numInputs and numOutputs stay 0 and the bus pointers
    // null. Hosts may send such a block just to deliver parameter changes.
    ProcessData empty{};
    empty.symbolicSampleSize = kSample32;
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(plugin->process(empty), kResultOk);
    EXPECT_DOUBLE_EQ(plugin->normalizedValue(kRetune), 0.25);
}

// A stream that moves the first `limit` bytes and then fails, or one that claims to have moved
// more than it was asked for.
class HostileStream final : public FObject, public IBStream {
public:
    // failAfterLimit reports the true count and fails once a transfer falls short; overReport
    // returns success with a count larger than the request.
    enum class Fault { failAfterLimit, overReport };
    // The limit covers the whole life of the stream, not a single call: with a limit of 8, a read
    // of 4 bytes followed by one of 10 yields 4 and 4, and the second call fails.
    HostileStream(std::vector<std::uint8_t> bytes, int32 limit, Fault fault = Fault::failAfterLimit)
        : bytes_(std::move(bytes)), limit_(limit), fault_(fault) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        // The smallest of the request, what is left before the limit and what is left of the data.
        // The outer max keeps the count at zero for a negative request, so memcpy is not handed a
        // huge size.
        const int32 count = std::max(0, std::min({numBytes, limit_ - position_, static_cast<int32>(bytes_.size()) - position_}));
        std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(count));
        position_ += count;
        return finish(count, numBytes, numBytesRead);
    }
    // Discards the data and only counts, so the buffer pointer is not looked at and bytes_ may be
    // empty for a stream that is written to.
    tresult PLUGIN_API write(void*, int32 numBytes, int32* numBytesWritten) override {
        const int32 count = std::max(0, std::min(numBytes, limit_ - position_));
        position_ += count;
        return finish(count, numBytes, numBytesWritten);
    }
    // The stream can only be gone through from front to back; code that has to seek gets a
    // failure.
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = position_;
        return kResultOk;
    }

    // Reference counting comes from FObject, whose count starts at 1. The call sites wrap the new
    // object in owned(), which takes over that first reference, so the stream is freed when the
    // wrapper goes.
    OBJ_METHODS(HostileStream, FObject)
    DEF_INTERFACES_1(IBStream, FObject)
    REFCOUNT_METHODS(FObject)

private:
    // Both directions end here, so reads and writes fail in the same way. In overReport mode a
    // request for 4 bytes is reported as 1004 with kResultOk, whatever was really moved. Otherwise
    // the result is kResultOk only for a complete transfer, and a short one still reports its true
    // count.
    tresult finish(int32 count, int32 wanted, int32* reported) {
        if (fault_ == Fault::overReport) {
            if (reported) *reported = wanted + 1000;
            return kResultOk;
        }
        if (reported) *reported = count;
        return count == wanted ? kResultOk : kResultFalse;
    }

    std::vector<std::uint8_t> bytes_;
    int32 limit_;
    Fault fault_;
    int32 position_ = 0;
};

// A message with any ID (or none) and no attribute list.
class BareMessage final : public FObject, public IMessage {
public:
    // Keeps the pointer and does not copy the text, so the string must outlive the message. The
    // call sites pass a literal or null.
    explicit BareMessage(const char* id) : id_(id) {}
    FIDString PLUGIN_API getMessageID() override { return id_; }
    void PLUGIN_API setMessageID(FIDString) override {}
    // Null even when the ID is one the plug-in may know, so a receiver that goes straight to the
    // attributes would dereference a null pointer.
    IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }

    OBJ_METHODS(BareMessage, FObject)
    DEF_INTERFACES_1(IMessage, FObject)
    REFCOUNT_METHODS(FObject)

private:
    const char* id_;
};

// An answer that is not a result code, mapped onto one: kResultOk for "as the Part says".
tresult expectNoView(IPlugView* view) {
    if (!view) return kResultOk;
    // A view that was created against expectation comes with a reference, which has to be given
    // back even though the case has failed.
    view->release();
    return kResultFalse;
}

// One row of the table: a label for the failure messages, the call to make, and its expected
// result. std::function lets lambdas with and without captures, and those returned by the helpers
// below, share one array.
struct HostileCall {
    const char* what;
    std::function<tresult(Plugin&)> call;
    tresult expected;
};

// Every host-facing call given an unknown or out-of-range index, ID, type, direction or mode, a
// missing pointer or a stream that fails half-way: each answers as its Part says (or invalid
// argument / false where the Part is silent), throws nothing and changes nothing.
TEST(Bundle, HostileCallsAreAnsweredAndChangeNothing) {
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    // State and latency are taken once, before the first call, and compared after each one, so the
    // first call that changes something is named and not just the last.
    const auto state = plugin->saveState();
    ASSERT_TRUE(state);
    const uint32 latency = plugin->latencySamples();

    // These helpers query an interface afresh for each call. IEditController2, IUnitInfo and
    // IConnectionPoint are all asked of the component, so the table counts on one object serving
    // as both component and controller.
    auto unitInfo = [](Plugin& p) { return FUnknownPtr<IUnitInfo>(&p.component()); };
    auto controller2 = [](Plugin& p) { return FUnknownPtr<IEditController2>(&p.component()); };
    auto connection = [](Plugin& p) { return FUnknownPtr<IConnectionPoint>(&p.component()); };
    auto factory3 = [](Plugin& p) { return FUnknownPtr<IPluginFactory3>(&p.module().factory()); };
    // info must come back exactly as it went in.
    auto parameterInfoAt = [](int32 index) {
        // Captures by value, because the helper has long returned when the table's call is made.
        // The helpers below do the same with their arguments.
        return [index](Plugin& p) {
            ParameterInfo info;
            // A pattern that a real record would hardly hold, so even a field set to zero shows up
            // as a change.
            std::memset(&info, 0xA5, sizeof(info));
            const ParameterInfo before = info;
            const tresult result = p.controller().getParameterInfo(index, info);
            // No row expects kInternalError, so returning it makes the row fail even if the result
            // code itself was right. Rows further down use it in the same way.
            return std::memcmp(&info, &before, sizeof(info)) == 0 ? result : kInternalError;
        };
    };
    // The stream offers a genuine state, so the refusal can only come from the stream. The limits
    // in the table are tied to the layout of the state: 6183 is one byte short, which makes a
    // complete state 6184 bytes. When its size or layout changes, those numbers have to be
    // adapted, or the rows would no longer stop where their labels say.
    auto loadFrom = [](int32 limit, HostileStream::Fault fault) {
        return [limit, fault](Plugin& p) {
            auto stream = owned(new HostileStream(*p.saveState(), limit, fault));
            return p.component().setState(stream);
        };
    };
    auto saveInto = [](int32 limit, HostileStream::Fault fault) {
        return [limit, fault](Plugin& p) {
            // Writing needs no bytes to start with; the limit alone decides where it fails. The
            // same state length applies here, so a limit of 3000 stops a little before the middle.
            auto stream = owned(new HostileStream({}, limit, fault));
            return p.component().getState(stream);
        };
    };
    // Only the rate and the sample size vary. Realtime mode and a maximum block of 512 frames stay
    // ordinary, so a refusal points at the value under test.
    auto setup = [](double rate, int32 sampleSize) {
        return [rate, sampleSize](Plugin& p) {
            ProcessSetup s{kRealtime, sampleSize, 512, rate};
            return p.processor().setupProcessing(s);
        };
    };
    // The counts are separate from the vectors so that they can disagree with them. An empty
    // vector is passed as a null pointer, which allows a count of 1 with no array behind it.
    auto arrangements = [](std::vector<SpeakerArrangement> in, int32 inCount, std::vector<SpeakerArrangement> out,
                           int32 outCount) {
        // The vectors are copied into the lambda, and mutable is needed because setBusArrangements
        // takes pointers to non-const arrangements.
        return [=](Plugin& p) mutable {
            return p.processor().setBusArrangements(in.empty() ? nullptr : in.data(), inCount,
                                                    out.empty() ? nullptr : out.data(), outCount);
        };
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Used both as a class ID and as an interface ID that the plug-in is expected not to know.
    const TUID unknownId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const auto stereo = SpeakerArr::kStereo;

    // Bus directions are written Vst::kOutput because plain kOutput finds the parameter ID in kv
    // first. Calls that return a count or a value instead of a code are mapped to kResultOk when
    // it is the expected one. Where an out pointer begins as &p, the callee has to clear it on
    // refusal, or the row yields kInternalError. The row that removes the component handler puts
    // it back itself, so later rows still have one. Lambdas with [&] refer to locals of this test,
    // so the table must not outlive it.
    const HostileCall calls[] = {
        // IEditController
        {"getParameterInfo one past the last", parameterInfoAt(kParamCount), kResultFalse},
        {"getParameterInfo -1", parameterInfoAt(-1), kResultFalse},
        {"getParameterInfo INT_MIN", parameterInfoAt(INT_MIN), kResultFalse},
        {"getParameterInfo INT_MAX", parameterInfoAt(INT_MAX), kResultFalse},
        {"getParamStringByValue unknown ID", [](Plugin& p) { String128 t{}; return p.controller().getParamStringByValue(kParamCount, 0.5, t); }, kInvalidArgument},
        {"getParamStringByValue NaN", [&](Plugin& p) { String128 t{}; return p.controller().getParamStringByValue(kRetune, nan, t); }, kInvalidArgument},
        {"getParamStringByValue no buffer", [](Plugin& p) { return p.controller().getParamStringByValue(kRetune, 0.5, nullptr); }, kInvalidArgument},
        {"getParamValueByString unknown ID", [](Plugin& p) { ParamValue v = 0; char16_t t[] = u"1"; return p.controller().getParamValueByString(0xFFFFFFFF, reinterpret_cast<TChar*>(t), v); }, kInvalidArgument},
        {"getParamValueByString no text", [](Plugin& p) { ParamValue v = 0; return p.controller().getParamValueByString(kRetune, nullptr, v); }, kInvalidArgument},
        {"getParamValueByString unreadable", [](Plugin& p) { ParamValue v = 0; char16_t t[] = u"loud"; return p.controller().getParamValueByString(kOutput, reinterpret_cast<TChar*>(t), v); }, kResultFalse},
        {"setParamNormalized unknown ID", [](Plugin& p) { return p.controller().setParamNormalized(kParamCount, 0.5); }, kInvalidArgument},
        {"setParamNormalized NaN", [&](Plugin& p) { return p.controller().setParamNormalized(kRetune, nan); }, kInvalidArgument},
        {"setParamNormalized -infinity", [&](Plugin& p) { return p.controller().setParamNormalized(kRetune, -inf); }, kInvalidArgument},
        {"getParamNormalized unknown ID", [](Plugin& p) { return p.controller().getParamNormalized(kParamCount) == 0.0 ? kResultOk : kResultFalse; }, kResultOk},
        {"normalizedParamToPlain unknown ID", [](Plugin& p) { return p.controller().normalizedParamToPlain(kParamCount, 0.5) == 0.0 ? kResultOk : kResultFalse; }, kResultOk},
        {"plainParamToNormalized unknown ID", [](Plugin& p) { return p.controller().plainParamToNormalized(kParamCount, 0.5) == 0.0 ? kResultOk : kResultFalse; }, kResultOk},
        {"setComponentState without a stream", [](Plugin& p) { return p.controller().setComponentState(nullptr); }, kNotImplemented},
        {"controller setState without a stream", [](Plugin& p) { return p.controller().setState(nullptr); }, kInvalidArgument},
        {"createView without a name", [](Plugin& p) { return expectNoView(p.controller().createView(nullptr)); }, kResultOk},
        {"createView of an unknown name", [](Plugin& p) { return expectNoView(p.controller().createView("wrapper")); }, kResultOk},
        {"setComponentHandler none", [](Plugin& p) { const tresult r = p.controller().setComponentHandler(nullptr); p.controller().setComponentHandler(&p.handler()); return r; }, kResultTrue},
        // IEditController2
        {"setKnobMode unknown", [&](Plugin& p) { return controller2(p)->setKnobMode(7); }, kInvalidArgument},
        {"setKnobMode negative", [&](Plugin& p) { return controller2(p)->setKnobMode(-1); }, kInvalidArgument},
        {"openHelp", [&](Plugin& p) { return controller2(p)->openHelp(false); }, kResultFalse},
        {"openAboutBox", [&](Plugin& p) { return controller2(p)->openAboutBox(true); }, kResultFalse},
        // IComponent
        {"getBusCount unknown type", [](Plugin& p) { return p.component().getBusCount(7, kInput) == 0 ? kResultOk : kResultFalse; }, kResultOk},
        {"getBusCount unknown direction", [](Plugin& p) { return p.component().getBusCount(kAudio, 7) == 0 ? kResultOk : kResultFalse; }, kResultOk},
        {"getBusInfo past the last bus", [](Plugin& p) { BusInfo b{}; return p.component().getBusInfo(kAudio, kInput, 2, b); }, kInvalidArgument},
        {"getBusInfo negative index", [](Plugin& p) { BusInfo b{}; return p.component().getBusInfo(kEvent, kInput, -1, b); }, kInvalidArgument},
        {"getBusInfo unknown direction", [](Plugin& p) { BusInfo b{}; return p.component().getBusInfo(kAudio, 2, 0, b); }, kInvalidArgument},
        {"getBusInfo unknown type", [](Plugin& p) { BusInfo b{}; return p.component().getBusInfo(9, Vst::kOutput, 0, b); }, kInvalidArgument},
        {"activateBus past the last bus", [](Plugin& p) { return p.component().activateBus(kAudio, kInput, 5, true); }, kInvalidArgument},
        {"activateBus unknown direction", [](Plugin& p) { return p.component().activateBus(kAudio, 2, 0, false); }, kInvalidArgument},
        {"activateBus event output", [](Plugin& p) { return p.component().activateBus(kEvent, Vst::kOutput, 0, true); }, kInvalidArgument},
        {"getControllerClassId", [](Plugin& p) { TUID id{}; return p.component().getControllerClassId(id); }, kNotImplemented},
        {"setIoMode unknown", [](Plugin& p) { return p.component().setIoMode(99); }, kNotImplemented},
        {"getRoutingInfo", [](Plugin& p) { RoutingInfo a{}, b{}; return p.component().getRoutingInfo(a, b); }, kNotImplemented},
        {"setState without a stream", [](Plugin& p) { return p.component().setState(nullptr); }, kInvalidArgument},
        {"getState without a stream", [](Plugin& p) { return p.component().getState(nullptr); }, kInvalidArgument},
        {"setState from a stream that fails at once", loadFrom(0, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"setState from a stream that fails after the header", loadFrom(8, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"setState from a stream that fails inside bank B", loadFrom(4000, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"setState from a stream that fails one byte short", loadFrom(6183, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"setState from a stream that claims too much", loadFrom(6184, HostileStream::Fault::overReport), kResultFalse},
        {"getState into a stream that fails at once", saveInto(0, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"getState into a stream that fails half-way", saveInto(3000, HostileStream::Fault::failAfterLimit), kResultFalse},
        {"getState into a stream that claims too much", saveInto(6184, HostileStream::Fault::overReport), kResultFalse},
        // IAudioProcessor
        {"setBusArrangements without arrays", arrangements({}, 1, {}, 1), kResultFalse},
        {"setBusArrangements negative counts", arrangements({stereo}, -1, {stereo}, -1), kResultFalse},
        {"setBusArrangements 5.1", arrangements({SpeakerArr::k51}, 1, {SpeakerArr::k51}, 1), kResultFalse},
        {"setBusArrangements mono into stereo", arrangements({SpeakerArr::kMono}, 1, {stereo}, 1), kResultFalse},
        {"getBusArrangement past the last bus", [](Plugin& p) { SpeakerArrangement a = 0; return p.processor().getBusArrangement(kInput, 2, a); }, kInvalidArgument},
        {"getBusArrangement unknown direction", [](Plugin& p) { SpeakerArrangement a = 0; return p.processor().getBusArrangement(5, 0, a); }, kInvalidArgument},
        {"canProcessSampleSize unknown", [](Plugin& p) { return p.processor().canProcessSampleSize(2); }, kResultFalse},
        {"setupProcessing 0 Hz", setup(0.0, kSample32), kResultFalse},
        {"setupProcessing negative rate", setup(-48000.0, kSample32), kResultFalse},
        {"setupProcessing NaN rate", setup(nan, kSample32), kResultFalse},
        {"setupProcessing infinite rate", setup(inf, kSample64), kResultFalse},
        {"setupProcessing unknown sample size", setup(48000.0, 7), kResultFalse},
        // IUnitInfo
        {"getUnitInfo 0", [&](Plugin& p) { UnitInfo u{}; return unitInfo(p)->getUnitInfo(0, u); }, kResultFalse},
        {"getUnitInfo -1", [&](Plugin& p) { UnitInfo u{}; return unitInfo(p)->getUnitInfo(-1, u); }, kResultFalse},
        {"getProgramListInfo 0", [&](Plugin& p) { ProgramListInfo l{}; return unitInfo(p)->getProgramListInfo(0, l); }, kResultFalse},
        {"getProgramName without a buffer", [&](Plugin& p) { return unitInfo(p)->getProgramName(0, -1, nullptr); }, kResultFalse},
        {"getProgramInfo without an attribute", [&](Plugin& p) { String128 v{}; return unitInfo(p)->getProgramInfo(-1, 0, nullptr, v); }, kResultFalse},
        {"hasProgramPitchNames", [&](Plugin& p) { return unitInfo(p)->hasProgramPitchNames(3, 3); }, kResultFalse},
        {"getProgramPitchName pitch 300", [&](Plugin& p) { String128 v{}; return unitInfo(p)->getProgramPitchName(0, 0, 300, v); }, kResultFalse},
        {"selectUnit unknown", [&](Plugin& p) { return unitInfo(p)->selectUnit(42); }, kInvalidArgument},
        {"getUnitByBus unknown bus", [&](Plugin& p) { UnitID u = 0; return unitInfo(p)->getUnitByBus(9, 9, -1, -1, u); }, kResultFalse},
        {"setUnitProgramData without data", [&](Plugin& p) { return unitInfo(p)->setUnitProgramData(0, 0, nullptr); }, kResultFalse},
        // IConnectionPoint
        {"connect to nothing", [&](Plugin& p) { return connection(p)->connect(nullptr); }, kInvalidArgument},
        {"disconnect from nothing", [&](Plugin& p) { return connection(p)->disconnect(nullptr); }, kResultFalse},
        {"notify without a message", [&](Plugin& p) { return connection(p)->notify(nullptr); }, kInvalidArgument},
        {"notify a message without an ID", [&](Plugin& p) { auto m = owned(new BareMessage(nullptr)); return connection(p)->notify(m); }, kResultFalse},
        {"notify a text message without attributes", [&](Plugin& p) { auto m = owned(new BareMessage("TextMessage")); return connection(p)->notify(m); }, kResultFalse},
        {"notify a text message without text", [&](Plugin& p) { auto m = owned(new HostMessage()); m->setMessageID("TextMessage"); return connection(p)->notify(m); }, kResultFalse},
        // FUnknown
        {"queryInterface without an out pointer", [](Plugin& p) { return p.component().queryInterface(IComponent::iid, nullptr); }, kInvalidArgument},
        {"queryInterface without an ID", [](Plugin& p) { void* o = &p; const tresult r = p.component().queryInterface(nullptr, &o); return o ? kInternalError : r; }, kInvalidArgument},
        {"queryInterface of an unknown ID", [&](Plugin& p) { void* o = &p; const tresult r = p.component().queryInterface(unknownId, &o); return o ? kInternalError : r; }, kNoInterface},
        // IPluginFactory, IPluginFactory2, IPluginFactory3
        {"factory queryInterface without an ID", [](Plugin& p) { void* o = &p; const tresult r = p.module().factory().queryInterface(nullptr, &o); return o ? kInternalError : r; }, kInvalidArgument},
        {"factory queryInterface without an out pointer", [](Plugin& p) { return p.module().factory().queryInterface(IPluginFactory::iid, nullptr); }, kInvalidArgument},
        {"getFactoryInfo without a record", [](Plugin& p) { return p.module().factory().getFactoryInfo(nullptr); }, kInvalidArgument},
        {"getClassInfo past the last class", [](Plugin& p) { PClassInfo i{}; return p.module().factory().getClassInfo(1, &i); }, kInvalidArgument},
        {"getClassInfo without a record", [](Plugin& p) { return p.module().factory().getClassInfo(0, nullptr); }, kInvalidArgument},
        {"getClassInfo2 -1", [&](Plugin& p) { PClassInfo2 i{}; return factory3(p)->getClassInfo2(-1, &i); }, kInvalidArgument},
        {"getClassInfoUnicode INT_MAX", [&](Plugin& p) { PClassInfoW i{}; return factory3(p)->getClassInfoUnicode(INT_MAX, &i); }, kInvalidArgument},
        {"createInstance without a class ID", [](Plugin& p) { void* o = nullptr; return p.module().factory().createInstance(nullptr, IComponent::iid, &o); }, kInvalidArgument},
        {"createInstance without an interface ID", [](Plugin& p) { void* o = nullptr; return p.module().factory().createInstance(p.classInfo().cid, nullptr, &o); }, kInvalidArgument},
        {"createInstance without an out pointer", [](Plugin& p) { return p.module().factory().createInstance(p.classInfo().cid, IComponent::iid, nullptr); }, kInvalidArgument},
        {"createInstance of an unknown class", [&](Plugin& p) { void* o = &p; const tresult r = p.module().factory().createInstance(unknownId, IComponent::iid, &o); return o ? kInternalError : r; }, kNoInterface},
        {"createInstance of an unknown interface", [&](Plugin& p) { void* o = &p; const tresult r = p.module().factory().createInstance(p.classInfo().cid, unknownId, &o); return o ? kInternalError : r; }, kNoInterface},
    };
    // The calls run one after another on the same instance, so each also meets whatever the
    // earlier ones left behind. EXPECT rather than ASSERT lets the rest of the table run after a
    // failure.
    for (const HostileCall& c : calls) {
        // If the call throws, result keeps this value, which no row expects, and the second check
        // fails along with the first.
        tresult result = kInternalError;
        EXPECT_NO_THROW(result = c.call(*plugin)) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        // Saves through the plug-in's own getState, so this also shows that saving still works
        // after a stream that failed half-way.
        EXPECT_EQ(plugin->saveState(), state) << c.what << " changed the state";
        EXPECT_EQ(plugin->latencySamples(), latency) << c.what;
        // Matters above all after selectUnit(42): the refused unit must not have become the
        // selected one.
        EXPECT_EQ(unitInfo(*plugin)->getSelectedUnit(), kRootUnitId) << c.what;
        // Starts at 0, which is no stereo arrangement, so a call that leaves it untouched cannot
        // satisfy the check below. The refused bus arrangements, mono and 5.1 among them, must not
        // have replaced the stereo main input.
        SpeakerArrangement main = 0;
        EXPECT_EQ(plugin->processor().getBusArrangement(kInput, 0, main), kResultTrue) << c.what;
        EXPECT_EQ(main, SpeakerArrangement(stereo)) << c.what;
    }
    // The first start in this test, so the table ran on an instance that was not yet processing.
    // After the refused setups the plug-in must still accept an ordinary one.
    plugin->start({});
}

} // namespace
} // namespace kv::host
