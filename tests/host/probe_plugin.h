// A small VST 3 effect linked into the host tests. It records what the host hands it, so the
// tests can check the host without depending on the Kelvora bundle. Two classes: "Probe Single"
// (component and controller in one object) and "Probe Split" (a separate "Probe Controller",
// connected through IConnectionPoint). The effect copies main input to main output times the
// "Gain" parameter; its process call records into fixed arrays and allocates nothing.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <array>
#include <string>
#include <vector>

namespace kv::host::probe {

// IDs chosen apart from their indices so that a host mixing the two up is caught.
inline constexpr Steinberg::Vst::ParamID kGainId = 7;
inline constexpr Steinberg::Vst::ParamID kModeId = 3;

struct RecordedPoint {
    Steinberg::Vst::ParamID id;
    Steinberg::int32 sampleOffset;
    double value;
};

// What the last process call saw.
struct ProcessRecord {
    Steinberg::int32 calls = 0;
    Steinberg::int32 numSamples = -1;
    Steinberg::int32 symbolicSampleSize = -1;
    Steinberg::int32 processMode = -1;
    Steinberg::int32 numInputs = 0;
    Steinberg::int32 numOutputs = 0;
    std::array<Steinberg::int32, 4> inputChannels{};
    std::array<Steinberg::uint64, 4> inputSilence{};
    double sideChainFirstSample = 0.0;
    bool changesGiven = false;
    Steinberg::Vst::IParameterChanges* changes = nullptr;
    Steinberg::int32 pointCount = 0;
    std::array<RecordedPoint, 64> points{};
    Steinberg::int32 eventCount = 0;
    std::array<Steinberg::Vst::Event, 64> events{};
    bool contextGiven = false;
    Steinberg::Vst::ProcessContext context{};
};

// Calls into the probe, in order, with their arguments ("setActive 1", "terminate", ...).
std::vector<std::string>& lifecycleLog();

// The factory; the caller owns the returned reference.
Steinberg::IPluginFactory* createFactory();

class ProbeEffect;
ProbeEffect& effectOf(Steinberg::Vst::IComponent& component);
const ProcessRecord& recordOf(Steinberg::Vst::IComponent& component);
void setLatency(Steinberg::Vst::IComponent& component, Steinberg::uint32 samples);
// What a split controller received through setComponentState (the component's gain), or -1.
double controllerStateGain(Steinberg::Vst::IEditController& controller);
// Whether a split controller's IConnectionPoint has a peer.
bool controllerConnected(Steinberg::Vst::IEditController& controller);
// An edit gesture from the controller towards the host: begin, perform, end.
void simulateEdit(Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id, double normalized);

} // namespace kv::host::probe
