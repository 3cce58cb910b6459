// The processing engine: all per-sample and per-hop DSP state of one effect instance.
// prepare() sizes and may allocate (main thread, not while processing); reset() only clears;
// applyParameters() and processSample() run on the audio thread and never allocate or lock.
#pragma once

#include "engine/param_ids.h"

#include <vector>

namespace kv {

enum class Quality : int { kStudio = 0, kLive = 1, kUltra = 2 };

// Input history of one channel; a power-of-two ring read through the engine's index mask.
using HistoryBuffer = std::vector<double>;

// One-pole smoothing coefficient c = 1 - exp(-k / rate) for a rate constant k (1 / seconds).
double onePoleCoefficient(double k, double sampleRate);

// What the last hop analysis found, for the editor's telemetry.
struct EngineReadout {
    double detectedHz = 0.0;   // 0 when unvoiced
    double inputNote = 0.0;    // fractional MIDI note, 0 when unvoiced
    double outputNote = 0.0;   // fractional MIDI note, 0 when unvoiced
    double confidence = 0.0;   // 0..1
    int targetNote = -1;       // MIDI note, -1 when none
    double vibratoRateHz = 0.0;
};

class Engine {
public:
    Engine() = default;

    void prepare(double sampleRate, Quality quality, bool offline);
    void reset() noexcept;
    void applyParameters(const ParamSnapshot& params) noexcept;
    // Replaces left and right by the output frame.
    void processSample(double& left, double& right, const ParamSnapshot& params) noexcept;

    // Frees the history buffers (the component's destructor).
    void release();

    int latencySamples() const { return latencySamples_; }
    int hopSize() const { return hopSize_; }
    int historySize() const { return static_cast<int>(history_[0].size()); }
    double sampleRate() const { return sampleRate_; }
    Quality quality() const { return quality_; }
    bool offline() const { return offline_; }

    // Transport, written by the block driver from the host's process context.
    void setBeatPosition(double quarterNotes) { beatPosition_ = quarterNotes; }
    void setTempo(double beatsPerMinute);
    double tempo() const { return tempo_; }
    double beatPosition() const { return beatPosition_; }

    void setActiveMidiNote(int note) { activeMidiNote_ = note; }
    int activeMidiNote() const { return activeMidiNote_; }

    const EngineReadout& readout() const { return readout_; }
    int patternStep() const { return patternStep_; }

private:
    void runHop(const ParamSnapshot& params) noexcept;

    // Modes and sizes.
    double sampleRate_ = 48000.0;
    Quality quality_ = Quality::kStudio;
    bool offline_ = false;
    int latencySamples_ = 0;
    int hopSize_ = 1;

    // Transport and MIDI.
    double tempo_ = 120.0;
    double beatPosition_ = 0.0;
    double beatIncrement_ = 0.0;   // quarter notes per sample
    int activeMidiNote_ = -1;
    int patternStep_ = 0;

    EngineReadout readout_;

    // Input history.
    HistoryBuffer history_[2];
    int indexMask_ = 0;
    int writeIndex_ = 0;
    int hopCounter_ = 0;
    int silenceCount_ = 0;

    // Analysis channel choice and energies.
    double channelEnergy_[2]{};
    bool analyseRight_ = false;
    double previousAnalysisSample_ = 0.0;
    double analysisEnergy_ = 0.0;
    double differenceEnergy_ = 0.0;

    // Smoothed output controls: targets from applyParameters, followed per sample.
    double mixTarget_ = 1.0, mix_ = 1.0;
    double outputGainTarget_ = 1.0, outputGain_ = 1.0;
    double formantRatioTarget_ = 1.0, formantRatio_ = 1.0;
    double voicingTarget_ = 0.0, voicing_ = 0.0;
    bool firstApply_ = true;

    // One-pole coefficients, set in reset().
    double c5ms_ = 0.0;    // analysis energies
    double c3ms_ = 0.0;    // general smoothing
    double c1_8ms_ = 0.0;  // voicing and gate
    double c0_85ms_ = 0.0; // pitch ratio
};

} // namespace kv
