/*
 * Joins the VST 3 component, audio processor and edit controller in one object and gives default
 * answers to the host's calls. The add functions fill the bus lists, the bus calls read or change
 * them, and terminate empties them. The object also keeps the accepted processing setup, the
 * selected unit and a flag that stops a second initialize from reaching EditController.
 * Processing, state and routing answer kNotImplemented, so an effect that needs them has to
 * override them.
 */
#include "component/single_component_effect.h"

#include "component/host_call.h"

#include "pluginterfaces/vst/ivstmessage.h"

namespace kv {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Until setupProcessing succeeds, the setup reads as real-time, 32-bit, blocks of up to 1024
// samples at 44.1 kHz.
SingleComponentEffect::SingleComponentEffect()
    : audioInputs_(kAudio, kInput),
      audioOutputs_(kAudio, kOutput),
      eventInputs_(kEvent, kInput),
      eventOutputs_(kEvent, kOutput),
      processSetup_{kRealtime, kSample32, 1024, 44100.0},
      selectedUnit_(kRootUnitId) {}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    // The out pointer is cleared before the ID is looked at, so a refused request leaves null
    // rather than an old value.
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    // Each macro adds a reference and returns on a match; what is left, the controller interfaces
    // among it, goes to EditController.
    QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
    QUERY_INTERFACE(iid, obj, IUnitInfo::iid, IUnitInfo)
    return EditController::queryInterface(iid, obj);
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    // A repeated call succeeds without initializing the base twice. The flag is set only after the
    // base succeeds, so a failed start can be tried again.
    if (initialized_) return kResultOk;
    const tresult result = EditController::initialize(context);
    if (result != kResultOk) return result;
    initialized_ = true;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    return guardHostCall([&]() -> tresult {
        if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
        return EditController::getParameterInfo(paramIndex, info);
    });
}

tresult PLUGIN_API SingleComponentEffect::setKnobMode(KnobMode mode) {
    if (mode != kCircularMode && mode != kRelativCircularMode && mode != kLinearMode) return kInvalidArgument;
    return EditController::setKnobMode(mode);
}

tresult PLUGIN_API SingleComponentEffect::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    // Other message IDs are refused. The text itself is read but not kept; the result only tells
    // whether it could be read.
    if (!FIDStringsEqual(message->getMessageID(), "TextMessage")) return kResultFalse;
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return kResultFalse;
    TChar text[256] = {};
    // getString takes the buffer size in bytes, hence sizeof and not the 256 characters.
    return attributes->getString("Text", text, sizeof(text)) == kResultOk ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Pointers returned by the add functions must not be used after this unless the caller holds
    // its own reference. With the flag cleared, initialize runs in full again, and the buses then
    // have to be added anew.
    removeAllBuses();
    initialized_ = false;
    return EditController::terminate();
}

// There is no separate controller class to name: this same object answers as the controller
// through queryInterface.
tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

// Null means an unknown media type or direction; callers turn it into a count of 0 or
// kInvalidArgument. The list stays owned by this object.
BusList* SingleComponentEffect::busList(MediaType type, BusDirection dir) {
    if (dir != kInput && dir != kOutput) return nullptr;
    if (type == kAudio) return dir == kInput ? &audioInputs_ : &audioOutputs_;
    if (type == kEvent) return dir == kInput ? &eventInputs_ : &eventOutputs_;
    return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    const BusList* list = busList(type, dir);
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    BusList* list = busList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    // Type and direction come from the list that was asked for; the bus supplies the rest.
    info.mediaType = type;
    info.direction = dir;
    return list->at(static_cast<size_t>(index))->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = busList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    list->at(static_cast<size_t>(index))->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult PLUGIN_API SingleComponentEffect::setState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::getState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    // Counts and pointers are checked before the first bus changes, so a refusal leaves the
    // arrangements as they were. Fewer arrangements than buses are accepted, the remaining buses
    // keeping theirs, and a null array is allowed when its count is 0.
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    if (numIns > static_cast<int32>(audioInputs_.size()) || numOuts > static_cast<int32>(audioOutputs_.size()))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // The casts rely on the audio lists holding nothing but AudioBus objects, which is what
    // addAudioInput and addAudioOutput put there.
    for (int32 i = 0; i < numIns; ++i)
        static_cast<AudioBus*>(audioInputs_.at(static_cast<size_t>(i)).get())->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        static_cast<AudioBus*>(audioOutputs_.at(static_cast<size_t>(i)).get())->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) {
    BusList* list = busList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    arrangement = static_cast<AudioBus*>(list->at(static_cast<size_t>(index)).get())->getArrangement();
    return kResultTrue;
}

// setupProcessing asks this too, so an override that accepts another sample size changes both
// answers.
tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    // A refused setup leaves the previous one in force.
    processSetup_ = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) { return kNotImplemented; }

uint32 PLUGIN_API SingleComponentEffect::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements() { return processContextRequirements_; }

// No units or program lists are offered, which is why the info and name queries below answer
// kResultFalse for any index or list ID.
int32 PLUGIN_API SingleComponentEffect::getUnitCount() { return 0; }

tresult PLUGIN_API SingleComponentEffect::getUnitInfo(int32, UnitInfo&) { return kResultFalse; }

int32 PLUGIN_API SingleComponentEffect::getProgramListCount() { return 0; }

tresult PLUGIN_API SingleComponentEffect::getProgramListInfo(int32, ProgramListInfo&) { return kResultFalse; }

tresult PLUGIN_API SingleComponentEffect::getProgramName(ProgramListID, int32, String128) { return kResultFalse; }

tresult PLUGIN_API SingleComponentEffect::getProgramInfo(ProgramListID, int32, Vst::CString, String128) { return kResultFalse; }

tresult PLUGIN_API SingleComponentEffect::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult PLUGIN_API SingleComponentEffect::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }

UnitID PLUGIN_API SingleComponentEffect::getSelectedUnit() { return selectedUnit_; }

tresult PLUGIN_API SingleComponentEffect::selectUnit(UnitID unitId) {
    // Only the root unit can be selected, and it is also the initial value.
    if (unitId != kRootUnitId) return kInvalidArgument;
    selectedUnit_ = unitId;
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) { return kResultFalse; }

tresult PLUGIN_API SingleComponentEffect::setUnitProgramData(int32, int32, IBStream*) { return kResultFalse; }

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType type, int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arrangement);
    // The false makes IPtr take over the reference that `new` created instead of adding one, so
    // the list owns the bus. The raw pointer returned is valid while the bus stays in the list.
    audioInputs_.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type, int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arrangement);
    audioOutputs_.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs_.push_back(IPtr<Bus>(bus, false));
    return bus;
}

void SingleComponentEffect::removeAllBuses() {
    audioInputs_.clear();
    audioOutputs_.clear();
    eventInputs_.clear();
    eventOutputs_.clear();
}

} // namespace kv
