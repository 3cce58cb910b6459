#include "engine/effects_stage.h"

#include "engine/engine.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNeutralTolerance = 1e-9;
constexpr double kBandDamping = 0.42;

double wrapPhase(double phase) { return phase - std::floor(phase); }

double cornerCoefficient(double hz, double sampleRate) { return onePoleCoefficient(kTwoPi * hz, sampleRate); }

bool near(double value, double neutral) { return std::fabs(value - neutral) <= kNeutralTolerance; }

// Rising values follow with the attack coefficient, falling ones with the release coefficient.
void followEnvelope(double& envelope, double input, double attack, double release) {
    envelope += (input - envelope) * (input > envelope ? attack : release);
}

// 2^e for 3 <= e <= 15 without a transcendental call: the integer part exactly, the fraction by
// its Taylor series to the 7th power (relative error below 1.5e-6, exact at a zero fraction, so a
// whole bit depth quantizes to an exact power of two).
double exp2Cheap(double e) {
    const int whole = static_cast<int>(e);
    const double t = (e - whole) * std::numbers::ln2;
    const double fraction =
        1.0 + t * (1.0 + t * (1.0 / 2.0 + t * (1.0 / 6.0 + t * (1.0 / 24.0 + t * (1.0 / 120.0 +
                                                                  t * (1.0 / 720.0 + t * (1.0 / 5040.0)))))));
    return fraction * static_cast<double>(1 << whole);
}

} // namespace

void EffectsStage::reset(double rate) noexcept {
    sampleRate = rate;
    samplePeriod = 1.0 / rate;
    for (int i = 0; i < kVocoderBands; ++i) {
        const double centreHz = 100.0 * std::pow(75.0, i / 13.0);
        const double g = std::tan(std::numbers::pi * std::min(centreHz / rate, 0.435));
        bandG[static_cast<size_t>(i)] = g;
        bandR[static_cast<size_t>(i)] = 1.0 / (1.0 + g * (g + kBandDamping));
    }
    modulatorS1.fill(0.0);
    modulatorS2.fill(0.0);
    carrierS1.fill(0.0);
    carrierS2.fill(0.0);
    bandEnvelope.fill(0.0);
    carrierPhase = ringPhase = 0.0;
    for (int k = 0; k < 2; ++k) lp320[k] = lp4600[k] = lp18[k] = 0.0;
    levelEnvelope = highEnvelope = deEssAmount = 0.0;
    gateGain = ceilingGain = 1.0;
    idle = false;

    // Neutral values; the first snapshot after a reset snaps them to its targets.
    vocoder = ringMod = drive = 0.0;
    ringRateHz = ringRateTarget;
    bitDepth = 16.0;
    stereo = 100.0;

    c320 = cornerCoefficient(320.0, rate);
    c4600 = cornerCoefficient(4600.0, rate);
    c18 = cornerCoefficient(18.0, rate);
    c55 = cornerCoefficient(55.0, rate);
    c160 = cornerCoefficient(160.0, rate);
    c4 = cornerCoefficient(4.0, rate);
}

void EffectsStage::setTargets(const ParamSnapshot& p) noexcept {
    vocoderTarget = p[kVocoder];
    ringModTarget = p[kRingMod];
    ringRateTarget = p[kRingRate];
    bitDepthTarget = p[kBitDepth];
    driveTarget = p[kDrive];
    stereoTarget = p[kStereo];
    body = std::pow(10.0, p[kBody] / 20.0) - 1.0;
    shine = std::pow(10.0, p[kShine] / 20.0) - 1.0;
    gateThreshold = p[kNoiseGate] > -89.99 ? std::pow(10.0, p[kNoiseGate] / 20.0) : 0.0;
    ceiling = std::pow(10.0, p[kCeiling] / 20.0);
    deEss = p[kDeEss];
    dcFilter = p[kDcFilter];
    ceilingActive = p[kCeiling] < -0.001 && p[kBypass] == 0.0;
    parametersNeutral = p[kStereo] == 100.0 && p[kVocoder] == 0.0 && p[kRingMod] == 0.0 && p[kDrive] == 0.0 &&
                        body == 0.0 && shine == 0.0 && p[kDcFilter] == 0.0 && p[kDeEss] == 0.0 &&
                        p[kCeiling] == 0.0 && gateThreshold == 0.0 && p[kBitDepth] == 16.0;
    idle = idle && parametersNeutral && ringRateHz == ringRateTarget;
}

void EffectsStage::snapToTargets() noexcept {
    vocoder = vocoderTarget;
    ringMod = ringModTarget;
    ringRateHz = ringRateTarget;
    bitDepth = bitDepthTarget;
    drive = driveTarget;
    stereo = stereoTarget;
}

bool EffectsStage::settledNeutral() const noexcept {
    // The ring rate has no neutral value of its own; it only has to have arrived.
    return parametersNeutral && near(vocoder, 0.0) && near(ringMod, 0.0) && near(ringRateHz, ringRateTarget) &&
           near(bitDepth, 16.0) && near(drive, 0.0) && near(stereo, 100.0) && near(gateGain, 1.0) &&
           near(deEssAmount, 0.0);
}

void EffectsStage::runVocoder(double& left, double& right, double outputPitchHz, double amount) noexcept {
    carrierPhase = wrapPhase(carrierPhase + outputPitchHz * samplePeriod);
    const double saw = 2.0 * carrierPhase - 1.0;
    const double modulator = (left + right) * 0.5;
    double sum = 0.0;
    for (size_t i = 0; i < kVocoderBands; ++i) {
        const double g = bandG[i];
        const double r = bandR[i];
        const double modulatorBand = (modulatorS1[i] + g * (modulator - modulatorS2[i])) * r;
        modulatorS1[i] = 2.0 * modulatorBand - modulatorS1[i];
        modulatorS2[i] += 2.0 * g * modulatorBand;
        const double carrierBand = (carrierS1[i] + g * (saw - carrierS2[i])) * r;
        carrierS1[i] = 2.0 * carrierBand - carrierS1[i];
        carrierS2[i] += 2.0 * g * carrierBand;
        followEnvelope(bandEnvelope[i], std::fabs(kBandDamping * modulatorBand), c160, c4);
        sum += carrierBand * bandEnvelope[i];
    }
    const double vocoded = 4.0 * sum * kBandDamping;
    left += (vocoded - left) * amount;
    right += (vocoded - right) * amount;
}

void EffectsStage::process(double& left, double& right, double outputPitchHz, double mix, double voicing) noexcept {
    if (idle) return;
    smoothTowards(vocoder, vocoderTarget, c55);
    smoothTowards(ringMod, ringModTarget, c55);
    smoothTowards(ringRateHz, ringRateTarget, c55);
    smoothTowards(bitDepth, bitDepthTarget, c55);
    smoothTowards(drive, driveTarget, c55);
    smoothTowards(stereo, stereoTarget, c55);

    if (settledNeutral()) {
        snapToTargets();
        gateGain = ceilingGain = 1.0;
        deEssAmount = 0.0;
        idle = true;
        return;
    }

    if (vocoder > 0.001) runVocoder(left, right, outputPitchHz, voicing * mix * vocoder / 100.0);

    if (stereo != 100.0) {
        const double delta = (left - right) * (stereo - 100.0) * mix * 0.005;
        left += delta;
        right -= delta;
    }

    followEnvelope(levelEnvelope, std::max(std::fabs(left), std::fabs(right)), c160, c4);
    if (gateThreshold == 0.0 || gateThreshold <= levelEnvelope)
        smoothTowards(gateGain, 1.0, c160);
    else
        smoothTowards(gateGain, 0.04, c4);

    double ring = 1.0;
    if (ringMod > 0.001) {
        ringPhase = wrapPhase(ringPhase + ringRateHz * samplePeriod);
        ring = 1.0 + (std::sin(kTwoPi * ringPhase) - 1.0) * ringMod / 100.0;
    }

    double* channel[2] = {&left, &right};
    for (int k = 0; k < 2; ++k) {
        const double s = *channel[k];
        lp320[k] += (s - lp320[k]) * c320;
        lp4600[k] += (s - lp4600[k]) * c4600;
        lp18[k] += (s - lp18[k]) * c18;
    }

    const double high = std::max(std::fabs(left - lp4600[0]), std::fabs(right - lp4600[1]));
    followEnvelope(highEnvelope, high, c160, c4);
    const double sibilance = std::clamp((highEnvelope / (levelEnvelope + 0.00015) - 0.38) * 2.6, 0.0, 1.0);
    smoothTowards(deEssAmount, sibilance * deEss * 0.008, c55);

    const bool driven = drive > 0.01;
    const double driveBoost = drive * 0.025;
    const bool reduced = bitDepth < 15.99;
    const double steps = reduced ? exp2Cheap(bitDepth - 1.0) : 1.0;
    const double stepSize = 1.0 / steps;
    const double gain = ring * gateGain;
    for (int k = 0; k < 2; ++k) {
        double& s = *channel[k];
        double y = (s + body * lp320[k] + (shine - deEssAmount) * (s - lp4600[k]) - dcFilter * lp18[k]) * gain;
        if (driven) y = std::tanh((1.0 + driveBoost) * y) / (1.0 + 0.55 * driveBoost);
        if (reduced) y = std::round(steps * y) * stepSize;
        s += (y - s) * mix;
    }

    if (ceilingActive) {
        const double peak = std::max(std::fabs(left), std::fabs(right));
        const double limit = std::min(1.0, ceiling / (peak + 1e-12));
        ceilingGain = std::min(limit, ceilingGain + (1.0 - ceilingGain) * c4);
        left *= ceilingGain;
        right *= ceilingGain;
    } else {
        ceilingGain = 1.0;
    }
}

} // namespace kv
