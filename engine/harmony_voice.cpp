/*
 * Turns parameters and the hop's target note into targets for the harmony voices; no audio is
 * touched here. Apart from the reset, the functions write only target fields, and renderHarmony
 * moves the smoothed values towards them, so a new setting does not jump while a voice sounds.
 * Ratio targets go through harmonyNote, which picks the note.
 */
#include "engine/harmony_voice.h"

#include <numbers>

namespace kv {
namespace {

// The remainder of a negative note is negative in C++, so -1 gives -1 + 12 = 11.
int pitchClass(int note) { return ((note % kPitchClasses) + kPitchClasses) % kPitchClasses; }

bool allowed(int note, unsigned scaleMask) { return (scaleMask >> pitchClass(note)) & 1u; }

} // namespace

void resetHarmonyVoices(HarmonyVoices& voices) noexcept {
    for (HarmonyVoice& v : voices) v = HarmonyVoice{};
}

void setHarmonyParameterTargets(HarmonyVoices& voices, const ParamSnapshot& p, double sampleRate) noexcept {
    for (int k = 1; k <= kHarmonyVoices; ++k) {
        HarmonyVoice& v = voices[static_cast<size_t>(k - 1)];
        v.delayTarget = p[voiceDelayId(k)] * 0.001 * sampleRate;
        v.colourTarget = std::exp2(p[colorId(k)] / 12.0);
        const double levelDb = p[voiceLevelId(k)];
        // The bottom of the range becomes a true 0, letting the gains fall below renderHarmony's
        // silence threshold.
        const double level = levelDb > -47.99 ? std::pow(10.0, levelDb / 20.0) : 0.0;
        const double pan = p[panId(k)] / 100.0;
        const double d = p[kHarmony] / 100.0 * level;
        // The squares of both gains sum to the same value at every pan; pan must stay within -1..1
        // for the roots.
        v.leftGainTarget = std::sqrt(1.0 - pan) * d * 0.5;
        v.rightGainTarget = std::sqrt(1.0 + pan) * d * 0.5;
    }
}

int harmonyNote(int leadNote, int interval, bool diatonic, unsigned scaleMask) noexcept {
    int d = leadNote + interval;
    if (!diatonic || interval == 0) return d;
    // Widens the search a semitone at a time. With 64 disallowed, reached by +4 from 60, it tries
    // 65 before 63. An empty mask leaves the note unchanged.
    for (int j = 1; j <= 11 && !allowed(d, scaleMask); ++j) {
        const int s = interval <= 0 ? -j : j;
        const int further = leadNote + interval + s;
        const int nearer = leadNote + interval - s;
        if (allowed(further, scaleMask))
            d = further;
        else if (allowed(nearer, scaleMask))
            d = nearer;
    }
    return d;
}

void updateHarmonyTargets(HarmonyVoices& voices, const ParamSnapshot& p, int targetNote, unsigned scaleMask,
                          double vibratoLfoPhase, double leadRatioTarget) noexcept {
    if (!(p[kHarmony] > 0.0)) return;
    const bool diatonic = p[kDiatonic] != 0.0;
    const double leadOffsetCents = p[kOffsetFirst + pitchClass(targetNote)];
    for (int k = 0; k < kHarmonyVoices; ++k) {
        const int voice = k + 1;
        const int interval = static_cast<int>(std::lround(p[intervalId(voice)]));
        const int d = harmonyNote(targetNote, interval, diatonic, scaleMask);
        const double flutter = std::sin(2.0 * std::numbers::pi * vibratoLfoPhase + 0.8 * k);
        // The two class offsets cancel when the voice lands on the lead's own pitch class.
        const double cents = flutter * p[flutterId(voice)] + p[kOffsetFirst + pitchClass(d)] - leadOffsetCents +
                             p[detuneId(voice)];
        const double ratio = std::exp2(cents / 1200.0 + (d - targetNote) / 12.0) * leadRatioTarget;
        // The lower bound also keeps the ratio above 0, as renderHarmony divides by it.
        voices[static_cast<size_t>(k)].ratioTarget = std::clamp(ratio, 0.38, 2.66);
    }
}

} // namespace kv
