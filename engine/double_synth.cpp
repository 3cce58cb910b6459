/*
 * Runs the per-frame state of two layers: setTargets() scales percentages to fractions, smooth()
 * glides the amounts towards them, and advance() derives two read offsets and one oscillator
 * sample. The header's mix() blends these results into each channel. Both tests for audibility use
 * the smoothed amounts, not the targets.
 */
#include "engine/double_synth.h"

#include "engine/elementary.h"
#include "engine/smoothing.h"

#include <cmath>

namespace kv {

void DoubleSynth::reset() noexcept {
    doubleAmount = widthAmount = synthAmount = 0.0;
    lfoPhase[0] = lfoPhase[1] = 0.0;
    synthPhase = synthEnergy = 0.0;
    nearOffset = farOffset = synthSample = 0.0;
}

void DoubleSynth::setTargets(const ParamSnapshot& p) noexcept {
    doubleTarget = p[kDouble] / 100.0;
    widthTarget = p[kWidth] / 100.0;
    synthTarget = p[kSynth] / 100.0;
}

void DoubleSynth::smooth(double c3ms) noexcept {
    smoothTowards(doubleAmount, doubleTarget, c3ms);
    smoothTowards(widthAmount, widthTarget, c3ms);
    smoothTowards(synthAmount, synthTarget, c3ms);
}

void DoubleSynth::advance(double wetGain, double leadRatio, double trackedHz, double delayedSample, double sampleRate,
                          double c3ms) noexcept {
    // Written as negated comparisons so that a NaN gain also returns; phases, energy and outputs
    // then hold their last values.
    if (!(wetGain > 1e-7) || !(doubleAmount > 1e-5 || synthAmount > 1e-5)) return;
    lfoPhase[0] = wrapTurns(lfoPhase[0] + 0.47 / sampleRate);
    lfoPhase[1] = wrapTurns(lfoPhase[1] + 0.61 / sampleRate);
    synthPhase = wrapTurns(synthPhase + leadRatio * trackedHz / sampleRate);
    synthEnergy += (delayedSample * delayedSample - synthEnergy) * c3ms;

    // Copies 16 ms and 24 ms behind the dry voice, each moving by +-3 ms; both LFOs' sines at once.
    const __m128d lfo = sinOfTurns(_mm_set_pd(lfoPhase[1], lfoPhase[0]));
    // At 48000 Hz this swings between -624 and -912 samples, negative meaning earlier input.
    nearOffset = (-0.016 - 0.003 * _mm_cvtsd_f64(lfo)) * sampleRate;
    farOffset = (-0.024 - 0.003 * _mm_cvtsd_f64(_mm_unpackhi_pd(lfo, lfo))) * sampleRate;

    // Second and third harmonics from the fundamental's sine and cosine.
    double s, c;
    sinCosOfTurns(synthPhase, s, c);
    const double second = 2.0 * s * c;
    const double third = s * (3.0 - 4.0 * s * s);
    // The root turns smoothed power into an RMS level.
    synthSample = (s + 0.54 * second + 0.3 * third) * std::sqrt(synthEnergy);
}

} // namespace kv
