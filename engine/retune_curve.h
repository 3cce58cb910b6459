// The retune curve: per voiced hop, the pitch shift that bends the voice towards its target note,
// with glide, humanize, kept vibrato, drift, dead zone, onset, overshoot and the added LFO.
// Runs once per hop on the audio thread; real-time safe (no allocation, noexcept).
#pragma once

#include "engine/param_ids.h"

namespace kv {

struct VibratoDetector;

struct RetuneHop {
    double inputNote = 0.0;      // fractional MIDI note
    double confidence = 0.0;
    int targetNote = -1;
    double targetPitch = 0.0;    // semitones, target note plus its class offset
    bool externalNote = false;
    bool patternNote = false;
    bool noteWasCurrent = false; // a note was current before this hop
    int patternStep = 0;
    int mask = 0xFFF;            // scale mask, for the scale path's own checks
    int hopSamples = 1;
    double sampleRate = 48000.0;
};

// Correction and motion state carried from hop to hop.
struct RetuneCurve {
    double correctionSemitones = 0.0;
    double glideStart = 0.0;              // semitones
    double glideValue = 0.0;              // semitones
    double timeSinceChangeMs = 0.0;       // capped at 1000
    int hopsSinceChange = 0;              // capped at 2000
    double timeSinceVoicingMs = 0.0;      // capped at 20000
    double slowPitch = 0.0;               // 74 ms tracker of the input note
    double fastPitch = 0.0;               // 9 ms tracker
    double pitchChangeRate = 0.0;         // smoothed
    double previousInputNote = 0.0;
    int stepDirection = 0;                // -1, 0 or 1
    double lfoPhase = 0.0;                // 0..1
    double vibratoLock = 0.0;             // vibrato-lock amount 0..1
    double lfoFormantRatio = 1.0;
    // The trackers' one-pole coefficients for a hop of trackerHopMs (0: none worked out yet).
    double trackerHopMs = 0.0;
    double slowTrackerCoefficient = 0.0;
    double fastTrackerCoefficient = 0.0;

    void reset() noexcept { *this = RetuneCurve{}; }

    // A new target note: restart the change clocks, jump the trackers to the voice and start the
    // glide from where the output is (or at the target when no note was current).
    void startNote(double inputNote, int targetNote, double targetPitch, int previousNote) noexcept;

    // After the unvoiced hold-off: forget the voice (the vibrato detector is cleared by the caller).
    void endVoice() noexcept;

    // Runs the curve for one voiced hop and returns the target pitch ratio (shift bounded to
    // +-18 semitones, "Transpose" included).
    double advance(const ParamSnapshot& params, const RetuneHop& hop, VibratoDetector& vibrato) noexcept;
};

} // namespace kv
