// Choosing the note a voiced hop is corrected to: the scale mask, the nearest allowed note with
// tolerance, the hold hysteresis, and the "Scale" / "MIDI" / "Pattern" sources.
// Everything here is a pure function of its arguments apart from the NoteHold it is handed;
// all of it is real-time safe (no allocation, noexcept).
#pragma once

#include "engine/param_ids.h"

namespace kv {

// Bit k set when pitch class k (0 = C .. 11 = B) is allowed; never 0 (an empty mask allows all).
int scaleMask(const ParamSnapshot& params) noexcept;
// The mask of a "Scale" value other than "Custom" on a key 0..11; any other value allows all.
int fixedScaleMask(int key, int scale) noexcept;

// Pitch class 0..11 of any MIDI note number, negative ones included.
constexpr int pitchClassOf(int note) noexcept {
    const int c = note % kPitchClasses;
    return c < 0 ? c + kPitchClasses : c;
}

constexpr bool isAllowed(int mask, int note) noexcept { return ((mask >> pitchClassOf(note)) & 1) != 0; }

// Fractional MIDI note of a frequency, with note 69 at the "Reference" frequency.
double inputNoteOf(double frequencyHz, double referenceHz) noexcept;

// "Offset" of the note's pitch class, in semitones.
double noteOffsetSemitones(const ParamSnapshot& params, int note) noexcept;

// Nearest allowed note to inputNote (with its class offset), giving the current note the
// "Tolerance" bonus when toleranceApplies.
int nearestAllowedNote(const ParamSnapshot& params, int mask, double inputNote, int currentNote,
                       bool toleranceApplies) noexcept;

// Pattern step 0..steps-1 for a beat position in quarter notes ("Length" and "Step").
int patternStepAt(const ParamSnapshot& params, double beatPosition) noexcept;

// "Step note" of pattern step 0..63: -1 for an empty step, else a MIDI note.
int stepNote(const ParamSnapshot& params, int step) noexcept;

// The candidate that must persist before the scale path leaves the current note.
struct NoteHold {
    int pendingNote = -1;
    int pendingHops = 0;

    void clear() noexcept {
        pendingNote = -1;
        pendingHops = 0;
    }
};

struct NoteChoiceInput {
    double inputNote = 0.0;
    double confidence = 0.0;
    int currentNote = -1;         // -1: none
    int activeMidiNote = -1;      // -1: no key held
    int patternStep = 0;
    int mask = 0xFFF;
    double hopMs = 3.0;
    double timeSinceVoicingMs = 0.0;
};

struct NoteChoice {
    int note = -1;
    double pitchSemitones = 0.0;  // note plus its class "Offset"
    bool externalNote = false;    // from MIDI or the pattern
    bool patternNote = false;     // from the pattern
};

NoteChoice chooseTargetNote(const ParamSnapshot& params, const NoteChoiceInput& in, NoteHold& hold) noexcept;

} // namespace kv
