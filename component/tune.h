// The effect's one class: audio processor and edit controller in one object. Owns the engine,
// the live parameter values with banks, locks and favourites (ComponentModel), the telemetry
// for the editor and the held MIDI keys.
#pragma once

#include "component/component_model.h"
#include "component/held_note_table.h"
#include "component/single_component_effect.h"
#include "engine/engine.h"
#include "engine/telemetry.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kv {

struct BlockContext;

class Tune : public SingleComponentEffect {
public:
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    // Project time in quarter notes and the tempo.
    static constexpr uint32 kContextRequirements = Steinberg::Vst::IProcessContextRequirements::kNeedProjectTimeMusic |
                                                   Steinberg::Vst::IProcessContextRequirements::kNeedTempo;

    // Makes the editor for createView("editor"); the module passes the editor's, tests may pass
    // none (no editor) or their own.
    using EditorFactory = Steinberg::IPlugView* (*)(Tune& tune);

    explicit Tune(EditorFactory editorFactory = nullptr);

    // IPluginBase
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;

    // IComponent / IAudioProcessor
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
    // The block driver; audio thread, no allocation, no lock.
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

    // IEditController
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue normalized, Steinberg::Vst::String128 text) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID id, Steinberg::Vst::TChar* text, ParamValue& normalized) SMTG_OVERRIDE;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue normalized) SMTG_OVERRIDE;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) SMTG_OVERRIDE;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue normalized) SMTG_OVERRIDE;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
    // Every attached editor view counts; the engine publishes display data while one is attached.
    void editorAttached(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;
    void editorRemoved(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;

    // For the editor and the bank, preset and sound operations (main thread).
    ComponentModel& model() { return model_; }
    const ComponentModel& model() const { return model_; }
    Engine& engine() { return engine_; }
    EngineTelemetry& telemetry() { return telemetry_; }
    double sampleRate() const { return sampleRate_.load(); }
    int preparedQuality() const { return preparedQuality_.load(); }
    // Tells the host that the project changed (IComponentHandler2::setDirty when offered).
    void markDirty();

    OBJ_METHODS(Tune, SingleComponentEffect)

private:
    ~Tune() override;

    // The plain "Quality" of the live values.
    int liveQuality() const;
    // Prepares the engine for the live "Quality"; throws std::bad_alloc without changing anything.
    void prepareEngine(double sampleRate, bool offline);
    template <typename Sample>
    void runBlock(BlockContext& block) noexcept;
    // Brings snapshot_ up to the live values (audio thread).
    void refreshSnapshot() noexcept;

    Engine engine_;
    ComponentModel model_;
    EngineTelemetry telemetry_;
    HeldNoteTable heldNotes_;
    EditorFactory editorFactory_;
    int attachedEditors_ = 0;   // main thread

    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int> preparedQuality_{0};

    // Audio thread only (and setupProcessing / setProcessing while not processing).
    // The plain values of the last block and the bits of the live values they came from; an
    // entry is stale (bits no live value has) until its first block and after automation.
    static constexpr std::uint64_t kStaleSnapshotBits = ~std::uint64_t(0);
    ParamSnapshot snapshot_{};
    std::array<std::uint64_t, kParamCount> snapshotSourceBits_ = [] {
        std::array<std::uint64_t, kParamCount> bits;
        bits.fill(kStaleSnapshotBits);
        return bits;
    }();
    double inputPeak_ = 0.0;
    double outputPeak_ = 0.0;
    double peakDecay_ = 0.0;   // per sample; 0 until the first setupProcessing
};

} // namespace kv
