#include "engine/effects_stage.h"

#include "engine/elementary.h"
#include "engine/engine.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <emmintrin.h>

namespace kv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNeutralTolerance = 1e-9;
constexpr double kBandDamping = 0.42;

double cornerCoefficient(double hz, double sampleRate) { return onePoleCoefficient(kTwoPi * hz, sampleRate); }

bool near(double value, double neutral) { return std::fabs(value - neutral) <= kNeutralTolerance; }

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

void EffectsStage::runVocoder(double* left, double* right, const double* outputPitchHz, const double* mix,
                              const double* voicing, const FrameValues* values, int count) noexcept {
    constexpr int pairs = kVocoderBands / 2;
    __m128d modulator1[pairs], modulator2[pairs], carrier1[pairs], carrier2[pairs], envelope[pairs];
    for (int j = 0; j < pairs; ++j) {
        modulator1[j] = _mm_load_pd(&modulatorS1[2 * j]);
        modulator2[j] = _mm_load_pd(&modulatorS2[2 * j]);
        carrier1[j] = _mm_load_pd(&carrierS1[2 * j]);
        carrier2[j] = _mm_load_pd(&carrierS2[2 * j]);
        envelope[j] = _mm_load_pd(&bandEnvelope[2 * j]);
    }
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d damping = _mm_set1_pd(kBandDamping);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d attack = _mm_set1_pd(c160);
    const __m128d release = _mm_set1_pd(c4);
    double phase = carrierPhase;
    for (int k = 0; k < count; ++k) {
        if (!(values[k].vocoder > 0.001)) continue;
        phase = wrapTurns(phase + outputPitchHz[k] * samplePeriod);
        const __m128d saw = _mm_set1_pd(2.0 * phase - 1.0);
        const __m128d input = _mm_set1_pd((left[k] + right[k]) * 0.5);
        // The bands two at a time, each lane the scalar arithmetic; the sum keeps the band order.
        double sum = 0.0;
        for (int j = 0; j < pairs; ++j) {
            const __m128d g = _mm_load_pd(&bandG[2 * j]);
            const __m128d r = _mm_load_pd(&bandR[2 * j]);
            const __m128d twoG = _mm_mul_pd(two, g);
            const __m128d modulatorBand =
                _mm_mul_pd(_mm_add_pd(modulator1[j], _mm_mul_pd(g, _mm_sub_pd(input, modulator2[j]))), r);
            modulator1[j] = _mm_sub_pd(_mm_mul_pd(two, modulatorBand), modulator1[j]);
            modulator2[j] = _mm_add_pd(modulator2[j], _mm_mul_pd(twoG, modulatorBand));
            const __m128d carrierBand =
                _mm_mul_pd(_mm_add_pd(carrier1[j], _mm_mul_pd(g, _mm_sub_pd(saw, carrier2[j]))), r);
            carrier1[j] = _mm_sub_pd(_mm_mul_pd(two, carrierBand), carrier1[j]);
            carrier2[j] = _mm_add_pd(carrier2[j], _mm_mul_pd(twoG, carrierBand));
            // The envelope follows |0.42 modulator band|, its coefficient chosen by mask.
            const __m128d level = _mm_and_pd(_mm_mul_pd(damping, modulatorBand), magnitude);
            const __m128d rising = _mm_cmpgt_pd(level, envelope[j]);
            const __m128d coefficient = _mm_or_pd(_mm_and_pd(rising, attack), _mm_andnot_pd(rising, release));
            envelope[j] = _mm_add_pd(envelope[j], _mm_mul_pd(_mm_sub_pd(level, envelope[j]), coefficient));
            const __m128d product = _mm_mul_pd(carrierBand, envelope[j]);
            sum += _mm_cvtsd_f64(product);
            sum += _mm_cvtsd_f64(_mm_unpackhi_pd(product, product));
        }
        const double vocoded = 4.0 * sum * kBandDamping;
        const double amount = voicing[k] * mix[k] * values[k].vocoder / 100.0;
        left[k] += (vocoded - left[k]) * amount;
        right[k] += (vocoded - right[k]) * amount;
    }
    carrierPhase = phase;
    for (int j = 0; j < pairs; ++j) {
        _mm_store_pd(&modulatorS1[2 * j], modulator1[j]);
        _mm_store_pd(&modulatorS2[2 * j], modulator2[j]);
        _mm_store_pd(&carrierS1[2 * j], carrier1[j]);
        _mm_store_pd(&carrierS2[2 * j], carrier2[j]);
        _mm_store_pd(&bandEnvelope[2 * j], envelope[j]);
    }
}

void EffectsStage::process(double& left, double& right, double outputPitchHz, double mix, double voicing) noexcept {
    processFrames(&left, &right, &outputPitchHz, &mix, &voicing, 1);
}

void EffectsStage::processFrames(double* left, double* right, const double* outputPitchHz, const double* mix,
                                 const double* voicing, int count) noexcept {
    if (idle) return;
    // While every parameter is neutral the stage may fall idle at any frame, once its gate and
    // de-esser have settled too: the frames go one at a time then.
    if (parametersNeutral && count > 1) {
        for (int k = 0; k < count && !idle; ++k)
            processFrames(left + k, right + k, outputPitchHz + k, mix + k, voicing + k, 1);
        return;
    }

    // 1. The smoothed effect values, frame by frame, and the fast exit (a frame alone, above).
    FrameValues values[kMaxFrames];
    bool vocoderSounds = false;
    for (int k = 0; k < count; ++k) {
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
        values[k] = {vocoder, ringMod, ringRateHz, bitDepth, drive, stereo};
        vocoderSounds = vocoderSounds || vocoder > 0.001;
    }

    // 2. Vocoder.
    if (vocoderSounds) runVocoder(left, right, outputPitchHz, mix, voicing, values, count);

    // 3. The ring modulator's gain of each frame; its phase moves only while it sounds. The
    // phases first, then the sines two frames to a register: apart, no frame's sine holds up
    // the next frame's work.
    double ring[kMaxFrames];
    double ringPhases[kMaxFrames];
    double phase = ringPhase;
    for (int k = 0; k < count; ++k) {
        if (values[k].ringMod > 0.001) phase = wrapTurns(phase + values[k].ringRateHz * samplePeriod);
        ringPhases[k] = phase;
    }
    ringPhase = phase;
    for (int k = 0; k < count; k += 2) {
        const int next = std::min(k + 1, count - 1);
        const __m128d sine = sinOfTurns(_mm_set_pd(ringPhases[next], ringPhases[k]));
        const double sines[2] = {_mm_cvtsd_f64(sine), _mm_cvtsd_f64(_mm_unpackhi_pd(sine, sine))};
        for (int i = 0; i < 2 && k + i < count; ++i) {
            const FrameValues& v = values[k + i];
            ring[k + i] = v.ringMod > 0.001 ? 1.0 + (sines[i] - 1.0) * v.ringMod / 100.0 : 1.0;
        }
    }

    // 4. Stereo, noise gate, tone filters and de-esser, up to the shaped samples before drive.
    double shaped[2][kMaxFrames];
    double level = levelEnvelope, high = highEnvelope, deEssed = deEssAmount, gate = gateGain;
    double low320[2] = {lp320[0], lp320[1]};
    double low4600[2] = {lp4600[0], lp4600[1]};
    double low18[2] = {lp18[0], lp18[1]};
    // The envelope followers' coefficients: the attack one while the input rises above the
    // envelope, else the release one.
    const double envelopeCoefficient[2] = {c4, c160};
    for (int k = 0; k < count; ++k) {
        if (values[k].stereo != 100.0) {
            const double delta = (left[k] - right[k]) * (values[k].stereo - 100.0) * mix[k] * 0.005;
            left[k] += delta;
            right[k] -= delta;
        }
        const double s[2] = {left[k], right[k]};
        const double peak = std::max(std::fabs(s[0]), std::fabs(s[1]));
        level += (peak - level) * envelopeCoefficient[peak > level];
        if (gateThreshold == 0.0 || gateThreshold <= level)
            smoothTowards(gate, 1.0, c160);
        else
            smoothTowards(gate, 0.04, c4);

        for (int c = 0; c < 2; ++c) {
            low320[c] += (s[c] - low320[c]) * c320;
            low4600[c] += (s[c] - low4600[c]) * c4600;
            low18[c] += (s[c] - low18[c]) * c18;
        }
        const double highBand = std::max(std::fabs(s[0] - low4600[0]), std::fabs(s[1] - low4600[1]));
        high += (highBand - high) * envelopeCoefficient[highBand > high];
        const double sibilance = std::clamp((high / (level + 0.00015) - 0.38) * 2.6, 0.0, 1.0);
        smoothTowards(deEssed, sibilance * deEss * 0.008, c55);

        const double gain = ring[k] * gate;
        for (int c = 0; c < 2; ++c)
            shaped[c][k] = (s[c] + body * low320[c] + (shine - deEssed) * (s[c] - low4600[c]) - dcFilter * low18[c]) * gain;
    }
    levelEnvelope = level;
    highEnvelope = high;
    deEssAmount = deEssed;
    gateGain = gate;
    for (int c = 0; c < 2; ++c) {
        lp320[c] = low320[c];
        lp4600[c] = low4600[c];
        lp18[c] = low18[c];
    }

    // 5. Drive, then bit reduction and the mix blend, where nothing carries from frame to frame;
    // the two channels in the lanes of one register. Apart, so that several frames' tanh are
    // under way at once.
    __m128d driven[kMaxFrames];
    for (int k = 0; k < count; ++k) {
        __m128d y = _mm_set_pd(shaped[1][k], shaped[0][k]);
        if (values[k].drive > 0.01) {
            const double driveBoost = values[k].drive * 0.025;
            y = _mm_div_pd(tanhOf(_mm_mul_pd(_mm_set1_pd(1.0 + driveBoost), y)), _mm_set1_pd(1.0 + 0.55 * driveBoost));
        }
        driven[k] = y;
    }
    for (int k = 0; k < count; ++k) {
        __m128d y = driven[k];
        if (values[k].bitDepth < 15.99) {
            const double steps = exp2Cheap(values[k].bitDepth - 1.0);
            y = _mm_mul_pd(roundHalfAway(_mm_mul_pd(_mm_set1_pd(steps), y)), _mm_set1_pd(1.0 / steps));
        }
        __m128d s = _mm_set_pd(right[k], left[k]);
        s = _mm_add_pd(s, _mm_mul_pd(_mm_sub_pd(y, s), _mm_set1_pd(mix[k])));
        left[k] = _mm_cvtsd_f64(s);
        right[k] = _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
    }

    // 6. Ceiling.
    if (ceilingActive) {
        double gain = ceilingGain;
        for (int k = 0; k < count; ++k) {
            const double peak = std::max(std::fabs(left[k]), std::fabs(right[k]));
            const double limit = std::min(1.0, ceiling / (peak + 1e-12));
            gain = std::min(limit, gain + (1.0 - gain) * c4);
            left[k] *= gain;
            right[k] *= gain;
        }
        ceilingGain = gain;
    } else {
        ceilingGain = 1.0;
    }
}

} // namespace kv
