// The test host driving the built Kelvora bundle the way a DAW does.
#include "host/plugin.h"
#include "host/strings.h"

#include "tests/support/allocation_counter.h"

#include "engine/param_ids.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

namespace kv::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::unique_ptr<Plugin> loadBundle() {
    const std::string path = defaultBundlePath();
    if (path.empty() || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "KV_BUNDLE does not name a built bundle: \"" << path << "\"";
        return nullptr;
    }
    return Plugin::load(path);
}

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
    std::set<std::string> titles;
    for (int32 i = 0; i < plugin->parameterCount(); ++i) {
        const auto info = plugin->parameterInfo(i);
        ASSERT_TRUE(info);
        titles.insert(toUtf8(info->title, 128));
    }
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kParamCount));
    EXPECT_EQ(plugin->findParameter("Bypass"), static_cast<ParamID>(kBypass));
    EXPECT_EQ(plugin->findParameter("Step note 17"), static_cast<ParamID>(stepNoteId(17)));
}

TEST(Bundle, StateSavedFromOneInstanceRestoresAnother) {
    auto first = loadBundle();
    ASSERT_TRUE(first);
    const auto key = first->findParameter("Key");
    ASSERT_TRUE(key);
    ASSERT_EQ(first->setParameter(*key, *first->parseValue(*key, "D")), kResultOk);
    const auto state = first->saveState();
    ASSERT_TRUE(state);

    auto second = loadBundle();
    ASSERT_EQ(second->valueText(*key, second->normalizedValue(*key)), "C");
    EXPECT_EQ(second->loadState(*state), kResultOk);
    EXPECT_EQ(second->valueText(*key, second->normalizedValue(*key)), "D");
    EXPECT_NE(second->loadState({'n', 'o', 'p', 'e'}), kResultOk);
    EXPECT_EQ(second->valueText(*key, second->normalizedValue(*key)), "D") << "a refused state changes nothing";
}

struct BypassCase {
    const char* name;
    int channels;
    bool use64Bit;
    int32 blockFrames;
};

void PrintTo(const BypassCase& c, std::ostream* os) { *os << c.name; }

class BundleBypass : public ::testing::TestWithParam<BypassCase> {};

// With "Bypass" on, the effect hands the input back after its latency and nothing else.
TEST_P(BundleBypass, OutputIsTheInputDelayedByTheReportedLatency) {
    const BypassCase& c = GetParam();
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    const SpeakerArrangement layout = c.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    ASSERT_EQ(plugin->setBusArrangements({layout, SpeakerArr::kStereo}, {layout}), kResultOk);
    const auto bypass = plugin->findParameter("Bypass");
    ASSERT_TRUE(bypass);
    const auto on = plugin->parseValue(*bypass, "On");
    ASSERT_TRUE(on);
    ASSERT_EQ(plugin->setParameter(*bypass, *on), kResultOk);
    ProcessConfig config;
    config.sampleRate = 48000.0;
    config.maxBlockFrames = c.blockFrames;
    config.use64Bit = c.use64Bit;
    plugin->start(config);
    const auto latency = static_cast<std::size_t>(plugin->latencySamples());
    ASSERT_GT(latency, 0u);

    const unsigned seed = 20261230;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    const std::size_t total = latency + 4096;
    std::vector<std::vector<double>> input(static_cast<std::size_t>(c.channels), std::vector<double>(total));
    for (auto& channel : input) {
        for (double& x : channel) x = static_cast<float>(noise(random));
    }
    std::vector<std::vector<double>> output(input.size(), std::vector<double>(total, 99.0));

    auto run = [&]<typename Sample>(Sample) {
        const auto block = static_cast<std::size_t>(c.blockFrames);
        std::vector<std::vector<Sample>> in(input.size(), std::vector<Sample>(block)), out = in;
        std::vector<const Sample*> inPointers;
        std::vector<Sample*> outPointers;
        for (std::size_t ch = 0; ch < in.size(); ++ch) {
            inPointers.push_back(in[ch].data());
            outPointers.push_back(out[ch].data());
        }
        for (std::size_t at = 0; at < total; at += block) {
            const std::size_t count = std::min(block, total - at);
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                for (std::size_t i = 0; i < count; ++i) in[ch][i] = static_cast<Sample>(input[ch][at + i]);
            ASSERT_EQ(plugin->processBlock(inPointers.data(), outPointers.data(), static_cast<int32>(count)), kResultOk);
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                for (std::size_t i = 0; i < count; ++i) output[ch][at + i] = static_cast<double>(out[ch][i]);
        }
    };
    if (c.use64Bit) run(0.0); else run(0.0f);

    for (std::size_t ch = 0; ch < input.size(); ++ch) {
        for (std::size_t i = 0; i < latency; ++i) ASSERT_EQ(output[ch][i], 0.0) << "channel " << ch << " frame " << i << " seed " << seed;
        for (std::size_t i = latency; i < total; ++i)
            ASSERT_EQ(output[ch][i], input[ch][i - latency]) << "channel " << ch << " frame " << i << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BundleBypass,
                         ::testing::Values(BypassCase{"Mono32", 1, false, 512}, BypassCase{"Stereo32OddBlocks", 2, false, 77},
                                           BypassCase{"Stereo64", 2, true, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    changes.add(kRetune, 0, 0.2);
    changes.add(kRetune, 128, 0.6);
    changes.add(kFormant, 64, 0.7);
    EventList events;
    events.addNoteOn(10, 60);
    events.addNoteOff(200, 60);

    // The count sees allocations made inside the module: creating a second instance there shows.
    const std::uint64_t beforeCreate = test::allocationCount();
    IComponent* second = nullptr;
    ASSERT_EQ(plugin->module().factory().createInstance(plugin->classInfo().cid, IComponent::iid, reinterpret_cast<void**>(&second)),
              kResultOk);
    EXPECT_GT(test::allocationCount() - beforeCreate, 0u);
    second->release();

    const std::uint64_t before = test::allocationCount();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(plugin->processBlock(in, out, 256, &changes, &events), kResultOk);
    EXPECT_EQ(test::allocationCount() - before, 0u);
}

TEST(Bundle, HostileProcessDataIsAnsweredWithoutCrashing) {
    auto plugin = loadBundle();
    ASSERT_TRUE(plugin);
    plugin->start({});
    std::vector<float> samples(512, 0.1f);
    float* channels[] = {samples.data(), samples.data()};

    AudioBusBuffers stereo{};
    stereo.numChannels = 2;
    stereo.channelBuffers32 = channels;
    AudioBusBuffers mono = stereo;
    mono.numChannels = 1;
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
        AudioBusBuffers in = c.in, out = c.out;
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
    changes.add(kRetune, 1000, 0.25);
    ProcessData empty{};
    empty.symbolicSampleSize = kSample32;
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(plugin->process(empty), kResultOk);
    EXPECT_DOUBLE_EQ(plugin->normalizedValue(kRetune), 0.25);
}

} // namespace
} // namespace kv::host
