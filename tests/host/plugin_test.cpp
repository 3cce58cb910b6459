// The host's plug-in driver against the probe effect linked into this program.
#include "host/plugin.h"

#include "tests/support/allocation_counter.h"
#include "probe_plugin.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <array>
#include <vector>

namespace kv::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Adopts a newly created factory on every call and picks the class by its exact name. The local
// module reference ends on return, yet the teardown logs below show "factory released" only when
// the plug-in is reset, so the plug-in keeps the module alive. An unknown name records a failure
// and returns null, which callers that check can stop on.
std::unique_ptr<Plugin> createProbe(const std::string& className) {
    std::shared_ptr<Module> module = Module::adopt(probe::createFactory(), "probe");
    for (const ClassInfo& info : module->classes()) {
        if (info.name == className) return Plugin::create(module, info);
    }
    ADD_FAILURE() << "no class " << className;
    return nullptr;
}

const probe::ProcessRecord& record(Plugin& plugin) { return probe::recordOf(plugin.component()); }

// Owns the sample buffers together with the channel pointer arrays that processBlock takes.
// Members are initialised in declaration order, so the vectors must stay ahead of in and out,
// whose initialisers read their data pointers. A copied block would still point into the source's
// buffers. Samples start at zero, which counts as silence until a test writes to them.
struct StereoBlock {
    explicit StereoBlock(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)),
                                       outLeft(left.size()), outRight(left.size()) {}
    std::vector<float> left, right, outLeft, outRight;
    std::array<const float*, 2> in{left.data(), right.data()};
    std::array<float*, 2> out{outLeft.data(), outRight.data()};
};

TEST(PluginLoading, SingleComponentEffectIsItsOwnControllerAndGetsTheHostContext) {
    // The log is shared between tests, so it is emptied before creation to leave only this
    // plug-in's calls.
    probe::lifecycleLog().clear();
    auto plugin = createProbe("Probe Single");
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->singleComponent());
    // Asks the component for its controller interface; an equal pointer shows that one object
    // plays both roles. That is why the log below has a single initialize and no connect entries.
    FUnknownPtr<IEditController> same(&plugin->component());
    EXPECT_EQ(static_cast<IEditController*>(same), &plugin->controller());
    const std::vector<std::string> expected{"initialize by Kelvora test host", "setComponentHandler"};
    EXPECT_EQ(probe::lifecycleLog(), expected);
}

TEST(PluginLoading, SplitEffectGetsItsControllerConnectedAndStartedFromTheComponentState) {
    probe::lifecycleLog().clear();
    auto plugin = createProbe("Probe Split");
    ASSERT_TRUE(plugin);
    EXPECT_FALSE(plugin->singleComponent());
    EXPECT_TRUE(probe::controllerConnected(plugin->controller()));
    // 0.625 is the gain the component itself saves, as the state test below confirms, so the
    // controller can be seen to start from the component's value.
    EXPECT_DOUBLE_EQ(probe::controllerStateGain(plugin->controller()), 0.625) << "the component's getState reached setComponentState";
    // Both halves are initialised before they are connected, and the handler is set last, so
    // neither half is wired to an uninitialised partner.
    const std::vector<std::string> expected{"initialize by Kelvora test host", "controller initialize", "component connect", "controller connect",
                                            "setComponentHandler"};
    EXPECT_EQ(probe::lifecycleLog(), expected);

    probe::lifecycleLog().clear();
    plugin.reset();
    // Teardown runs the other way: the handler is taken away first, the halves are disconnected,
    // the controller terminates before the component, and the factory goes last. Nothing was
    // started here, so no setProcessing or setActive entries appear.
    const std::vector<std::string> teardown{"setComponentHandler null", "component disconnect", "controller disconnect",
                                            "controller terminate", "terminate", "factory released"};
    EXPECT_EQ(probe::lifecycleLog(), teardown);
}

TEST(PluginState, SavedStateComesFromTheComponentAndLoadingReachesTheController) {
    auto plugin = createProbe("Probe Split");
    const auto saved = plugin->saveState();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), sizeof(double));
    double gain = 0.0;
    // The state is the raw bytes of one double; memcpy reads them without relying on the alignment
    // of the byte vector.
    std::memcpy(&gain, saved->data(), sizeof gain);
    EXPECT_DOUBLE_EQ(gain, 0.625);

    std::vector<std::uint8_t> state(sizeof(double));
    const double quarter = 0.25;
    std::memcpy(state.data(), &quarter, sizeof quarter);
    probe::lifecycleLog().clear();
    EXPECT_EQ(plugin->loadState(state), kResultOk);
    EXPECT_EQ(probe::lifecycleLog(), std::vector<std::string>{"setState 0.25"});
    EXPECT_DOUBLE_EQ(probe::controllerStateGain(plugin->controller()), 0.25) << "the controller was offered the state after the component";

    // Three bytes cannot hold a double. The component's refusal comes back as the result of
    // loadState, and the controller keeps 0.25, so the two halves do not drift apart.
    EXPECT_EQ(plugin->loadState({1, 2, 3}), kResultFalse) << "a short state is the component's to refuse";
    EXPECT_DOUBLE_EQ(probe::controllerStateGain(plugin->controller()), 0.25) << "a refused state is not passed on";
}

TEST(PluginLifecycle, StartAndTeardownFollowTheCallingOrderOfAHost) {
    auto plugin = createProbe("Probe Single");
    probe::lifecycleLog().clear();
    ProcessConfig config;
    config.sampleRate = 44100.0;
    config.maxBlockFrames = 256;
    config.use64Bit = true;
    config.offline = true;
    plugin->start(config);
    EXPECT_TRUE(plugin->active());
    EXPECT_TRUE(plugin->processing());
    plugin.reset();
    // The set-up entry lists sample rate, largest block, sample size and process mode; 1 is
    // kSample64 and 2 is kOffline. The test never calls stop, so the entries from "setProcessing
    // 0" on come from destroying a running plug-in: processing ends before deactivation, and both
    // come before terminate.
    const std::vector<std::string> expected{"setupProcessing 44100 256 1 2", "setActive 1", "setProcessing 1", "setProcessing 0",
                                            "setActive 0", "setComponentHandler null", "terminate", "factory released"};
    EXPECT_EQ(probe::lifecycleLog(), expected);
}

TEST(PluginLifecycle, LatencyRestartReactivatesAndResumesProcessing) {
    auto plugin = createProbe("Probe Single");
    plugin->start({});
    probe::setLatency(plugin->component(), 480);
    plugin->handler().restartComponent(kLatencyChanged);
    // Cleared after the restart request and before it is handled. Had restartComponent acted at
    // once, its calls would be wiped here and the expected list would not match, so this also
    // checks that the work waits for handleRestartRequests.
    probe::lifecycleLog().clear();
    EXPECT_EQ(plugin->handleRestartRequests(), kLatencyChanged);
    const std::vector<std::string> expected{"setProcessing 0", "setActive 0", "setActive 1", "setProcessing 1"};
    EXPECT_EQ(probe::lifecycleLog(), expected);
    // The new latency is read once the plug-in has been through the off and on cycle.
    EXPECT_EQ(plugin->latencySamples(), 480u);
    EXPECT_TRUE(plugin->processing());

    probe::lifecycleLog().clear();
    plugin->handler().restartComponent(kParamValuesChanged);
    EXPECT_EQ(plugin->handleRestartRequests(), kParamValuesChanged);
    EXPECT_TRUE(probe::lifecycleLog().empty()) << "a value change needs no reactivation";
}

TEST(PluginLifecycle, RefusedSetUpThrowsAndLeavesThePluginInactive) {
    auto plugin = createProbe("Probe Single");
    ProcessConfig config;
    // A rate the probe turns down. The failure surfaces as an exception from start, and the
    // plug-in must not be left half started.
    config.sampleRate = 4000.0;
    EXPECT_THROW(plugin->start(config), HostError);
    EXPECT_FALSE(plugin->active());
}

TEST(PluginBuses, InactiveSideChainHasNoChannelsUntilActivated) {
    auto plugin = createProbe("Probe Single");
    // Indexes count separately for each media type and direction, so "Notes" is event input 0
    // while "Side" is audio input 1. An unknown name gives an empty result, which differs from a
    // valid index 0.
    EXPECT_EQ(plugin->findBus(kAudio, kInput, "Side"), 1);
    EXPECT_EQ(plugin->findBus(kEvent, kInput, "Notes"), 0);
    EXPECT_FALSE(plugin->findBus(kAudio, kInput, "Beat"));
    ASSERT_EQ(plugin->setBusArrangements({SpeakerArr::kMono, SpeakerArr::kStereo}, {SpeakerArr::kMono}), kResultOk);
    plugin->start({});
    EXPECT_EQ(plugin->channelCount(kInput, 0), 1);
    // The side bus was arranged as stereo above, but while inactive it reports no channels.
    EXPECT_EQ(plugin->channelCount(kInput, 1), 0);
    EXPECT_EQ(plugin->channelCount(kOutput, 0), 1);

    std::vector<float> in(64, 0.5f), out(64, 0.0f);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    ASSERT_EQ(plugin->processBlock(inputs, outputs, 64), kResultOk);
    // The inactive bus still takes its place in the input array, with zero channels, so the bus
    // indexes the plug-in sees do not shift.
    EXPECT_EQ(record(*plugin).numInputs, 2);
    EXPECT_EQ(record(*plugin).inputChannels[1], 0);

    // The bus is switched on between stop and the next start, and the channel count then goes from
    // 0 to 2.
    plugin->stop();
    ASSERT_EQ(plugin->activateBus(kAudio, kInput, 1, true), kResultOk);
    plugin->start({});
    EXPECT_EQ(plugin->channelCount(kInput, 1), 2);
    std::vector<float> side(64, -0.25f);
    const float* sideChannels[] = {side.data(), side.data()};
    plugin->setSideChain(sideChannels);
    ASSERT_EQ(plugin->processBlock(inputs, outputs, 64), kResultOk);
    EXPECT_EQ(record(*plugin).inputChannels[1], 2);
    EXPECT_FLOAT_EQ(static_cast<float>(record(*plugin).sideChainFirstSample), -0.25f);
    // The main input passes through alone; adding the side chain would have given 0.5 - 0.25 =
    // 0.25.
    EXPECT_FLOAT_EQ(out[10], 0.5f);
}

TEST(PluginProcessing, QueuedParameterGoesInAtOffsetZeroAheadOfTheCallersPoints) {
    auto plugin = createProbe("Probe Single");
    plugin->start({});
    ASSERT_EQ(plugin->setParameter(probe::kGainId, 0.5), kResultOk);
    // The new value can be read back at once, before any block has carried it to the processor.
    EXPECT_DOUBLE_EQ(plugin->normalizedValue(probe::kGainId), 0.5);

    ParameterChanges changes;
    changes.add(probe::kGainId, 10, 0.25);
    changes.add(probe::kModeId, 100, 1.0);
    StereoBlock block(128);
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 128, &changes), kResultOk);
    const probe::ProcessRecord& r = record(*plugin);
    // The merged list is gain 0.5 at offset 0, gain 0.25 at 10 and mode 1.0 at 100. The queued
    // value comes first, so the caller's later point for the same parameter still has the last
    // word.
    ASSERT_EQ(r.pointCount, 3);
    EXPECT_EQ(r.points[0].id, probe::kGainId);
    EXPECT_EQ(r.points[0].sampleOffset, 0);
    EXPECT_DOUBLE_EQ(r.points[0].value, 0.5);
    EXPECT_EQ(r.points[1].sampleOffset, 10);
    EXPECT_DOUBLE_EQ(r.points[1].value, 0.25);
    EXPECT_EQ(r.points[2].id, probe::kModeId);
    EXPECT_EQ(r.points[2].sampleOffset, 100);

    // The first block used up the queued value, so there is nothing to merge and the caller's own
    // object is handed over, as the address comparison shows. With no caller list either, the
    // plug-in gets no changes at all.
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 128, &changes), kResultOk);
    EXPECT_EQ(record(*plugin).changes, &changes) << "with nothing queued the caller's list goes through as it is";
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 128), kResultOk);
    EXPECT_FALSE(record(*plugin).changesGiven);
}

TEST(PluginProcessing, EditGestureIsRecordedInOrderAndItsValueReachesTheProcessor) {
    auto plugin = createProbe("Probe Split");
    plugin->start({});
    // The edit starts in the controller and setParameter is never called, so the value can only
    // reach the separate processor through the host's handler, which records the gesture and
    // queues the performed value for the next block.
    probe::simulateEdit(plugin->controller(), probe::kGainId, 0.75);
    const auto& calls = plugin->handler().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, HandlerCall::Kind::beginEdit);
    EXPECT_EQ(calls[1].kind, HandlerCall::Kind::performEdit);
    EXPECT_DOUBLE_EQ(calls[1].value, 0.75);
    EXPECT_EQ(calls[2].kind, HandlerCall::Kind::endEdit);
    EXPECT_EQ(calls[2].id, probe::kGainId);

    StereoBlock block(32);
    std::fill(block.left.begin(), block.left.end(), 1.0f);
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 32), kResultOk);
    ASSERT_EQ(record(*plugin).pointCount, 1);
    EXPECT_DOUBLE_EQ(record(*plugin).points[0].value, 0.75);
    // An input of 1.0 times the gain of 0.75, already in force at the first sample.
    EXPECT_FLOAT_EQ(block.outLeft[0], 0.75f) << "the split processor applied the performed gain";
}

TEST(PluginProcessing, ComponentHandlerRecordsRestartsDirtyAndGroups) {
    auto plugin = createProbe("Probe Single");
    ComponentHandler& handler = plugin->handler();
    handler.startGroupEdit();
    handler.setDirty(true);
    handler.restartComponent(kLatencyChanged);
    handler.restartComponent(kParamValuesChanged);
    handler.finishGroupEdit();
    // Two group calls, one setDirty and two restarts make five entries, with setDirty at index 1.
    // Its boolean is stored in flags as 1.
    ASSERT_EQ(handler.calls().size(), 5u);
    EXPECT_EQ(handler.calls()[1].kind, HandlerCall::Kind::setDirty);
    EXPECT_EQ(handler.calls()[1].flags, 1);
    // Requests gather as a bitwise OR until taken, and taking them clears them, so the second call
    // gives 0 and no restart is handled twice.
    EXPECT_EQ(handler.takeRestartFlags(), kLatencyChanged | kParamValuesChanged);
    EXPECT_EQ(handler.takeRestartFlags(), 0);
}

TEST(PluginProcessing, EventsAndContextArriveAndTheContextAdvancesPerBlock) {
    auto plugin = createProbe("Probe Single");
    ProcessConfig config;
    config.sampleRate = 48000.0;
    config.maxBlockFrames = 480;
    plugin->start(config);
    plugin->setTempo(90.0);
    EventList events;
    // Added out of time order on purpose: the note-off at 300 goes in before the note-on at 5, and
    // the plug-in must still receive them sorted by offset.
    events.addNoteOff(300, 60);
    events.addNoteOn(5, 60, 1.0f);
    StereoBlock block(480);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 480, nullptr, &events), kResultOk);

    const probe::ProcessRecord& r = record(*plugin);
    // The same list is sent with three blocks, yet the count is 2, because the record describes
    // the latest block and not a running total.
    ASSERT_EQ(r.eventCount, 2);
    EXPECT_EQ(r.events[0].sampleOffset, 5);
    EXPECT_EQ(r.events[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(r.events[1].type, Event::kNoteOffEvent);
    ASSERT_TRUE(r.contextGiven);
    // The third block starts 960 samples in: 0.02 s at 90 BPM is 0.03 quarter notes.
    EXPECT_EQ(r.context.projectTimeSamples, 960);
    EXPECT_NEAR(r.context.projectTimeMusic, 0.03, 1e-12);
    EXPECT_DOUBLE_EQ(r.context.tempo, 90.0);
    EXPECT_DOUBLE_EQ(r.context.sampleRate, 48000.0);
    const uint32 required = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kPlaying;
    // Masking first lets the context carry further flags without failing the check.
    EXPECT_EQ(r.context.state & required, required);

    plugin->setProcessContextEnabled(false);
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 480), kResultOk);
    EXPECT_FALSE(record(*plugin).contextGiven);
}

TEST(PluginProcessing, SilenceFlagsAreComputedForInputsAndReadBackForOutputs) {
    auto plugin = createProbe("Probe Single");
    plugin->start({});
    StereoBlock block(64);
    // Only the last sample is non-zero, so a scan that stopped early would wrongly flag the left
    // channel. Bit 0 stands for left and bit 1 for right, which gives 0b10.
    block.left[63] = 0.1f;
    ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 64), kResultOk);
    EXPECT_EQ(record(*plugin).inputSilence[0], 0b10u) << "only the right channel is all zero";
    EXPECT_EQ(plugin->outputSilenceFlags(0), 0b10u) << "the probe passes its input flags on";

    // The sample type is spelled out because it cannot be deduced from nullptr. Absent input is
    // accepted and flagged silent on both channels.
    ASSERT_EQ(plugin->processBlock<float>(nullptr, nullptr, 64), kResultOk);
    EXPECT_EQ(record(*plugin).inputSilence[0], 0b11u) << "no input is silence";
    EXPECT_EQ(plugin->outputSilenceFlags(7), 0u);
}

TEST(PluginProcessing, WrongSampleTypeOrBlockSizeIsRefusedWithoutCallingThePlugin) {
    auto plugin = createProbe("Probe Single");
    std::vector<double> samples(1024, 0.0);
    const double* in[] = {samples.data(), samples.data()};
    double* out[] = {samples.data(), samples.data()};
    EXPECT_EQ(plugin->processBlock(in, out, 16), kInvalidArgument) << "before setupProcessing";
    plugin->start({});
    EXPECT_EQ(plugin->processBlock(in, out, 16), kInvalidArgument) << "64-bit buffers in a 32-bit set-up";
    // The buffers hold 1024 frames, so 513 is refused for exceeding the configured block limit and
    // not for lack of room.
    StereoBlock block(1024);
    EXPECT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 513), kInvalidArgument);
    EXPECT_EQ(plugin->processBlock(block.in.data(), block.out.data(), -1), kInvalidArgument);
    // The call count is still zero after four refusals, so the arguments are checked before the
    // plug-in is reached.
    EXPECT_EQ(record(*plugin).calls, 0);
    EXPECT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 0), kResultOk) << "a zero-sample block is legal";
    EXPECT_EQ(record(*plugin).numSamples, 0);
}

TEST(PluginProcessing, SixtyFourBitBlocksCarryTheSamplesUnchanged) {
    auto plugin = createProbe("Probe Single");
    ProcessConfig config;
    config.use64Bit = true;
    plugin->start(config);
    std::vector<double> left(100), right(100), outLeft(100), outRight(100);
    for (int i = 0; i < 100; ++i) {
        // Values such as 1/3 have no exact binary form, so a detour through float would round them
        // and the exact vector comparisons below would fail.
        left[static_cast<std::size_t>(i)] = 1.0 / (i + 3);
        right[static_cast<std::size_t>(i)] = -1.0 / (i + 7);
    }
    const double* in[] = {left.data(), right.data()};
    double* out[] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(plugin->processBlock(in, out, 100), kResultOk);
    EXPECT_EQ(record(*plugin).symbolicSampleSize, kSample64);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
}

TEST(PluginProcessing, PreparedBlockCanBeAlteredBeforeItIsProcessed) {
    auto plugin = createProbe("Probe Single");
    plugin->start({});
    StereoBlock block(64);
    std::optional<ProcessData> data = plugin->prepareBlock(block.in.data(), block.out.data(), 64);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->numInputs, 2);
    // The prepared data points straight at the caller's buffers, so these must outlive the later
    // process call.
    EXPECT_EQ(data->inputs[0].channelBuffers32[1], block.right.data());
    EXPECT_EQ(data->outputs[0].channelBuffers32[0], block.outLeft.data());
    EXPECT_NE(data->outputParameterChanges, nullptr);
    EXPECT_EQ(plugin->processContext().projectTimeSamples, 0) << "preparing does not advance the context";

    // The block is all zeros, for which the computed flags would be 0b11. Seeing 0b01 arrive,
    // along with 16 frames in place of 64, shows that process uses the edited data and does not
    // work it out again.
    data->inputs[0].silenceFlags = 0b01;
    data->numSamples = 16;
    ASSERT_EQ(plugin->process(*data), kResultOk);
    EXPECT_EQ(record(*plugin).inputSilence[0], 0b01u);
    EXPECT_EQ(record(*plugin).numSamples, 16);
    // Over the block limit, prepareBlock returns an empty optional, so the result has to be tested
    // before use.
    EXPECT_FALSE(plugin->prepareBlock(block.in.data(), block.out.data(), 513));
}

TEST(PluginProcessing, RawProcessDataReachesThePluginUntouched) {
    auto plugin = createProbe("Probe Single");
    plugin->start({});
    // Value-initialised, so there are no buses, lists or context. The plug-in sees zero inputs,
    // which shows that process does not fill in what the caller left out.
    ProcessData data{};
    data.numSamples = 77;
    data.symbolicSampleSize = kSample32;
    EXPECT_EQ(plugin->process(data), kResultOk);
    EXPECT_EQ(record(*plugin).numSamples, 77);
    EXPECT_EQ(record(*plugin).numInputs, 0);
}

TEST(PluginProcessing, ProcessBlockAllocatesNothingOnceStarted) {
    auto plugin = createProbe("Probe Single");
    ProcessConfig config;
    config.maxBlockFrames = 256;
    plugin->start(config);
    StereoBlock block(256);
    ParameterChanges changes;
    EventList events;
    for (int i = 0; i < 4; ++i) changes.add(probe::kModeId, i * 50, 0.5);
    events.addNoteOn(3, 60);

    // Proves that the counter is live before zero is trusted as a result. The operator functions
    // are called directly because a plain new and delete pair may legally be optimised away.
    const std::uint64_t counterCheck = test::allocationCount();
    ::operator delete(::operator new(16));
    ASSERT_EQ(test::allocationCount() - counterCheck, 1u) << "the counter sees this program's allocations";

    // Queued values merged with the caller's list, events and the context: all from storage
    // sized at set-up.
    const std::uint64_t before = test::allocationCount();
    // There is no warm-up block, so the very first one must already be free of allocations.
    for (int i = 0; i < 50; ++i) {
        // Queuing a value in every round, from 0.5 up to 0.99, forces the merge with the caller's
        // list each time; otherwise that list would be passed straight through and the merge would
        // go untested.
        plugin->setParameter(probe::kGainId, 0.5 + i * 0.01);
        ASSERT_EQ(plugin->processBlock(block.in.data(), block.out.data(), 256, &changes, &events), kResultOk);
    }
    EXPECT_EQ(test::allocationCount() - before, 0u);
}

} // namespace
} // namespace kv::host
