/*
 * Loads one plug-in, takes it through its lifecycle and feeds it audio blocks. load picks a class
 * and hands it to create, which builds and joins component, processor and controller; start then
 * configures and activates them, and stop or the destructor undoes that. Bus activity flags and
 * the last accepted configuration feed prepareBuffers, which sizes the channel tables and fallback
 * memory the block path uses. processBlock binds the caller's channels through prepareBlock, calls
 * the processor and moves the context on. Parameter edits from setParameter and from the
 * controller's handler gather in pending_ until the next prepared block takes them.
 */
#include "host/plugin.h"

#include "host/strings.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <type_traits>

namespace kv::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Handed to initialize as the host context, so a plug-in that asks for the host's name gets this
// one instead of the SDK's default.
class KelvoraHostApplication final : public HostApplication {
public:
    tresult PLUGIN_API getName(String128 name) override {
        copyToBuffer("Kelvora test host", name, 128);
        return kResultOk;
    }
};

// Compares by value, so -0.0 counts as silent and a NaN does not. Zero frames give true, as no
// sample contradicts it.
template <typename Sample>
bool allZero(const Sample* samples, int32 frames) noexcept {
    for (int32 i = 0; i < frames; ++i) {
        if (samples[i] != Sample(0)) return false;
    }
    return true;
}

} // namespace

Plugin::Plugin() = default;

std::unique_ptr<Plugin> Plugin::load(const std::string& bundleOrBinary, std::string_view className) {
    std::shared_ptr<Module> module = Module::load(bundleOrBinary);
    // An empty className takes the first class in the audio effect category. A given name is
    // matched exactly without a look at the category, and the first of several equal names wins.
    for (const ClassInfo& info : module->classes()) {
        const bool wanted = className.empty() ? info.category == kVstAudioEffectClass : info.name == className;
        if (wanted) return create(module, info);
    }
    if (className.empty()) throw HostError(module->binaryPath() + " offers no audio effect class");
    throw HostError(module->binaryPath() + " has no class named " + std::string(className));
}

std::unique_ptr<Plugin> Plugin::create(std::shared_ptr<Module> module, const ClassInfo& effectClass) {
    // The object exists before the first step that can throw, so on an error its destructor undoes
    // what the flags say was reached.
    std::unique_ptr<Plugin> plugin(new Plugin());
    Plugin& p = *plugin;
    p.module_ = std::move(module);
    p.classInfo_ = effectClass;
    p.hostContext_ = std::make_unique<KelvoraHostApplication>();
    p.handler_ = owned(new ComponentHandler());
    const std::string where = p.module_->binaryPath() + ": ";

    IPluginFactory& factory = p.module_->factory();
    IComponent* component = nullptr;
    if (factory.createInstance(effectClass.cid, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk ||
        component == nullptr)
        throw HostError(where + "cannot create the component of " + effectClass.name);
    // owned takes over the reference createInstance returned without adding one, so the IPtr's
    // release balances it.
    p.component_ = owned(component);
    if (p.component_->initialize(p.hostContext_.get()) != kResultOk) throw HostError(where + "component refused initialize");
    // Set only after initialize succeeds, because the destructor pairs terminate with this flag.
    p.componentInitialized_ = true;

    p.processor_ = FUnknownPtr<IAudioProcessor>(p.component_);
    if (!p.processor_) throw HostError(where + effectClass.name + " is not an audio processor");

    // A component that also answers for IEditController is its own controller. It has had its
    // initialize call above, so controllerInitialized_ stays false and the destructor terminates
    // the object once.
    p.controller_ = FUnknownPtr<IEditController>(p.component_);
    p.singleComponent_ = static_cast<bool>(p.controller_);
    if (!p.singleComponent_) {
        TUID controllerId{};
        if (p.component_->getControllerClassId(controllerId) != kResultOk)
            throw HostError(where + "component names no edit controller");
        IEditController* controller = nullptr;
        if (factory.createInstance(controllerId, IEditController::iid, reinterpret_cast<void**>(&controller)) !=
                kResultOk ||
            controller == nullptr)
            throw HostError(where + "cannot create the edit controller");
        p.controller_ = owned(controller);
        if (p.controller_->initialize(p.hostContext_.get()) != kResultOk) throw HostError(where + "controller refused initialize");
        p.controllerInitialized_ = true;
        p.connectController();
    }
    for (BusDirection direction : {kInput, kOutput}) {
        // Seeds the host's record from each bus's default flag; activateBus keeps it up to date
        // from here. A bus whose info cannot be read counts as inactive but still takes a place,
        // so positions match bus indexes.
        auto& flags = direction == kInput ? p.inputActive_ : p.outputActive_;
        for (int32 i = 0; i < p.busCount(kAudio, direction); ++i) {
            const auto info = p.busInfo(kAudio, direction, i);
            flags.push_back(info && (info->flags & BusInfo::kDefaultActive) != 0);
        }
    }
    p.controller_->setComponentHandler(p.handler_);
    // Edits the controller performs reach the processor with the next block, at offset 0.
    p.handler_->setPerformListener([&p](ParamID id, ParamValue value) { p.pending_.add(id, 0, value); });

    p.context_.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                       ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid;
    p.context_.tempo = 120.0;
    p.context_.timeSigNumerator = 4;
    p.context_.timeSigDenominator = 4;
    // The default configuration's rate holds until setupProcessing accepts another.
    p.context_.sampleRate = p.config_.sampleRate;
    return plugin;
}

// Runs for separate controllers only, and before the component handler is set. Both sides must
// offer IConnectionPoint, or neither is connected.
void Plugin::connectController() {
    FUnknownPtr<IConnectionPoint> componentPoint(component_);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
    if (componentPoint && controllerPoint) {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        connected_ = true;
    }
    // The controller starts from the component's state, as after loading a project.
    MemoryStream stream;
    if (component_->getState(&stream) == kResultOk) {
        // getState left the cursor behind the bytes it wrote; the controller must read from the
        // first one.
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(&stream);
    }
}

// Goes backwards through processing, activation, handler and connection, then terminates
// controller and component, with the flags limiting each step to what was reached. The interface
// pointers are dropped by hand while module_ still holds the library; as the first member
// declared, module_ is also destroyed last.
Plugin::~Plugin() {
    stop();
    if (controller_) {
        // The listener refers to this object, while the handler is reference counted and could
        // outlive it if a plug-in kept a reference.
        handler_->setPerformListener({});
        controller_->setComponentHandler(nullptr);
    }
    if (connected_) {
        FUnknownPtr<IConnectionPoint> componentPoint(component_);
        FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (controllerInitialized_) controller_->terminate();
    controller_ = nullptr;
    processor_ = nullptr;
    if (componentInitialized_) component_->terminate();
    component_ = nullptr;
}

int32 Plugin::busCount(MediaType type, BusDirection direction) { return component_->getBusCount(type, direction); }

std::optional<BusInfo> Plugin::busInfo(MediaType type, BusDirection direction, int32 index) {
    BusInfo info{};
    if (component_->getBusInfo(type, direction, index, info) != kResultOk) return std::nullopt;
    return info;
}

// Searches by the UTF-8 form of the name, read from the component on each call; the first match
// wins when names repeat.
std::optional<int32> Plugin::findBus(MediaType type, BusDirection direction, std::string_view name) {
    for (int32 i = 0; i < busCount(type, direction); ++i) {
        const auto info = busInfo(type, direction, i);
        if (info && toUtf8(info->name, 128) == name) return i;
    }
    return std::nullopt;
}

// The host's channel tables do not follow until prepareBuffers next runs, through setupProcessing
// or setActive(true).
tresult Plugin::setBusArrangements(std::vector<SpeakerArrangement> inputs, std::vector<SpeakerArrangement> outputs) {
    return processor_->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                          static_cast<int32>(outputs.size()));
}

tresult Plugin::activateBus(MediaType type, BusDirection direction, int32 index, bool state) {
    const tresult result = component_->activateBus(type, direction, index, state);
    // The record changes only after the component agrees, and only for audio buses. channelCount
    // keeps its old answer until prepareBuffers next runs.
    if (result == kResultOk && type == kAudio) {
        auto& flags = direction == kInput ? inputActive_ : outputActive_;
        if (index >= 0 && static_cast<std::size_t>(index) < flags.size()) flags[static_cast<std::size_t>(index)] = state;
    }
    return result;
}

bool Plugin::busActive(BusDirection direction, int32 index) const {
    const auto& flags = direction == kInput ? inputActive_ : outputActive_;
    return index >= 0 && static_cast<std::size_t>(index) < flags.size() && flags[static_cast<std::size_t>(index)];
}

// Reads the table prepareBuffers filled, so it answers 0 before the first successful set-up as
// well as for an index out of range.
int32 Plugin::channelCount(BusDirection direction, int32 index) const {
    const auto& buses = direction == kInput ? inputs_ : outputs_;
    if (index < 0 || static_cast<std::size_t>(index) >= buses.size()) return 0;
    return buses[static_cast<std::size_t>(index)].numChannels;
}

int32 Plugin::parameterCount() { return controller_->getParameterCount(); }

std::optional<ParameterInfo> Plugin::parameterInfo(int32 index) {
    ParameterInfo info{};
    if (controller_->getParameterInfo(index, info) != kResultOk) return std::nullopt;
    return info;
}

std::optional<ParamID> Plugin::findParameter(std::string_view title) {
    for (int32 i = 0; i < parameterCount(); ++i) {
        const auto info = parameterInfo(i);
        // Answers the parameter's id, which need not equal its index i.
        if (info && toUtf8(info->title, 128) == title) return info->id;
    }
    return std::nullopt;
}

std::string Plugin::valueText(ParamID id, ParamValue normalized) {
    String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) return {};
    return toUtf8(text, 128);
}

std::optional<ParamValue> Plugin::parseValue(ParamID id, std::string_view text) {
    // getParamValueByString takes a non-const pointer, so the text goes in as a local copy, which
    // also ends in a null.
    std::u16string wide = toUtf16(text);
    ParamValue value = 0.0;
    // TChar is char16_t, or wchar_t on Windows: UTF-16 units either way.
    if (controller_->getParamValueByString(id, reinterpret_cast<TChar*>(wide.data()), value) != kResultOk) return std::nullopt;
    return value;
}

ParamValue Plugin::normalizedValue(ParamID id) { return controller_->getParamNormalized(id); }

tresult Plugin::setParameter(ParamID id, ParamValue normalized) {
    const tresult result = controller_->setParamNormalized(id, normalized);
    // Reads the value back, because the controller may have clamped or rounded it, and the
    // processor should get the value the controller now holds. A refused value is not queued.
    if (result == kResultOk) pending_.add(id, 0, controller_->getParamNormalized(id));
    return result;
}

std::optional<std::vector<std::uint8_t>> Plugin::saveState() {
    MemoryStream stream;
    if (component_->getState(&stream) != kResultOk) return std::nullopt;
    const auto size = static_cast<std::size_t>(stream.getSize());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.getData());
    // Copied out, because the stream frees its memory on return.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

tresult Plugin::loadState(const std::vector<std::uint8_t>& state) {
    // MemoryStream wants writable memory and works directly on the buffer it is given, so the copy
    // keeps state untouched and must outlive both reads.
    std::vector<std::uint8_t> copy = state;
    MemoryStream stream(copy.data(), static_cast<TSize>(copy.size()));
    const tresult result = component_->setState(&stream);
    if (result == kResultOk) {
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(&stream);
    }
    return result;
}

tresult Plugin::setupProcessing(const ProcessConfig& config) {
    ProcessSetup setup{};
    setup.processMode = config.offline ? kOffline : kRealtime;
    setup.symbolicSampleSize = config.use64Bit ? kSample64 : kSample32;
    setup.maxSamplesPerBlock = config.maxBlockFrames;
    setup.sampleRate = config.sampleRate;
    const tresult result = processor_->setupProcessing(setup);
    if (result == kResultOk) {
        // config_ has to be stored before prepareBuffers, which takes the block size from it.
        // After a refusal the former configuration and buffers stay in place.
        config_ = config;
        configured_ = true;
        context_.sampleRate = config.sampleRate;
        prepareBuffers();
    }
    return result;
}

tresult Plugin::setActive(bool state) {
    // Buffers are sized before the component is told, so buses rearranged or switched since
    // setupProcessing have their new channel counts by the first block. Without an accepted
    // configuration there is no block size to go by.
    if (state && configured_) prepareBuffers();
    const tresult result = component_->setActive(state);
    if (result == kResultOk) active_ = state;
    return result;
}

tresult Plugin::setProcessing(bool state) {
    const tresult result = processor_->setProcessing(state);
    if (result == kResultOk) processing_ = state;
    return result;
}

// stop comes first because VST 3 allows setupProcessing only while the component is inactive. An
// exception part way leaves the earlier steps standing, for instance active without processing,
// until stop or the destructor clears them.
void Plugin::start(const ProcessConfig& config) {
    stop();
    if (config.use64Bit && processor_->canProcessSampleSize(kSample64) != kResultOk)
        throw HostError("the plug-in cannot process 64-bit samples");
    // The cast shortens the message: 48000.0 prints as 48000, where to_string on the double would
    // give 48000.000000.
    if (setupProcessing(config) != kResultOk)
        throw HostError("the plug-in refused the set-up (" + std::to_string(static_cast<long long>(config.sampleRate)) +
                        " Hz, blocks of " + std::to_string(config.maxBlockFrames) + ")");
    if (setActive(true) != kResultOk) throw HostError("the plug-in refused to activate");
    // Some plug-ins answer kNotImplemented here; only a refusal counts.
    if (setProcessing(true) == kResultFalse) throw HostError("the plug-in refused to start processing");
    // setProcessing leaves processing_ false after kNotImplemented, so it is set here; otherwise
    // stop would not send the matching setProcessing(false).
    processing_ = true;
}

// Runs in the reverse order of start. Both flags are cleared whatever the plug-in answers, so a
// second stop calls nothing.
void Plugin::stop() {
    if (processing_) setProcessing(false);
    processing_ = false;
    if (active_) setActive(false);
    active_ = false;
}

int32 Plugin::handleRestartRequests() {
    const int32 flags = handler_->takeRestartFlags();
    if ((flags & (kLatencyChanged | kIoChanged)) != 0 && active_) {
        // Remembered now, because a successful setProcessing(false) clears processing_.
        const bool wasProcessing = processing_;
        if (wasProcessing) setProcessing(false);
        setActive(false);
        // This call runs prepareBuffers, so channel counts changed along with the restart take
        // effect here.
        setActive(true);
        if (wasProcessing) setProcessing(true);
    }
    return flags;
}

// Rebuilds the channel tables and fallback memory. runs counts channels across the inputs and then
// the outputs, so each channel owns one run of runFrames_ samples at its own index. With a stereo
// main input, a mono side chain and a stereo output, firstRun is 0, 2 and 3 and runs ends at 5; at
// 512 frames each fallback buffer holds 2560 samples. It allocates, so it belongs to set-up and
// activation and must stay out of the block path.
void Plugin::prepareBuffers() {
    std::size_t runs = 0;
    auto layout = [&](BusDirection direction, std::vector<AudioBusBuffers>& buses, std::vector<BusStorage>& storage) {
        const int32 count = busCount(kAudio, direction);
        buses.assign(static_cast<std::size_t>(std::max(count, 0)), AudioBusBuffers{});
        storage.assign(buses.size(), BusStorage{});
        for (int32 i = 0; i < count; ++i) {
            const auto info = busInfo(kAudio, direction, i);
            SpeakerArrangement arrangement = 0;
            int32 channels = 0;
            // The arrangement in force comes first; the channel count in the bus info serves only
            // when the processor does not report one.
            if (processor_->getBusArrangement(direction, i, arrangement) == kResultOk)
                channels = SpeakerArr::getChannelCount(arrangement);
            else if (info)
                channels = info->channelCount;
            // An inactive bus keeps its table entry, so bus indexes still match, but offers no
            // channels.
            if (!busActive(direction, i)) channels = 0;
            BusStorage& slot = storage[static_cast<std::size_t>(i)];
            slot.slots.assign(static_cast<std::size_t>(std::max(channels, 0)), nullptr);
            slot.firstRun = runs;
            runs += slot.slots.size();
            buses[static_cast<std::size_t>(i)].numChannels = channels;
        }
    };
    layout(kInput, inputs_, inputStorage_);
    layout(kOutput, outputs_, outputStorage_);
    runFrames_ = static_cast<std::size_t>(std::max(config_.maxBlockFrames, 1));
    // At least one run of at least one frame is kept even without channels, so data() points at
    // real memory.
    const std::size_t samples = std::max<std::size_t>(runs, 1) * runFrames_;
    zeros32_.assign(samples, 0.0f);
    scratch32_.assign(samples, 0.0f);
    zeros64_.assign(samples, 0.0);
    scratch64_.assign(samples, 0.0);
}

void Plugin::setTempo(double bpm) {
    context_.tempo = bpm;
    // processContext() hands out the context for editing, so the flag may have been cleared since
    // create set it.
    context_.state |= ProcessContext::kTempoValid;
}

uint64 Plugin::outputSilenceFlags(int32 bus) const {
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputs_.size()) return 0;
    return outputs_[static_cast<std::size_t>(bus)].silenceFlags;
}

template <typename Sample>
void Plugin::bindInput(std::size_t bus, const Sample* const* source, int32 frames) noexcept {
    AudioBusBuffers& buffers = inputs_[bus];
    BusStorage& storage = inputStorage_[bus];
    const Sample* zeros = nullptr;
    if constexpr (std::is_same_v<Sample, float>) zeros = zeros32_.data(); else zeros = zeros64_.data();
    buffers.silenceFlags = 0;
    for (std::size_t c = 0; c < storage.slots.size(); ++c) {
        const Sample* channel = source != nullptr ? source[c] : nullptr;
        // A missing channel, or a missing source, reads from this channel's own run of zeros: with
        // firstRun 2, c 0 and 512 frames it starts at sample 1024.
        if (channel == nullptr) channel = zeros + (storage.firstRun + c) * runFrames_;
        // One bit per channel: if only the second of two channels is silent, the flags are 2. The
        // 64-bit one lets channels past 31 have a bit of their own. A block of zero frames marks
        // every channel silent.
        if (allZero(channel, frames)) buffers.silenceFlags |= uint64(1) << c;
        // The SDK's channel arrays are non-const for inputs as well. Slots are void pointers, so
        // one table serves both sample sizes.
        storage.slots[c] = const_cast<Sample*>(channel);
    }
    if constexpr (std::is_same_v<Sample, float>)
        buffers.channelBuffers32 = storage.slots.empty() ? nullptr : reinterpret_cast<float**>(storage.slots.data());
    else
        buffers.channelBuffers64 = storage.slots.empty() ? nullptr : reinterpret_cast<double**>(storage.slots.data());
}

template <typename Sample>
void Plugin::bindOutput(std::size_t bus, Sample* const* target) noexcept {
    AudioBusBuffers& buffers = outputs_[bus];
    BusStorage& storage = outputStorage_[bus];
    Sample* scratch = nullptr;
    if constexpr (std::is_same_v<Sample, float>) scratch = scratch32_.data(); else scratch = scratch64_.data();
    // Cleared for each block, so bits from an earlier block do not show up in outputSilenceFlags.
    buffers.silenceFlags = 0;
    for (std::size_t c = 0; c < storage.slots.size(); ++c) {
        Sample* channel = target != nullptr ? target[c] : nullptr;
        // Channels the caller leaves out still need writable memory; what lands in scratch is not
        // read back.
        storage.slots[c] = channel != nullptr ? channel : scratch + (storage.firstRun + c) * runFrames_;
    }
    if constexpr (std::is_same_v<Sample, float>)
        buffers.channelBuffers32 = storage.slots.empty() ? nullptr : reinterpret_cast<float**>(storage.slots.data());
    else
        buffers.channelBuffers64 = storage.slots.empty() ? nullptr : reinterpret_cast<double**>(storage.slots.data());
}

template <typename Sample>
std::optional<ProcessData> Plugin::prepareBlock(const Sample* const* in, Sample* const* out, int32 frames,
                                                IParameterChanges* changes, IEventList* events) noexcept {
    constexpr bool is64 = std::is_same_v<Sample, double>;
    // The fallback runs are only as long as the configured block, so a larger frame count would
    // read and write past them. A refusal returns before pending_ is touched, and queued changes
    // wait for the next accepted block.
    if (!configured_ || is64 != config_.use64Bit || frames < 0 || frames > config_.maxBlockFrames) return std::nullopt;

    for (std::size_t bus = 0; bus < inputs_.size(); ++bus) {
        const Sample* const* source = nullptr;
        if (bus == 0) {
            source = in;
        } else if (bus == 1) {
            // Input buses after this one keep a null source and are fed zeros.
            if constexpr (is64) source = sideChain64_; else source = sideChain32_;
        }
        bindInput(bus, source, frames);
    }
    for (std::size_t bus = 0; bus < outputs_.size(); ++bus) bindOutput(bus, bus == 0 ? out : nullptr);

    IParameterChanges* blockChanges = changes;
    // Queued changes move to blockChanges_, so pending_ can be emptied now while the list given to
    // the plug-in stays intact through the call. They are used up by preparing the block, even if
    // process is never called. With nothing queued, the caller's list, possibly null, is passed on
    // as it is.
    if (!pending_.empty()) {
        blockChanges_.clear();
        blockChanges_.append(pending_);
        if (changes != nullptr) blockChanges_.append(*changes);
        pending_.clear();
        blockChanges = &blockChanges_;
    }
    outputChanges_.clear();

    ProcessData data{};
    data.processMode = config_.offline ? kOffline : kRealtime;
    data.symbolicSampleSize = is64 ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(inputs_.size());
    data.numOutputs = static_cast<int32>(outputs_.size());
    data.inputs = inputs_.empty() ? nullptr : inputs_.data();
    data.outputs = outputs_.empty() ? nullptr : outputs_.data();
    data.inputParameterChanges = blockChanges;
    data.outputParameterChanges = &outputChanges_;
    data.inputEvents = events;
    // VST 3 lets a host leave the context null, which is how setProcessContextEnabled(false) takes
    // effect.
    data.processContext = contextEnabled_ ? &context_ : nullptr;
    return data;
}

template <typename Sample>
tresult Plugin::processBlock(const Sample* const* in, Sample* const* out, int32 frames, IParameterChanges* changes,
                             IEventList* events) noexcept {
    std::optional<ProcessData> data = prepareBlock(in, out, frames, changes, events);
    if (!data) return kInvalidArgument;
    const tresult result = processor_->process(*data);
    // Time moves on even when process reports a failure, but not after a refused block, which has
    // returned above.
    advanceContext(frames);
    return result;
}

void Plugin::advanceContext(int32 frames) noexcept {
    context_.projectTimeSamples += frames;
    context_.continousTimeSamples += frames;
    // Seconds times beats per second: 480 frames at 48000 Hz last 0.01 s, which at 120 bpm adds
    // 0.02 quarter notes. The step uses the tempo of the moment, so a tempo change affects later
    // blocks and leaves the position reached so far alone.
    if (config_.sampleRate > 0.0) context_.projectTimeMusic += frames / config_.sampleRate * context_.tempo / 60.0;
}

// The template bodies live in this file, so both sample types are instantiated here to match the
// extern template declarations in the header; a call with another sample type from elsewhere would
// not link.
template std::optional<ProcessData> Plugin::prepareBlock<float>(const float* const*, float* const*, int32,
                                                               IParameterChanges*, IEventList*) noexcept;
template std::optional<ProcessData> Plugin::prepareBlock<double>(const double* const*, double* const*, int32,
                                                                IParameterChanges*, IEventList*) noexcept;
template tresult Plugin::processBlock<float>(const float* const*, float* const*, int32, IParameterChanges*,
                                             IEventList*) noexcept;
template tresult Plugin::processBlock<double>(const double* const*, double* const*, int32, IParameterChanges*,
                                              IEventList*) noexcept;

} // namespace kv::host
