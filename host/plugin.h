// One plug-in instance driven the way a DAW drives it: create, initialise with a host context,
// connect the controller, negotiate buses, set up, activate, process, and tear down in reverse.
// Everything the process path needs is sized by setupProcessing and setActive; processBlock and
// process allocate nothing, so allocation counts taken around them belong to the plug-in.
#pragma once

#include "host/component_handler.h"
#include "host/module.h"
#include "host/process_lists.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Steinberg::Vst {
class HostApplication;
}

namespace kv::host {

struct ProcessConfig {
    double sampleRate = 48000.0;
    Steinberg::int32 maxBlockFrames = 512;
    bool use64Bit = false;
    bool offline = false;
};

class Plugin {
public:
    // Loads the module and creates its first "Audio Module Class" (or the class of that name).
    // Throws HostError when anything on the way fails.
    static std::unique_ptr<Plugin> load(const std::string& bundleOrBinary, std::string_view className = {});
    static std::unique_ptr<Plugin> create(std::shared_ptr<Module> module, const ClassInfo& effectClass);

    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Steinberg::Vst::IComponent& component() { return *component_; }
    Steinberg::Vst::IAudioProcessor& processor() { return *processor_; }
    Steinberg::Vst::IEditController& controller() { return *controller_; }
    ComponentHandler& handler() { return *handler_; }
    Module& module() { return *module_; }
    const ClassInfo& classInfo() const { return classInfo_; }
    // True when component and controller are one object.
    bool singleComponent() const { return singleComponent_; }

    // Buses. Arrangements and activation must be settled before setActive(true).
    Steinberg::int32 busCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction);
    std::optional<Steinberg::Vst::BusInfo> busInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                                   Steinberg::int32 index);
    std::optional<Steinberg::int32> findBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                            std::string_view name);
    Steinberg::tresult setBusArrangements(std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                          std::vector<Steinberg::Vst::SpeakerArrangement> outputs);
    Steinberg::tresult activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                   Steinberg::int32 index, bool state);
    // Channels of an audio bus as processBlock will hand it over (0 when inactive).
    Steinberg::int32 channelCount(Steinberg::Vst::BusDirection direction, Steinberg::int32 index) const;
    bool busActive(Steinberg::Vst::BusDirection direction, Steinberg::int32 index) const;

    // Parameters, through the controller.
    Steinberg::int32 parameterCount();
    std::optional<Steinberg::Vst::ParameterInfo> parameterInfo(Steinberg::int32 index);
    // By host title (ParameterInfo::title), exact match.
    std::optional<Steinberg::Vst::ParamID> findParameter(std::string_view title);
    std::string valueText(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized);
    // The plug-in's own parse (getParamValueByString); nothing when it refuses the text.
    std::optional<Steinberg::Vst::ParamValue> parseValue(Steinberg::Vst::ParamID id, std::string_view text);
    Steinberg::Vst::ParamValue normalizedValue(Steinberg::Vst::ParamID id);
    // Sets the controller's value and queues it for the processor at offset 0 of the next block,
    // as a host does with its own automation. Answers the controller's result.
    Steinberg::tresult setParameter(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized);

    // The component state as a host keeps it in a project; nothing when getState fails.
    std::optional<std::vector<std::uint8_t>> saveState();
    // Restores a stored component state, then offers it to the controller (setComponentState),
    // as a host does when it loads a project. Answers the component's setState result.
    Steinberg::tresult loadState(const std::vector<std::uint8_t>& state);

    // Lifecycle. Each answers the plug-in's result; setupProcessing and setActive(true) also size
    // the host side for the configuration on success.
    Steinberg::tresult setupProcessing(const ProcessConfig& config);
    Steinberg::tresult setActive(bool state);
    Steinberg::tresult setProcessing(bool state);
    // stop(), then setupProcessing, setActive(true), setProcessing(true); throws HostError naming
    // the step refused.
    void start(const ProcessConfig& config);
    // setProcessing(false), setActive(false) for whatever is on.
    void stop();
    // Acts on restarts the controller asked for since the last call, as a host does between
    // blocks: a latency or I/O change reactivates the plug-in (and restarts processing if it
    // was on). Answers the flags that were pending.
    Steinberg::int32 handleRestartRequests();
    const ProcessConfig& config() const { return config_; }
    bool active() const { return active_; }
    bool processing() const { return processing_; }

    Steinberg::uint32 latencySamples() { return processor_->getLatencySamples(); }
    Steinberg::uint32 tailSamples() { return processor_->getTailSamples(); }

    // One block on the main buses. in and out hold channelCount(kInput/kOutput, 0) channel pointers;
    // either may be nullptr (silent input, discarded output). The sample type must match the
    // configured size and frames must lie in 0..maxBlockFrames, else kInvalidArgument without
    // calling the plug-in. Input silence flags are computed from the samples. Queued parameter
    // changes go in at offset 0 ahead of the caller's. The process context advances by frames.
    // Allocates nothing.
    template <typename Sample>
    Steinberg::tresult processBlock(const Sample* const* in, Sample* const* out, Steinberg::int32 frames,
                                    Steinberg::Vst::IParameterChanges* changes = nullptr,
                                    Steinberg::Vst::IEventList* events = nullptr) noexcept;
    // Side-chain input (audio input bus 1) for the following blocks; nullptr for silence.
    void setSideChain(const float* const* channels) noexcept { sideChain32_ = channels; }
    void setSideChain(const double* const* channels) noexcept { sideChain64_ = channels; }

    // The process data processBlock would hand over, without calling the plug-in or advancing the
    // context: a starting point for hostile cases (break one field, then process()). Its pointers
    // refer to this object's storage and stay valid until the next prepareBlock or processBlock.
    // Nothing when processBlock would refuse the arguments.
    template <typename Sample>
    std::optional<Steinberg::Vst::ProcessData> prepareBlock(const Sample* const* in, Sample* const* out, Steinberg::int32 frames,
                                                            Steinberg::Vst::IParameterChanges* changes = nullptr,
                                                            Steinberg::Vst::IEventList* events = nullptr) noexcept;
    // Hands the process data to the plug-in untouched, for hostile cases.
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data) noexcept { return processor_->process(data); }
    // Moves the process context on by frames, as processBlock does after each block.
    void advanceContext(Steinberg::int32 frames) noexcept;

    // Parameter changes the plug-in reported from the last processBlock.
    ParameterChanges& outputChanges() { return outputChanges_; }

    // Output silence flags of an output bus after the last processBlock.
    Steinberg::uint64 outputSilenceFlags(Steinberg::int32 bus = 0) const;

    // The context processBlock hands over: playing, 4/4, tempo 120 unless set, project time in
    // samples and quarter notes from 0. Edit it freely between blocks.
    Steinberg::Vst::ProcessContext& processContext() { return context_; }
    void setTempo(double bpm);
    void setProcessContextEnabled(bool enabled) { contextEnabled_ = enabled; }

private:
    Plugin();
    void connectController();
    void prepareBuffers();
    template <typename Sample>
    void bindInput(std::size_t bus, const Sample* const* source, Steinberg::int32 frames) noexcept;
    template <typename Sample>
    void bindOutput(std::size_t bus, Sample* const* target) noexcept;

    struct BusStorage {
        std::vector<void*> slots;   // channel pointers handed to the plug-in
        std::size_t firstRun = 0;   // index of this bus's first channel run in the fallback buffers
    };

    std::shared_ptr<Module> module_;
    ClassInfo classInfo_;
    // The SDK's host application does no reference counting; it lives as long as this object.
    std::unique_ptr<Steinberg::Vst::HostApplication> hostContext_;
    Steinberg::IPtr<ComponentHandler> handler_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    bool singleComponent_ = false;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool connected_ = false;

    ProcessConfig config_;
    bool configured_ = false;
    bool active_ = false;
    bool processing_ = false;

    std::vector<Steinberg::Vst::AudioBusBuffers> inputs_;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputs_;
    std::vector<BusStorage> inputStorage_;
    std::vector<BusStorage> outputStorage_;
    std::vector<bool> inputActive_, outputActive_;  // audio buses, as last activated
    // Silent input and discarded output channels, one maxBlockFrames run per channel slot.
    std::vector<float> zeros32_, scratch32_;
    std::vector<double> zeros64_, scratch64_;
    std::size_t runFrames_ = 0;
    const float* const* sideChain32_ = nullptr;
    const double* const* sideChain64_ = nullptr;

    ParameterChanges pending_;
    ParameterChanges blockChanges_;
    ParameterChanges outputChanges_;
    Steinberg::Vst::ProcessContext context_{};
    bool contextEnabled_ = true;
};

extern template std::optional<Steinberg::Vst::ProcessData> Plugin::prepareBlock<float>(
    const float* const*, float* const*, Steinberg::int32, Steinberg::Vst::IParameterChanges*, Steinberg::Vst::IEventList*) noexcept;
extern template std::optional<Steinberg::Vst::ProcessData> Plugin::prepareBlock<double>(
    const double* const*, double* const*, Steinberg::int32, Steinberg::Vst::IParameterChanges*, Steinberg::Vst::IEventList*) noexcept;
extern template Steinberg::tresult Plugin::processBlock<float>(const float* const*, float* const*, Steinberg::int32,
                                                               Steinberg::Vst::IParameterChanges*,
                                                               Steinberg::Vst::IEventList*) noexcept;
extern template Steinberg::tresult Plugin::processBlock<double>(const double* const*, double* const*, Steinberg::int32,
                                                                Steinberg::Vst::IParameterChanges*,
                                                                Steinberg::Vst::IEventList*) noexcept;

} // namespace kv::host
