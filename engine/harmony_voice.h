// The four harmony voices: each a second pitch-synchronous grain shifter that reads the engine's
// input history at the lead's corrected pitch times an interval, with its own detune, flutter,
// delay, colour (formant), level and pan.
#pragma once

#include "engine/param_ids.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

struct HarmonyVoice {
    double grainPhase = 1.0;        // 0..1 over the output period
    double firstGrain = 0.0;        // grain positions, samples relative to the dry read point
    double secondGrain = 0.0;
    double outputPeriod = 1.0;      // samples
    double inverseOutputPeriod = 1.0;
    double ratio = 1.0;             // smoothed pitch ratio to the input
    double ratioTarget = 1.0;
    double leftGain = 0.0;
    double rightGain = 0.0;
    double leftGainTarget = 0.0;
    double rightGainTarget = 0.0;
    double delaySamples = 0.0;      // smoothed
    double delayTarget = 0.0;
    double colour = 1.0;            // smoothed formant ratio of the voice
    double colourTarget = 1.0;
};

using HarmonyVoices = std::array<HarmonyVoice, kHarmonyVoices>;

struct StereoSample {
    double left;
    double right;
};

// What one frame of the harmony pass needs from the engine.
struct HarmonyFrame {
    double voiceGain;          // wet gain times smoothed output gain
    double headroomSamples;    // the largest offset a grain may read
    double sampleRate;
    double trackedHz;          // tracked input frequency, > 0
    double leadFormantRatio;   // the lead's smoothed formant ratio
    double c3ms;               // one-pole coefficients
    double c0_85ms;
};

void resetHarmonyVoices(HarmonyVoices& voices) noexcept;

// Delay, colour and gain targets from the snapshot (once per segment).
void setHarmonyParameterTargets(HarmonyVoices& voices, const ParamSnapshot& params, double sampleRate) noexcept;

// The note voice `interval` semitones from leadNote; with `diatonic` a note outside scaleMask
// (bit k = pitch class k) moves to the nearest allowed note, preferring the one further from the lead.
int harmonyNote(int leadNote, int interval, bool diatonic, unsigned scaleMask) noexcept;

// Ratio targets on a voiced hop: the hop's target note, the 12-bit scale mask, the vibrato LFO
// phase (0..1) and the lead's target pitch ratio. Does nothing while "Harmony" is 0.
void updateHarmonyTargets(HarmonyVoices& voices, const ParamSnapshot& params, int targetNote, unsigned scaleMask,
                          double vibratoLfoPhase, double leadRatioTarget) noexcept;

// True while "Harmony" is above 0 or the voices have not faded out yet.
inline bool harmonyPassNeeded(const HarmonyVoices& voices, const ParamSnapshot& params) noexcept {
    if (params[kHarmony] > 0.0) return true;
    double gains = 0.0;
    for (const HarmonyVoice& v : voices) gains += v.leftGain + v.rightGain;
    return gains > 1e-5;
}

// Adds the voices to the output frame. read(offset) returns both channels of the interpolated input
// history at `offset` samples from the dry read point, as a StereoSample. Answers whether the
// voices' gains are still audible after this frame (the second half of harmonyPassNeeded), so
// that the caller need not sum them again. Real-time safe.
template <class ReadHistory>
bool renderHarmony(HarmonyVoices& voices, double& left, double& right, const HarmonyFrame& frame,
                   ReadHistory&& read) noexcept {
    const double x = frame.voiceGain;
    const double headroom = frame.headroomSamples;
    double gains = 0.0;
    for (HarmonyVoice& v : voices) {
        smoothTowards(v.leftGain, v.leftGainTarget, frame.c3ms);
        smoothTowards(v.rightGain, v.rightGainTarget, frame.c3ms);
        gains += v.leftGain + v.rightGain;
        if (v.leftGain + v.rightGain < 1e-5 || x < 1e-7) {
            // Snapping delay and colour too lets a voice come back without sweeping its read point.
            v.ratio = v.ratioTarget;
            v.delaySamples = v.delayTarget;
            v.colour = v.colourTarget;
            v.grainPhase = 1.0;
            v.secondGrain = 0.0;
            continue;
        }
        smoothTowards(v.ratio, v.ratioTarget, frame.c0_85ms);
        smoothTowards(v.colour, v.colourTarget, frame.c3ms);
        smoothTowards(v.delaySamples, v.delayTarget, frame.c3ms);

        if (v.grainPhase >= 1.0) {
            v.grainPhase -= 1.0;
            v.firstGrain = v.secondGrain;
            const double inputPeriod = frame.sampleRate / frame.trackedHz;
            v.outputPeriod = inputPeriod / v.ratio;
            v.inverseOutputPeriod = v.ratio / inputPeriod;
            v.secondGrain = std::remainder(v.secondGrain - v.outputPeriod, inputPeriod);
        }
        const double g = v.outputPeriod;
        // The harmony's own formant band is 0.8..1.22; beyond it the excess ratio moves the formants.
        const double excess = v.ratio < 0.8 ? v.ratio / 0.8 : v.ratio > 1.22 ? v.ratio / 1.22 : 1.0;
        const double formantSpeed = frame.leadFormantRatio * v.colour * excess;
        const double lo = 1.0 - (headroom - v.secondGrain) * v.inverseOutputPeriod;
        const double hi = (headroom - v.firstGrain) * v.inverseOutputPeriod + 1.0;
        const double speed = formantSpeed > hi ? hi : std::max(formantSpeed, lo);

        const double c = v.grainPhase;
        const double travel = g * (speed - 1.0);
        const double d1 = c * travel + v.firstGrain - v.delaySamples;
        const double d2 = (c - 1.0) * travel + v.secondGrain - v.delaySamples;
        const double w = (3.0 - 2.0 * c) * c * c;
        const StereoSample a = read(d1);
        const StereoSample b = read(d2);
        left += (a.left * (1.0 - w) + b.left * w) * x * v.leftGain;
        right += (a.right * (1.0 - w) + b.right * w) * x * v.rightGain;
        v.grainPhase += v.inverseOutputPeriod;
    }
    return gains > 1e-5;
}

} // namespace kv
