// The four harmony voices: each a second pitch-synchronous grain shifter that reads the engine's
// input history at the lead's corrected pitch times an interval, with its own detune, flutter,
// delay, colour (formant), level and pan.
#pragma once

#include "engine/param_ids.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <emmintrin.h>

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

// Both channels of the input history at the read points of a pair of voices: the lanes are the
// voices, the first of the pair in the low lane.
struct VoicePairSample {
    __m128d left;
    __m128d right;
};

// The most frames one renderHarmony call takes.
inline constexpr int kHarmonyMaxFrames = 64;

// What a run of frames of the harmony pass needs from the engine.
struct HarmonyRun {
    const double* voiceGain;         // per frame: wet gain times smoothed output gain
    const double* leadFormantRatio;  // per frame: the lead's smoothed formant ratio
    int frames;                      // at most kHarmonyMaxFrames
    double headroomSamples;          // the largest offset a grain may read
    double sampleRate;
    double trackedHz;                // tracked input frequency, > 0
    double c3ms;                     // one-pole coefficients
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

namespace harmony_detail {

inline __m128d lanes(double low, double high) noexcept { return _mm_set_pd(high, low); }
inline double lane(__m128d v, int i) noexcept { return i == 0 ? _mm_cvtsd_f64(v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// where ? yes : no, lane by lane.
inline __m128d select(__m128d where, __m128d yes, __m128d no) noexcept {
    return _mm_or_pd(_mm_and_pd(where, yes), _mm_andnot_pd(where, no));
}
// smoothTowards in both lanes: a lane on its target stays there, as the step adds 0.
inline __m128d smoothTowards(__m128d value, __m128d target, __m128d coefficient) noexcept {
    const __m128d moved = _mm_add_pd(value, _mm_mul_pd(_mm_sub_pd(target, value), coefficient));
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d arrived = _mm_cmplt_pd(_mm_and_pd(_mm_sub_pd(target, moved), magnitude), _mm_set1_pd(1e-12));
    return select(arrived, target, moved);
}

} // namespace harmony_detail

// Adds the voices to run.frames output frames. read(frame, offsets) returns a VoicePairSample
// of the interpolated input history of that frame at the two lanes' offsets (samples from the
// dry read point). The voices go two at a time, a pair in the two lanes of SSE2 registers, lane
// by lane the scalar arithmetic, over all frames; each frame adds them in voice order. Answers
// whether the voices' gains are still audible after the last frame (the second half of
// harmonyPassNeeded), so that the caller need not sum them again. Real-time safe.
template <class ReadPair>
bool renderHarmony(HarmonyVoices& voices, double* left, double* right, const HarmonyRun& run, ReadPair&& read) noexcept {
    using namespace harmony_detail;
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d c3ms = _mm_set1_pd(run.c3ms);
    const __m128d c0_85ms = _mm_set1_pd(run.c0_85ms);
    const __m128d headroom = _mm_set1_pd(run.headroomSamples);
    const double inputPeriod = run.sampleRate / run.trackedHz;
    double gains = 0.0;
    // What the reads of one frame take from the smoothing and grains of the pair.
    struct PairFrame {
        __m128d first, second;  // read offsets
        __m128d crossfade;      // weight of the second grain
        __m128d leftGain, rightGain;
        int silentLanes;        // bit i: lane i is silent
    };
    PairFrame frames[kHarmonyMaxFrames];
    for (int pair = 0; pair < kHarmonyVoices / 2; ++pair) {
        HarmonyVoice* const v[2] = {&voices[static_cast<size_t>(2 * pair)], &voices[static_cast<size_t>(2 * pair + 1)]};
        __m128d phase = lanes(v[0]->grainPhase, v[1]->grainPhase);
        __m128d firstGrain = lanes(v[0]->firstGrain, v[1]->firstGrain);
        __m128d secondGrain = lanes(v[0]->secondGrain, v[1]->secondGrain);
        __m128d period = lanes(v[0]->outputPeriod, v[1]->outputPeriod);
        __m128d inverse = lanes(v[0]->inverseOutputPeriod, v[1]->inverseOutputPeriod);
        __m128d ratio = lanes(v[0]->ratio, v[1]->ratio);
        __m128d leftGain = lanes(v[0]->leftGain, v[1]->leftGain);
        __m128d rightGain = lanes(v[0]->rightGain, v[1]->rightGain);
        __m128d delay = lanes(v[0]->delaySamples, v[1]->delaySamples);
        __m128d colour = lanes(v[0]->colour, v[1]->colour);
        const __m128d ratioTarget = lanes(v[0]->ratioTarget, v[1]->ratioTarget);
        const __m128d leftGainTarget = lanes(v[0]->leftGainTarget, v[1]->leftGainTarget);
        const __m128d rightGainTarget = lanes(v[0]->rightGainTarget, v[1]->rightGainTarget);
        const __m128d delayTarget = lanes(v[0]->delayTarget, v[1]->delayTarget);
        const __m128d colourTarget = lanes(v[0]->colourTarget, v[1]->colourTarget);
        // Values on their targets stay there (the targets hold for the run): their smoothing is
        // skipped, with the same result.
        const auto arrived = [](__m128d value, __m128d target) {
            return _mm_movemask_pd(_mm_cmpeq_pd(value, target)) == 3;
        };
        const bool gainsArrived = arrived(leftGain, leftGainTarget) && arrived(rightGain, rightGainTarget);
        const bool colourAndDelayArrived = arrived(colour, colourTarget) && arrived(delay, delayTarget);
        __m128d gainSum = _mm_add_pd(leftGain, rightGain);
        // The pair's smoothing and grains frame by frame first, as far as the read offsets.
        for (int k = 0; k < run.frames; ++k) {
            const double x = run.voiceGain[k];
            if (!gainsArrived) {
                leftGain = smoothTowards(leftGain, leftGainTarget, c3ms);
                rightGain = smoothTowards(rightGain, rightGainTarget, c3ms);
                gainSum = _mm_add_pd(leftGain, rightGain);
            }
            // A silent voice snaps delay and colour too, so that it comes back without sweeping
            // its read point, and restarts its grains.
            const __m128d silent =
                _mm_or_pd(_mm_cmplt_pd(gainSum, _mm_set1_pd(1e-5)), x < 1e-7 ? _mm_cmpeq_pd(one, one) : _mm_setzero_pd());
            const int silentLanes = _mm_movemask_pd(silent);
            frames[k].silentLanes = silentLanes;
            if (silentLanes == 3) {
                ratio = ratioTarget;
                delay = delayTarget;
                colour = colourTarget;
                phase = one;
                secondGrain = _mm_setzero_pd();
                continue;
            }
            ratio = select(silent, ratioTarget, smoothTowards(ratio, ratioTarget, c0_85ms));
            if (!colourAndDelayArrived) {
                colour = select(silent, colourTarget, smoothTowards(colour, colourTarget, c3ms));
                delay = select(silent, delayTarget, smoothTowards(delay, delayTarget, c3ms));
            }
            phase = select(silent, one, phase);
            secondGrain = select(silent, _mm_setzero_pd(), secondGrain);

            // A new grain, rarely: lane by lane.
            const int startingLanes = _mm_movemask_pd(_mm_andnot_pd(silent, _mm_cmpge_pd(phase, one)));
            if (startingLanes != 0) {
                alignas(16) double p[2], g1[2], g2[2], g[2], inv[2], r[2];
                _mm_store_pd(p, phase);
                _mm_store_pd(g1, firstGrain);
                _mm_store_pd(g2, secondGrain);
                _mm_store_pd(g, period);
                _mm_store_pd(inv, inverse);
                _mm_store_pd(r, ratio);
                for (int i = 0; i < 2; ++i) {
                    if (!((startingLanes >> i) & 1)) continue;
                    p[i] -= 1.0;
                    g1[i] = g2[i];
                    g[i] = inputPeriod / r[i];
                    inv[i] = r[i] / inputPeriod;
                    g2[i] = std::remainder(g2[i] - g[i], inputPeriod);
                }
                phase = _mm_load_pd(p);
                firstGrain = _mm_load_pd(g1);
                secondGrain = _mm_load_pd(g2);
                period = _mm_load_pd(g);
                inverse = _mm_load_pd(inv);
            }

            // The harmony's own formant band is 0.8..1.22; beyond it the excess ratio moves the formants.
            const __m128d excess = select(_mm_cmplt_pd(ratio, _mm_set1_pd(0.8)), _mm_div_pd(ratio, _mm_set1_pd(0.8)),
                                          select(_mm_cmpgt_pd(ratio, _mm_set1_pd(1.22)),
                                                 _mm_div_pd(ratio, _mm_set1_pd(1.22)), one));
            const __m128d formantSpeed = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(run.leadFormantRatio[k]), colour), excess);
            const __m128d lo = _mm_sub_pd(one, _mm_mul_pd(_mm_sub_pd(headroom, secondGrain), inverse));
            const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(headroom, firstGrain), inverse), one);
            // max(F, lo) is F unless F < lo.
            const __m128d floored = select(_mm_cmplt_pd(formantSpeed, lo), lo, formantSpeed);
            const __m128d speed = select(_mm_cmpgt_pd(formantSpeed, hi), hi, floored);

            const __m128d c = phase;
            const __m128d travel = _mm_mul_pd(period, _mm_sub_pd(speed, one));
            PairFrame& frame = frames[k];
            frame.first = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(c, travel), firstGrain), delay);
            frame.second = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(c, one), travel), secondGrain), delay);
            frame.crossfade =
                _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(_mm_set1_pd(3.0), _mm_mul_pd(_mm_set1_pd(2.0), c)), c), c);
            frame.leftGain = leftGain;
            frame.rightGain = rightGain;
            frame.silentLanes = silentLanes;
            phase = select(silent, phase, _mm_add_pd(phase, inverse));
        }
        // The reads and the sums, where no frame waits for another.
        for (int k = 0; k < run.frames; ++k) {
            const PairFrame& frame = frames[k];
            if (frame.silentLanes == 3) continue;
            const VoicePairSample a = read(k, frame.first);
            const VoicePairSample b = read(k, frame.second);
            const __m128d w = frame.crossfade;
            const __m128d keep = _mm_sub_pd(one, w);
            const __m128d gain = _mm_set1_pd(run.voiceGain[k]);
            const __m128d toLeft =
                _mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a.left, keep), _mm_mul_pd(b.left, w)), gain), frame.leftGain);
            const __m128d toRight = _mm_mul_pd(
                _mm_mul_pd(_mm_add_pd(_mm_mul_pd(a.right, keep), _mm_mul_pd(b.right, w)), gain), frame.rightGain);
            for (int i = 0; i < 2; ++i) {
                if ((frame.silentLanes >> i) & 1) continue;
                left[k] += lane(toLeft, i);
                right[k] += lane(toRight, i);
            }
        }
        for (int i = 0; i < 2; ++i) {
            HarmonyVoice& voice = *v[i];
            voice.grainPhase = lane(phase, i);
            voice.firstGrain = lane(firstGrain, i);
            voice.secondGrain = lane(secondGrain, i);
            voice.outputPeriod = lane(period, i);
            voice.inverseOutputPeriod = lane(inverse, i);
            voice.ratio = lane(ratio, i);
            voice.leftGain = lane(leftGain, i);
            voice.rightGain = lane(rightGain, i);
            voice.delaySamples = lane(delay, i);
            voice.colour = lane(colour, i);
            gains += lane(gainSum, i);
        }
    }
    return gains > 1e-5;
}

} // namespace kv
