// The output effect chain: vocoder, stereo width, noise gate, ring modulator, body and shine
// shelves, de-esser, DC filter, drive, bit reduction, mix blend and peak ceiling, in that order.
#pragma once

#include "engine/param_ids.h"

#include <array>

namespace kv {

struct EffectsStage {
    static constexpr int kVocoderBands = 14;
    // processFrames() takes at most this many frames per call.
    static constexpr int kMaxFrames = 64;

    // Clears every filter and envelope, opens the noise gate and the ceiling, puts the smoothed
    // effect values on their neutral settings and builds the band coefficients (main thread).
    void reset(double sampleRate) noexcept;
    // Targets and gains from the snapshot, once per segment.
    void setTargets(const ParamSnapshot& params) noexcept;
    // Puts the smoothed effect values on their targets (the first segment after a reset).
    void snapToTargets() noexcept;
    // One output frame in place. outputPitchHz drives the vocoder's carrier; mix and voicing are
    // the engine's smoothed values. Real-time safe.
    void process(double& left, double& right, double outputPitchHz, double mix, double voicing) noexcept;
    // process() over count frames (at most kMaxFrames) in place, each frame with its own pitch, mix
    // and voicing: frame by frame the same arithmetic, in loops that keep the state in registers
    // and let the frames overlap. Real-time safe.
    void processFrames(double* left, double* right, const double* outputPitchHz, const double* mix,
                       const double* voicing, int count) noexcept;

    // Vocoder: one band-pass per band for the modulator (the output) and one for the carrier
    // (a sawtooth at the output pitch), each with its two integrator states. Bands 2j and 2j + 1
    // share an SSE2 register, so the arrays are 16-byte aligned.
    alignas(16) std::array<double, kVocoderBands> bandG{};
    alignas(16) std::array<double, kVocoderBands> bandR{};
    alignas(16) std::array<double, kVocoderBands> modulatorS1{};
    alignas(16) std::array<double, kVocoderBands> modulatorS2{};
    alignas(16) std::array<double, kVocoderBands> carrierS1{};
    alignas(16) std::array<double, kVocoderBands> carrierS2{};
    alignas(16) std::array<double, kVocoderBands> bandEnvelope{};

    double carrierPhase = 0.0;   // 0..1
    double ringPhase = 0.0;      // 0..1
    double samplePeriod = 1.0 / 48000.0;
    double sampleRate = 48000.0;

    // One-pole low-passes per channel.
    double lp320[2]{};
    double lp4600[2]{};
    double lp18[2]{};

    double levelEnvelope = 0.0;
    double highEnvelope = 0.0;
    double deEssAmount = 0.0;
    double gateGain = 1.0;
    double ceilingGain = 1.0;

    // Smoothed "Vocoder" (%), "Ring mod" (%), "Ring rate" (Hz), "Bit depth" (bit), "Drive" (%)
    // and "Stereo" (%), with their targets.
    double vocoder = 0.0;
    double ringMod = 0.0;
    double ringRateHz = 86.0;
    double bitDepth = 16.0;
    double drive = 0.0;
    double stereo = 100.0;
    double vocoderTarget = 0.0;
    double ringModTarget = 0.0;
    double ringRateTarget = 86.0;
    double bitDepthTarget = 16.0;
    double driveTarget = 0.0;
    double stereoTarget = 100.0;

    // Linear gains: body and shine are shelf amounts (0 = flat), gateThreshold 0 = gate off.
    double body = 0.0;
    double shine = 0.0;
    double gateThreshold = 0.0;
    double ceiling = 1.0;
    double deEss = 0.0;          // "De-ess", %
    double dcFilter = 0.0;       // "DC filter", 0 or 1
    bool ceilingActive = false;  // "Ceiling" below -0.001 dB and not bypassed
    bool parametersNeutral = true;
    // Set once the fast exit has snapped everything to neutral: until a target moves, process()
    // has nothing to do at all.
    bool idle = false;

    // Coefficients 1 - exp(-2 pi f / rate).
    double c320 = 0.0;
    double c4600 = 0.0;
    double c18 = 0.0;
    double c55 = 0.0;    // effect value smoothing and de-ess amount
    double c160 = 0.0;   // envelope attack
    double c4 = 0.0;     // envelope release and ceiling recovery

private:
    // The smoothed effect values of one frame.
    struct FrameValues {
        double vocoder, ringMod, ringRateHz, bitDepth, drive, stereo;
    };
    bool settledNeutral() const noexcept;
    void runVocoder(double* left, double* right, const double* outputPitchHz, const double* mix,
                    const double* voicing, const FrameValues* values, int count) noexcept;
};

} // namespace kv
