/*
 * Implements a VST 3 plug-in meant to be observed: a factory creates effects and a controller,
 * which note many host calls in one shared log and, for audio, in a ProcessRecord. One effect
 * class serves both layouts; its split flag decides whether queryInterface exposes the edit
 * controller or the connection point. The parameter code is a base class shared by the effect and
 * the separate controller. The free functions at the end cast interface references back to these
 * concrete classes, so they accept only objects that this factory created.
 */
#include "probe_plugin.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace kv::host::probe {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The IDs differ only in their last word. getClassInfo publishes them and createInstance matches
// on them.
const TUID kSingleId = INLINE_UID(0x4B560001, 0x50524F42, 0x45000000, 0x00000001);
const TUID kSplitId = INLINE_UID(0x4B560001, 0x50524F42, 0x45000000, 0x00000002);
const TUID kControllerId = INLINE_UID(0x4B560001, 0x50524F42, 0x45000000, 0x00000003);

// Appends to the log that all probe objects share, so entries from component, controller and
// factory interleave in call order. process must not use it, because push_back may allocate.
void log(const std::string& entry) { lifecycleLog().push_back(entry); }

// Widens character by character, which is right for ASCII text only. The loop stops one short of
// capacity to leave room for the terminator, so 128 admits 127 characters. capacity must be at
// least 1, because the terminator is written unconditionally.
void copyName(const char* text, char16* out, std::size_t capacity) {
    std::size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i) out[i] = static_cast<char16>(text[i]);
    out[i] = 0;
}

// One count per object. The effect, the controller and the factory forward addRef and release
// here, so that all interface bases of an object share the same count.
class RefCounted {
protected:
    // Virtual because releaseReference deletes through this base and the whole derived object has
    // to go.
    virtual ~RefCounted() = default;
    uint32 addReference() { return ++count_; }
    uint32 releaseReference() {
        // Held in a local, since count_ may already be destroyed by the time of the return.
        const uint32 left = --count_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at 1: whoever calls new already owns a reference and has to release it.
    std::atomic<uint32> count_{1};
};

// The parameter half, shared by the single-object effect and the split controller.
class ControllerPart : public IEditController {
public:
    // Expects the component's state, a single raw double. A failed or short read leaves both
    // fields alone. The effect's getState writes 0.625, so once the host passes that stream on,
    // stateGain and values[0] both hold 0.625.
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        double gain = 0.0;
        int32 read = 0;
        if (state == nullptr || state->read(&gain, sizeof gain, &read) != kResultOk || read != sizeof gain) return kResultFalse;
        stateGain = gain;
        values[0] = gain;
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState(IBStream*) override { return kNotImplemented; }
    int32 PLUGIN_API getParameterCount() override { return 2; }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index < 0 || index > 1) return kInvalidArgument;
        info = ParameterInfo{};
        info.id = index == 0 ? kGainId : kModeId;
        copyName(index == 0 ? "Gain" : "Mode", info.title, 128);
        copyName(index == 0 ? "x" : "", info.units, 128);
        // A step count of 2 means three settings, at normalized 0, 0.5 and 1; a count of 0 means
        // continuous.
        info.stepCount = index == 0 ? 0 : 2;
        info.defaultNormalizedValue = index == 0 ? 1.0 : 0.0;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    // The cuts for mode lie halfway between its three settings, so 0.3 reads as Mid, and 0.75
    // itself already reads as High.
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 text) override {
        char buffer[32];
        if (id == kGainId) std::snprintf(buffer, sizeof buffer, "%.2f", value);
        else if (id == kModeId) std::snprintf(buffer, sizeof buffer, "%s", value < 0.25 ? "Low" : value < 0.75 ? "Mid" : "High");
        else return kInvalidArgument;
        copyName(buffer, text, 128);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* text, ParamValue& value) override {
        char narrow[64]{};
        // The buffer starts zeroed and the loop stops after 63 characters, so narrow is terminated
        // however long the input is.
        for (int i = 0; i < 63 && text[i] != 0; ++i) narrow[i] = static_cast<char>(text[i]);
        if (id == kModeId) {
            const std::string name(narrow);
            if (name == "Low") value = 0.0;
            else if (name == "Mid") value = 0.5;
            else if (name == "High") value = 1.0;
            else return kResultFalse;
            return kResultOk;
        }
        if (id != kGainId) return kInvalidArgument;
        char* end = nullptr;
        const double parsed = std::strtod(narrow, &end);
        // Refuses text without a number, text with something left over such as "0.5x", and numbers
        // outside the range such as 1.5. value is not written in these cases.
        if (end == narrow || *end != 0 || parsed < 0.0 || parsed > 1.0) return kResultFalse;
        value = parsed;
        return kResultOk;
    }
    // Plain mode values are 0, 1 and 2: normalized 0.5 becomes 1, and plain 2 goes back to 1.0.
    // Gain is the same in both forms.
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue value) override { return id == kModeId ? value * 2.0 : value; }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) override { return id == kModeId ? plain / 2.0 : plain; }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override { return id == kGainId ? values[0] : id == kModeId ? values[1] : 0.0; }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        if (id == kGainId) values[0] = value;
        else if (id == kModeId) values[1] = value;
        else return kInvalidArgument;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* h) override {
        // The new handler is retained before the old one is released, so setting the same handler
        // again cannot drop its last reference in between.
        if (h != nullptr) h->addRef();
        if (handler != nullptr) handler->release();
        handler = h;
        log(h != nullptr ? "setComponentHandler" : "setComponentHandler null");
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

    // Without a handler nothing happens, not even the value change. The value is stored before
    // performEdit, so a host that reads it back from inside that call sees the new one.
    void edit(ParamID id, double value) {
        if (handler == nullptr) return;
        handler->beginEdit(id);
        setParamNormalized(id, value);
        handler->performEdit(id, value);
        handler->endEdit(id);
    }

    // Normalized values, gain first and mode second, starting at the defaults that
    // getParameterInfo reports. A split controller has its own copy, so an edit there reaches the
    // audio only when the host sends it to process as a parameter change.
    std::array<double, 2> values{1.0, 0.0};
    double stateGain = -1.0;
    // An owned reference while it is not null.
    IComponentHandler* handler = nullptr;
};

} // namespace

// Stands outside the unnamed namespaces because the header forward-declares it and effectOf
// returns it.
class ProbeEffect final : public IComponent, public IAudioProcessor, public IConnectionPoint, public ControllerPart, RefCounted {
public:
    // ControllerPart is inherited in both modes. Split mode only withholds it from queryInterface;
    // process still takes its gain from values[0].
    explicit ProbeEffect(bool split) : split_(split) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        void* found = nullptr;
        // FUnknown and IPluginBase are reachable through several bases, so the cast has to go
        // through one of them. Using IComponent each time also gives FUnknown one fixed pointer
        // per object, which COM-style identity comparison relies on.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
            FUnknownPrivate::iidEqual(iid, IComponent::iid))
            found = static_cast<IComponent*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) found = static_cast<IAudioProcessor*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) && split_) found = static_cast<IConnectionPoint*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IEditController::iid) && !split_) found = static_cast<IEditController*>(this);
        *obj = found;
        if (found == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return releaseReference(); }

    tresult PLUGIN_API initialize(FUnknown* context) override {
        FUnknownPtr<IHostApplication> host(context);
        String128 name{};
        // The smart pointer queries context for IHostApplication and tests false if context is
        // null or lacks it. A host that cannot give its name is refused in the same way.
        if (!host || host->getName(name) != kResultOk) {
            log("initialize without host application");
            return kInvalidArgument;
        }
        std::string narrow;
        // Bounded by the array size as well as the terminator, because a name may fill all 128
        // characters.
        for (int i = 0; i < 128 && name[i] != 0; ++i) narrow += static_cast<char>(name[i]);
        log("initialize by " + narrow);
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        log("terminate");
        // Gives back the reference taken in setComponentHandler. Clearing the pointer makes a
        // later edit do nothing and a second terminate release nothing.
        if (handler != nullptr) handler->release();
        handler = nullptr;
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override {
        // In single mode there is no separate class to name; the host reaches the controller by
        // querying this object for IEditController.
        if (!split_) return kNotImplemented;
        std::memcpy(classId, kControllerId, sizeof(TUID));
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
        // Two audio inputs (main and side-chain), one audio output and one event input. The range
        // checks in the other bus methods rest on these counts.
        if (type == kAudio) return dir == kInput ? 2 : 1;
        return type == kEvent && dir == kInput ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
        bus = BusInfo{};
        bus.mediaType = type;
        bus.direction = dir;
        if (type == kEvent) {
            bus.channelCount = 16;
            copyName("Notes", bus.name, 128);
            bus.flags = BusInfo::kDefaultActive;
            return kResultOk;
        }
        const bool side = dir == kInput && index == 1;
        // Follows the arrangement last accepted by setBusArrangements: once mono is agreed for
        // this bus, it reports 1 instead of the initial 2.
        bus.channelCount = SpeakerArr::getChannelCount(arrangement(dir, index));
        copyName(side ? "Side" : dir == kInput ? "Main In" : "Main Out", bus.name, 128);
        bus.busType = side ? kAux : kMain;
        // The side-chain is not active by default, so the host has to switch it on through
        // activateBus.
        bus.flags = side ? 0 : BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override {
        // Logged before the range check, so refused calls show up too. Switching on the side-chain
        // gives "activateBus 0 0 1 1": media type, direction, index, state.
        log("activateBus " + std::to_string(type) + " " + std::to_string(dir) + " " + std::to_string(index) + " " + std::to_string(state));
        return index >= 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API setActive(TBool state) override {
        log("setActive " + std::to_string(state));
        return kResultOk;
    }
    // Reads the gain and logs it without applying it; values[0] stays as it was.
    tresult PLUGIN_API setState(IBStream* state) override {
        double gain = 0.0;
        int32 read = 0;
        if (state == nullptr || state->read(&gain, sizeof gain, &read) != kResultOk || read != sizeof gain) return kResultFalse;
        // to_string gives six decimals, and keeping four characters cuts rather than rounds: 0.625
        // is logged as "setState 0.62".
        log("setState " + std::to_string(gain).substr(0, 4));
        return kResultOk;
    }
    // A recognisable state, the same whatever the parameters.
    tresult PLUGIN_API getState(IBStream* state) override {
        double gain = 0.625;
        int32 written = 0;
        return state != nullptr ? state->write(&gain, sizeof gain, &written) : kInvalidArgument;
    }

    // IAudioProcessor: any layout of up to two channels per bus.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override {
        // Every check comes before the first assignment, so a refused proposal leaves the earlier
        // arrangements in force. An empty arrangement has zero channels and passes.
        if (numIns != 2 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
        for (int32 i = 0; i < 2; ++i) {
            if (SpeakerArr::getChannelCount(inputs[i]) > 2) return kResultFalse;
        }
        if (SpeakerArr::getChannelCount(outputs[0]) > 2) return kResultFalse;
        inputArrangements_ = {inputs[0], inputs[1]};
        outputArrangement_ = outputs[0];
        return kResultOk;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
        if (index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
        arr = arrangement(dir, index);
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 || size == kSample64 ? kResultOk : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override { return latency; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        // The rate is cut to a whole number. 48 kHz with blocks of 512, 32-bit samples and
        // realtime mode gives "setupProcessing 48000 512 0 0".
        log("setupProcessing " + std::to_string(static_cast<int>(setup.sampleRate)) + " " + std::to_string(setup.maxSamplesPerBlock) +
            " " + std::to_string(setup.symbolicSampleSize) + " " + std::to_string(setup.processMode));
        return setup.sampleRate >= 8000.0 ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setProcessing(TBool state) override {
        log("setProcessing " + std::to_string(state));
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(ProcessData& data) override {
        ProcessRecord& r = record;
        // calls accumulates over the life of the record. Array entries beyond the current counts
        // may stem from earlier blocks, so read them only up to those counts.
        ++r.calls;
        r.numSamples = data.numSamples;
        r.symbolicSampleSize = data.symbolicSampleSize;
        r.processMode = data.processMode;
        r.numInputs = data.numInputs;
        r.numOutputs = data.numOutputs;
        // The record has room for four input buses; numInputs above still holds the full number
        // given.
        for (int32 i = 0; i < data.numInputs && i < 4; ++i) {
            r.inputChannels[static_cast<std::size_t>(i)] = data.inputs[i].numChannels;
            r.inputSilence[static_cast<std::size_t>(i)] = data.inputs[i].silenceFlags;
        }
        // Reset first, so that a block without side-chain samples does not show the value of an
        // earlier one.
        r.sideChainFirstSample = 0.0;
        if (data.numInputs > 1 && data.inputs[1].numChannels > 0 && data.numSamples > 0) {
            r.sideChainFirstSample = data.symbolicSampleSize == kSample64 ? data.inputs[1].channelBuffers64[0][0]
                                                                          : data.inputs[1].channelBuffers32[0][0];
        }
        r.changesGiven = data.inputParameterChanges != nullptr;
        // Stored without a reference: the record does not keep the object alive after the call.
        r.changes = data.inputParameterChanges;
        r.pointCount = 0;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 q = 0; q < changes->getParameterCount(); ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                // The limit of 64 covers all queues together. Points beyond it are neither
                // recorded nor applied to the gain.
                for (int32 p = 0; queue != nullptr && p < queue->getPointCount() && r.pointCount < 64; ++p) {
                    RecordedPoint& point = r.points[static_cast<std::size_t>(r.pointCount++)];
                    point.id = queue->getParameterId();
                    queue->getPoint(p, point.sampleOffset, point.value);
                    // Offsets are ignored for the audio: the last gain point recorded sets the
                    // gain for the whole block and stays for later ones. Mode points are only
                    // recorded.
                    if (point.id == kGainId) values[0] = point.value;
                }
            }
        }
        r.eventCount = 0;
        if (IEventList* events = data.inputEvents) {
            for (int32 e = 0; e < events->getEventCount() && r.eventCount < 64; ++e)
                events->getEvent(e, r.events[static_cast<std::size_t>(r.eventCount++)]);
        }
        r.contextGiven = data.processContext != nullptr;
        // Copied, so it can be read after the call. Without a context the old copy remains, so
        // check contextGiven first.
        if (data.processContext != nullptr) r.context = *data.processContext;

        // Recording is finished by now, so blocks without audio buses, which may carry only
        // parameter changes, are still captured.
        if (data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        const double gain = values[0];
        for (int32 c = 0; c < out.numChannels; ++c) {
            // Extra output channels repeat the last input channel: with mono in and stereo out, c
            // = 1 takes input 0. An input without channels gives -1, which the loop below turns
            // into silence.
            const int32 from = c < in.numChannels ? c : in.numChannels - 1;
            for (int32 i = 0; i < data.numSamples; ++i) {
                if (data.symbolicSampleSize == kSample64)
                    out.channelBuffers64[c][i] = from >= 0 ? in.channelBuffers64[from][i] * gain : 0.0;
                else
                    out.channelBuffers32[c][i] = from >= 0 ? static_cast<float>(in.channelBuffers32[from][i] * gain) : 0.0f;
            }
        }
        out.silenceFlags = in.silenceFlags;
        return kResultOk;
    }

    // IConnectionPoint (split mode)
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        log("component connect");
        return other != nullptr ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override {
        log("component disconnect");
        return kResultOk;
    }
    tresult PLUGIN_API notify(IMessage*) override { return kResultOk; }

    ProcessRecord record;
    uint32 latency = 0;

private:
    // index is not checked here; getBusInfo and getBusArrangement do so before calling. The single
    // output ignores it.
    SpeakerArrangement arrangement(BusDirection dir, int32 index) const {
        return dir == kOutput ? outputArrangement_ : inputArrangements_[static_cast<std::size_t>(index)];
    }

    bool split_;
    std::array<SpeakerArrangement, 2> inputArrangements_{SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement outputArrangement_ = SpeakerArr::kStereo;
};

namespace {

// The controller of split mode. It takes its parameters from ControllerPart and adds the
// connection point that controllerConnected inspects.
class ProbeController final : public ControllerPart, public IConnectionPoint, RefCounted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        void* found = nullptr;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
            FUnknownPrivate::iidEqual(iid, IEditController::iid))
            found = static_cast<IEditController*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid)) found = static_cast<IConnectionPoint*>(this);
        *obj = found;
        if (found == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return releaseReference(); }
    tresult PLUGIN_API initialize(FUnknown* context) override {
        log("controller initialize");
        // Unlike the effect, it accepts any non-null context and does not ask for a host name.
        return context != nullptr ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API terminate() override {
        log("controller terminate");
        return kResultOk;
    }
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        log("controller connect");
        // Kept as a plain pointer without a reference; disconnect clears it, whichever peer is
        // passed.
        peer = other;
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override {
        log("controller disconnect");
        peer = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(IMessage*) override { return kResultOk; }

    IConnectionPoint* peer = nullptr;
};

class ProbeFactory final : public IPluginFactory, RefCounted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid)) {
            *obj = static_cast<IPluginFactory*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override {
        // At zero the object is already deleted. What follows uses no member, only the free log
        // function, so the entry can still be made.
        if (const uint32 left = releaseReference(); left != 0) return left;
        log("factory released");
        return 0;
    }
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        *info = PFactoryInfo("Kelvora tests", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 3; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        // The controller comes first, so a host has to go by category and cannot take class 0 for
        // an effect.
        switch (index) {
        case 0: *info = PClassInfo(kControllerId, PClassInfo::kManyInstances, kVstComponentControllerClass, "Probe Controller"); break;
        case 1: *info = PClassInfo(kSingleId, PClassInfo::kManyInstances, kVstAudioEffectClass, "Probe Single"); break;
        case 2: *info = PClassInfo(kSplitId, PClassInfo::kManyInstances, kVstAudioEffectClass, "Probe Split"); break;
        default: return kInvalidArgument;
        }
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        FUnknown* object = nullptr;
        // cid and iid are raw 16-byte IDs passed as character pointers, not text.
        if (FUnknownPrivate::iidEqual(cid, kSingleId)) object = static_cast<IComponent*>(new ProbeEffect(false));
        else if (FUnknownPrivate::iidEqual(cid, kSplitId)) object = static_cast<IComponent*>(new ProbeEffect(true));
        else if (FUnknownPrivate::iidEqual(cid, kControllerId)) object = static_cast<IEditController*>(new ProbeController());
        if (object == nullptr) {
            *obj = nullptr;
            return kResultFalse;
        }
        // The new object starts with one reference and a successful query adds a second. The
        // release drops the first, leaving the caller's; if the query failed, it deletes the
        // object.
        const tresult result = object->queryInterface(iid, obj);
        object->release();
        return result;
    }
};

} // namespace

std::vector<std::string>& lifecycleLog() {
    // Created on first use and shared by the whole process. Nothing here empties it, so entries
    // carry over from one test to the next unless a test clears them.
    static std::vector<std::string> entries;
    return entries;
}

IPluginFactory* createFactory() { return new ProbeFactory(); }

// An unchecked downcast: component must be a ProbeEffect itself, not a host's wrapper around one.
ProbeEffect& effectOf(IComponent& component) { return static_cast<ProbeEffect&>(component); }
const ProcessRecord& recordOf(IComponent& component) { return effectOf(component).record; }
// Changes only what getLatencySamples returns next; the host is not notified.
void setLatency(IComponent& component, uint32 samples) { effectOf(component).latency = samples; }

// Works for both layouts, as the effect and the split controller both derive from ControllerPart.
double controllerStateGain(IEditController& controller) { return static_cast<ControllerPart&>(controller).stateGain; }

bool controllerConnected(IEditController& controller) {
    FUnknownPtr<IConnectionPoint> point(&controller);
    // The query also guards the cast. A single-object effect refuses IConnectionPoint, so point is
    // null and the cast to ProbeController is never evaluated.
    return point && static_cast<ProbeController&>(controller).peer != nullptr;
}

void simulateEdit(IEditController& controller, ParamID id, double normalized) {
    static_cast<ControllerPart&>(controller).edit(id, normalized);
}

} // namespace kv::host::probe
