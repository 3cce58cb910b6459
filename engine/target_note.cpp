/*
 * Picks the note for one hop and reports its pitch with the class offset added. The scale settings
 * become a 12-bit mask, the nearest allowed note is searched around the input pitch, and
 * chooseTargetNote then ranks the sources: a filled pattern step or a held MIDI note wins when its
 * source is selected, otherwise the scale result applies. Only the scale path uses the hold, whose
 * state the caller keeps from hop to hop.
 */
#include "engine/target_note.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kv {
namespace {

constexpr int kAllClasses = 0xFFF;

// Semitones above the key, one hexadecimal digit each, for "Chromatic" .. "Blues".
constexpr std::array<std::string_view, kCustomScale> kScalePatterns{
    "0123456789ab", "024579b", "023578a", "023578b", "023579b", "02479",
    "0357a",        "023579a", "024579a", "013578a", "03567a"};

constexpr int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The hold rule keeps the current note only while the voice stays this close to it.
constexpr double kHoldReachSemitones = 1.65;

} // namespace

// The key rotates the pattern: "023578a" on key 9 gives classes 9, 11, 0, 2, 4, 5 and 7, so the
// mask is 0xAB5.
int fixedScaleMask(int key, int scale) noexcept {
    if (scale < 0 || scale >= kCustomScale) return kAllClasses;
    int mask = 0;
    for (char c : kScalePatterns[static_cast<size_t>(scale)]) mask |= 1 << pitchClassOf(hexDigit(c) + key);
    return mask;
}

int scaleMask(const ParamSnapshot& p) noexcept {
    const int scale = static_cast<int>(p[kScale]);
    if (scale != kCustomScale) return fixedScaleMask(static_cast<int>(p[kKey]), scale);
    // Custom switches stand for absolute pitch classes, so the key plays no part here.
    int mask = 0;
    for (int k = 0; k < kPitchClasses; ++k)
        if (p[static_cast<size_t>(kCustomFirst + k)] != 0.0) mask |= 1 << k;
    return mask == 0 ? kAllClasses : mask;
}

double inputNoteOf(double frequencyHz, double referenceHz) noexcept {
    return 12.0 * std::log2(frequencyHz / referenceHz) + 69.0;
}

double noteOffsetSemitones(const ParamSnapshot& p, int note) noexcept {
    return p[static_cast<size_t>(kOffsetFirst + pitchClassOf(note))] / 100.0;
}

// Twelve semitones either way cover every pitch class, so any non-empty mask yields a note. The
// bonus shortens the current note's distance: with tolerance 20 it is 0.4, so without offsets an
// input of 60.6 stays on 60 (0.2) rather than moving to 61 (0.4). On an exact tie the lower note
// wins, as it is tried first.
int nearestAllowedNote(const ParamSnapshot& p, int mask, double inputNote, int currentNote,
                       bool toleranceApplies) noexcept {
    const int base = static_cast<int>(inputNote);
    const double bonus = toleranceApplies ? p[kTolerance] * 0.02 : 0.0;
    double bestDistance = 99.0;
    int best = 0;
    for (int n = base - 12; n <= base + 12; ++n) {
        if (!isAllowed(mask, n)) continue;
        const double distance =
            std::fabs(noteOffsetSemitones(p, n) + n - inputNote) - (n == currentNote ? bonus : 0.0);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return best;
}

int patternStepAt(const ParamSnapshot& p, double beatPosition) noexcept {
    const int steps = 16 << std::clamp(static_cast<int>(p[kLength]), 0, 2);
    const double position = beatPosition * 4.0 / std::exp2(p[kStep]);
    // fmod keeps the sign, so adding steps lifts positions before zero into range: -1 of 16
    // becomes 15. The modulo below brings the others back.
    const double wrapped = std::fmod(position, static_cast<double>(steps)) + steps;
    // A non-finite beat position leaves fmod NaN; step 0 is the safe answer.
    if (!std::isfinite(wrapped)) return 0;
    return static_cast<int>(std::floor(wrapped)) % steps;
}

int stepNote(const ParamSnapshot& p, int step) noexcept {
    return static_cast<int>(p[static_cast<size_t>(stepNoteId(step + 1))]);
}

NoteChoice chooseTargetNote(const ParamSnapshot& p, const NoteChoiceInput& in, NoteHold& hold) noexcept {
    // In the first 35 ms of a very confident voice the first note choice may still be a guess, so
    // no tolerance holds on to it.
    const bool toleranceApplies = !(in.timeSinceVoicingMs <= 35.0 && in.confidence >= 0.996);
    const int nearest = nearestAllowedNote(p, in.mask, in.inputNote, in.currentNote, toleranceApplies);

    NoteChoice choice;
    const int source = static_cast<int>(p[kSource]);
    const int patternNote = stepNote(p, in.patternStep);
    // An empty step, or no held key in the branch below, falls through to the scale path.
    if (source == 2 && patternNote >= 0) {
        choice.note = patternNote;
        choice.externalNote = choice.patternNote = true;
        hold.clear();
    } else if (source == 1 && in.activeMidiNote >= 0) {
        choice.note = in.activeMidiNote;
        choice.externalNote = true;
        hold.clear();
    } else if (in.currentNote >= 0 && nearest != in.currentNote && isAllowed(in.mask, in.currentNote) &&
               std::fabs(in.inputNote - in.currentNote) < kHoldReachSemitones) {
        // A different candidate restarts the count, so only one that stays nearest on successive
        // hops can replace the current note.
        if (nearest != hold.pendingNote) {
            hold.pendingNote = nearest;
            hold.pendingHops = 0;
        }
        const int hopsHeld = hold.pendingHops++;
        const double holdMs = std::max(p[kHold], p[kAdapt] * 0.083);
        // With a 10 ms hold and 3 ms hops, 10 exceeds 3, 6 and 9 but not 12, so the fourth hop
        // switches. A hold of zero switches at once.
        if (holdMs > (hopsHeld + 1) * in.hopMs) {
            choice.note = in.currentNote;
        } else {
            choice.note = nearest;
            hold.clear();
        }
    } else {
        choice.note = nearest;
        hold.clear();
    }
    choice.pitchSemitones = choice.note + noteOffsetSemitones(p, choice.note);
    return choice;
}

} // namespace kv
