// The processing engine: all per-sample and per-hop DSP state of one effect instance.
// prepare() sizes and may allocate (main thread, not while processing); reset() only clears;
// applyParameters() and processSample() run on the audio thread and never allocate or lock.
#pragma once

#include "engine/analysis_front_end.h"
#include "engine/double_synth.h"
#include "engine/effects_stage.h"
#include "engine/formant_lock_filter.h"
#include "engine/harmony_voice.h"
#include "engine/param_ids.h"
#include "engine/retune_curve.h"
#include "engine/rhythm.h"
#include "engine/sinc_table.h"
#include "engine/target_note.h"
#include "engine/vibrato_detector.h"
#include "engine/voicing.h"

#include <vector>

#include <emmintrin.h>

namespace kv {

enum class Quality : int { kStudio = 0, kLive = 1, kUltra = 2 };

// Fractional-delay kernel of the history reads, fixed at preparation.
enum class HistoryKernel : int { kCubic, kLagrange8, kSinc };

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

// The pitch measurement of the latest hop analysis, voiced or not, for a reader that follows the
// tracker hop by hop (the offline analysis tools).
struct HopPitch {
    long long hops = 0;         // hop analyses since the last reset
    double frequencyHz = 0.0;   // 0 when the hop is unvoiced
    double confidence = 0.0;    // of the first detection, 0..1
    double lookbackMs = 0.0;    // the analysed window is centred this long before the hop's last sample
};

class Engine {
public:
    Engine() = default;

    void prepare(double sampleRate, Quality quality, bool offline);
    void reset() noexcept;
    void applyParameters(const ParamSnapshot& params) noexcept;
    // Replaces left and right by the output frame.
    void processSample(double& left, double& right, const ParamSnapshot& params) noexcept;
    // processSample for a mono input: left is the input of both channels (right's value on entry
    // is not read) and both outputs are written, bit for bit as processSample(left, left) gives
    // them. Work that would be the same on both channels is done once.
    void processMonoSample(double& left, double& right, const ParamSnapshot& params) noexcept;
    // processSample and processMonoSample over count frames in place, with one kernel dispatch
    // and one call for the run.
    void processFrames(double* left, double* right, int count, const ParamSnapshot& params) noexcept;
    void processMonoFrames(double* left, double* right, int count, const ParamSnapshot& params) noexcept;

    // Frees the history buffers (the component's destructor).
    void release();

    int latencySamples() const { return latencySamples_; }
    int hopSize() const { return hopSize_; }
    int historySize() const { return static_cast<int>(history_[0].size()); }
    double sampleRate() const { return sampleRate_; }
    Quality quality() const { return quality_; }
    bool offline() const { return offline_; }
    HistoryKernel historyKernel() const { return kernel_; }
    // The largest offset from the dry read point a grain may read, so that no kernel tap reaches
    // past the newest input.
    int headroomSamples() const { return headroomSamples_; }

    // Transport, written by the block driver from the host's process context.
    void setBeatPosition(double quarterNotes) { beatPosition_ = quarterNotes; }
    void setTempo(double beatsPerMinute);
    double tempo() const { return tempo_; }
    double beatPosition() const { return beatPosition_; }

    void setActiveMidiNote(int note) { activeMidiNote_ = note; }
    int activeMidiNote() const { return activeMidiNote_; }

    const EngineReadout& readout() const { return readout_; }
    const HopPitch& lastHop() const { return lastHop_; }
    int patternStep() const { return patternStep_; }

private:
    friend struct EngineInspector;  // white-box access for the engine's tests

    // Grain read offsets of the current frame, samples from the dry read point.
    struct GrainRead {
        double first = 0.0;
        double second = 0.0;
        double crossfade = 0.0;  // weight of the second grain
    };

    void analyseHop(const ParamSnapshot& params) noexcept;
    void unvoicedHop() noexcept;
    void updatePatternStep(const ParamSnapshot& params) noexcept;
    void restartGrains() noexcept;
    // A read position in the history: the integer base (wrapped) and the fraction above it.
    struct ReadPoint {
        int base;
        double fraction;
    };
    ReadPoint readPoint(double offset) const noexcept { return readPointAt(writeIndex_, offset); }
    // readPoint for the frame whose input sits at writeIndex.
    ReadPoint readPointAt(int writeIndex, double offset) const noexcept;
    // readPointAt of two offsets at once, lane by lane the same arithmetic.
    // The offsets are the two lanes.
    void readPointsAt(int writeIndex, __m128d offsets, ReadPoint& point0, ReadPoint& point1) const noexcept;
    // readPointsAt with the fractions left in their lanes.
    void readPointPair(int writeIndex, __m128d offsets, int& base0, int& base1, __m128d& fraction) const noexcept;
    // The input history of channel at offset samples from the dry read point (fractional,
    // may be negative), through the prepared kernel.
    double readHistory(int channel, double offset) const noexcept;
    template <HistoryKernel kernel>
    double readAt(int channel, ReadPoint point) const noexcept;
    // readAt at two points, of one channel or two; the cubic kernel reads both at once.
    template <HistoryKernel kernel>
    void readTwo(int channel0, ReadPoint point0, int channel1, ReadPoint point1, double& out0,
                 double& out1) const noexcept;
    // Wet path, mix and output gain of both channels, with the kernel fixed per call. The wet
    // path of a channel runs: grains, formant lock, Repeat, Air, Double and Synth (blend), the
    // rhythmic gate (gate: its smoothed gain); then the wet and dry mix and the output gain.
    // Inlined into wetStage: it runs every frame. With monoInput both channels' histories are equal.
    // What the wet path of one frame takes from the lead stage.
    struct WetFrame {
        ReadPoint first;     // the grains' read points
        ReadPoint second;
        double crossfade;
        double wetGain;
        double airKeep;      // how much of the dry signal's top octave the wet signal keeps
        double outputGain;   // smoothed
        int writeIndex;      // of the frame's input
        int dryIndex;
        double analysisDry;  // the analysis channel at dryIndex
    };
    // airLowPassLeft and airLowPassRight are the Air filters' states.
    template <HistoryKernel kernel, bool monoInput>
    [[gnu::always_inline]] inline void shiftChannels(double& left, double& right, const WetFrame& frame,
                                                     const DoubleSynth::Blend& blend, double gate,
                                                     double& airLowPassLeft, double& airLowPassRight) noexcept;
    // A run of frames goes through the stages in spans: the input stage (guard, silence,
    // history, analysis channel and signal, hop clock) over the whole span; then over the
    // frames before the span's hop the output stages: control (smoothing, transient guard,
    // voicing, grains), wet path (gate, Repeat, Double and Synth, grain reads, formant lock, Air,
    // mix and output gain), layers and effects; then the hop analysis and the output stages of
    // the hop's frame. No stage reads what a later frame's earlier stage writes: grains, layers
    // and effects read the history only up to their own frame's input, and the input stage reads
    // the output stages' state only for the digital-silence idle, which a span cannot reach (it
    // is then one frame long). So each frame sees exactly what frame-by-frame processing would
    // show it, and each stage runs as one loop with its state in registers.
    static constexpr int kSpanFrames = 64;
    // What the earlier stages of a span leave for the later ones, frame by frame.
    struct SpanRecord {
        int writeIndex;                             // of the span's first frame
        double beatPosition[kSpanFrames];           // after the frame's advance
        unsigned char analysisChannel[kSpanFrames]; // 1: right
        WetFrame wet[kSpanFrames];
        double ratio[kSpanFrames];                  // smoothed pitch ratio
        double voiceGain[kSpanFrames];              // wet gain times smoothed output gain
        double formantRatio[kSpanFrames];           // smoothed
        double outputPitchHz[kSpanFrames];
        double mix[kSpanFrames];                    // smoothed
        double voicing[kSpanFrames];                // smoothed
    };
    struct SpanInput {
        bool idle;  // the span's one frame idled in digital silence
        bool hop;   // its last frame completed a hop
    };
    template <bool monoInput>
    SpanInput inputStage(double* left, double* right, int count, const ParamSnapshot& params,
                         SpanRecord& record) noexcept;
    // The output stages of frames first..end-1 of a span whose input stage has run.
    template <HistoryKernel kernel, bool monoInput>
    void outputStages(double* left, double* right, int first, int end, const ParamSnapshot& params,
                      SpanRecord& record) noexcept;
    void controlStage(int first, int end, const ParamSnapshot& params, SpanRecord& record) noexcept;
    template <HistoryKernel kernel, bool monoInput>
    void wetStage(double* left, double* right, int first, int end, const ParamSnapshot& params,
                  const SpanRecord& record) noexcept;
    template <HistoryKernel kernel, bool monoInput>
    void layerStage(double* left, double* right, int first, int end, const SpanRecord& record) noexcept;
    template <HistoryKernel kernel, bool monoInput>
    void processSpans(double* left, double* right, int count, const ParamSnapshot& params) noexcept;
    template <bool monoInput>
    void processRun(double* left, double* right, int count, const ParamSnapshot& params) noexcept;

    // Analysis: conditioning and decimation, formant correction, vibrato.
    AnalysisFrontEnd frontEnd_;
    FormantLockFilter formantLock_;
    VibratoDetector vibrato_;

    // Pitch-analysis scalars.
    double breathRatio_ = 0.0;
    double previousAnalysisSample_ = 0.0;
    double analysisEnergy_ = 0.0;
    double differenceEnergy_ = 0.0;

    SincTable sincTable_;

    // Counters and modes.
    VoicingGate voicingGate_;  // with the jump-reject count
    Quality quality_ = Quality::kStudio;
    bool offline_ = false;
    int silenceCount_ = 0;
    int activeMidiNote_ = -1;
    int patternStep_ = 0;
    double tempo_ = 120.0;
    double beatPosition_ = 0.0;    // quarter notes
    double beatIncrement_ = 0.0;   // quarter notes per sample

    // Correction state: retune curve and motion, transient guard, Air.
    RetuneCurve retune_;
    double transientFast_ = 0.0;
    double transientSlow_ = 0.0;
    double transient_ = 0.0;       // 0..1
    double protection_ = 0.0;      // "Protection" / 100: how far an onset ducks the wet signal
    double airTarget_ = 0.0, air_ = 0.0;
    double airLowPass_[2]{};

    // Target note choice: the pending note of the hold rule and the segment's scale mask (every
    // pitch class until the first segment).
    NoteHold noteHold_;
    int scaleMask_ = 0xFFF;

    // Input history, sizes and hop clock.
    HistoryBuffer history_[2];
    int indexMask_ = 0;
    int writeIndex_ = 0;
    int latencySamples_ = 0;
    int headroomSamples_ = 0;
    HistoryKernel kernel_ = HistoryKernel::kCubic;
    int hopSize_ = 1;
    int hopCounter_ = 0;
    int currentNote_ = -1;
    int unvoicedHops_ = 0;

    // Shifter and output state.
    double sampleRate_ = 48000.0;
    double trackedHz_ = 220.0;
    double ratioTarget_ = 1.0, ratio_ = 1.0;
    double grainPhase_ = 1.0;
    double outputPeriod_ = 210.0;  // samples
    double inverseOutputPeriod_ = 1.0 / 210.0;
    double firstGrain_ = 0.0, secondGrain_ = 0.0;
    GrainRead grainRead_;
    double voicingTarget_ = 0.0, voicing_ = 0.0;
    double mixTarget_ = 1.0, mix_ = 1.0;
    double outputGainTarget_ = 1.0, outputGain_ = 1.0;
    double formantRatioTarget_ = 1.0, formantRatio_ = 1.0;
    double channelEnergy_[2]{};
    bool analyseRight_ = false;
    bool firstApply_ = true;

    // One-pole coefficients, set in reset().
    double c5ms_ = 0.0;            // analysis energies
    double cTransientFast_ = 0.0;  // 0.6 ms
    double cTransientSlow_ = 0.0;  // 14 ms
    double cAirLowPass_ = 0.0;     // 6200 Hz
    double c3ms_ = 0.0;            // general smoothing
    double c1_8ms_ = 0.0;          // voicing and gate
    double c0_85ms_ = 0.0;         // pitch ratio

    // Layers and effects: harmony voices, double and synth, rhythmic gate, Repeat, output chain.
    // The flags say which of them need their per-frame step; each changes only with its stage's
    // state and the snapshot, so applyParameters, reset and the stage's own step keep it. The
    // harmony flags are exact; the others may be set where their stage would do nothing, which is
    // harmless: that step then leaves the stage as it is.
    bool gainsSettled_ = false;       // mix and output gain on their targets
    bool harmonyAudible_ = false;     // the voices' gains still above 1e-5
    bool harmonyOn_ = false;          // "Harmony" above 0, from the last applyParameters
    bool doubleSynthSettling_ = true;  // an amount is not on its target yet
    bool doubleSynthAudible_ = true;   // "Double" or "Synth" above 1e-5
    bool repeatActive_ = true;
    bool gateActive_ = true;
    HarmonyVoices harmony_{};
    DoubleSynth doubleSynth_;
    RhythmicGate rhythmicGate_;
    Repeat repeat_;
    EffectsStage effects_;

    EngineReadout readout_;
    HopPitch lastHop_;
};

} // namespace kv
