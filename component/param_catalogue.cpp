/*
 * Builds the parameter table at compile time and answers catalogue questions from it by ID.
 * buildTable starts from empty slots and fills them singly or by group through put; a
 * static_assert then refuses a table with an unfilled slot, an empty range or a default outside
 * its range. The lookups read only constants, so they share no mutable state and need no call
 * order. Positions in the name arrays are the plain values of the list parameters.
 */
#include "component/param_catalogue.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

// Indexed by pitch class, C being 0. The same texts are the entries of "Key", the base names of
// the custom switches and the note part of titles, so a new spelling shows in all three and in
// what parseValueText accepts.
constexpr std::array<std::string_view, 12> kNoteNames{
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The position is the stored plain value, so reordering would change what saved presets mean.
// applyTuning selects "Custom" by writing 11, which ties that entry to its place.
constexpr std::array<std::string_view, 12> kScaleNames{
    "Chromatic", "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Major Pentatonic",
    "Minor Pentatonic", "Dorian", "Mixolydian", "Phrygian", "Blues", "Custom"};
constexpr std::array<std::string_view, 4> kVoiceNames{"Full Range", "Low", "Mid", "High"};
constexpr std::array<std::string_view, 4> kGateNames{"Off", "1/8", "1/16", "1/32"};
constexpr std::array<std::string_view, 3> kQualityNames{"Studio", "Live", "Ultra"};
constexpr std::array<std::string_view, 3> kSourceNames{"Scale", "MIDI", "Pattern"};
constexpr std::array<std::string_view, 4> kStepNames{"1/16", "1/8", "1/4", "1/2"};
constexpr std::array<std::string_view, 4> kLfoNames{"Sine", "Triangle", "Square", "Ramp"};

using Table = std::array<ParamSpec, kParamCount>;

constexpr void put(Table& t, int id, ParamSpec s) { t[static_cast<size_t>(id)] = s; }

// Gives consecutive IDs one spec, base name included; paramTitle tells the members apart by
// position.
constexpr void putGroup(Table& t, int first, int count, ParamSpec s) {
    for (int i = 0; i < count; ++i) put(t, first + i, s);
}

// Groups whose members differ only in their defaults.
constexpr void putGroup4(Table& t, int first, ParamSpec s, std::array<double, 4> defaults) {
    // `s` is a copy, so overwriting its default on each pass leaves the caller's spec alone.
    for (int i = 0; i < 4; ++i) {
        s.defaultValue = defaults[static_cast<size_t>(i)];
        put(t, first + i, s);
    }
}

constexpr Table buildTable() {
    // Value-initialized slots have an empty name, which is how tableIsComplete spots an ID that
    // nothing below filled.
    Table t{};
    // The fields run name, unit, minimum, maximum, default, stepCount. Wherever stepCount is not
    // 0, the bounds are whole and it equals maximum - minimum, which toPlain needs because it
    // steps by rounding to a whole number: "Transpose" runs -12..12 with 24 steps, so 25 values.
    put(t, kRetune, {"Retune", "ms", 0, 200, 40, 0});
    put(t, kAmount, {"Amount", "%", 0, 100, 100, 0});
    put(t, kHumanize, {"Humanize", "%", 0, 100, 40, 0});
    put(t, kFormant, {"Formant", "st", -4, 4, 0, 0});
    put(t, kMix, {"Mix", "%", 0, 100, 100, 0});
    put(t, kOutput, {"Output", "dB", -18, 12, 0, 0});
    put(t, kKey, {"Key", "", 0, 11, 0, 11});
    put(t, kScale, {"Scale", "", 0, 11, 0, 11});
    put(t, kVoice, {"Voice", "", 0, 3, 0, 3});
    put(t, kReference, {"Reference", "Hz", 420, 460, 440, 0});
    put(t, kTranspose, {"Transpose", "st", -12, 12, 0, 24});
    put(t, kBypass, {"Bypass", "", 0, 1, 0, 1});
    for (int p = 0; p < kPitchClasses; ++p)
        put(t, kCustomFirst + p, {kNoteNames[static_cast<size_t>(p)], "", 0, 1, 1, 1});
    put(t, kTransition, {"Transition", "ms", 0, 200, 32, 0});
    put(t, kTolerance, {"Tolerance", "ct", 0, 45, 12, 0});
    put(t, kHold, {"Hold", "ms", 0, 100, 18, 0});
    put(t, kVibrato, {"Vibrato", "%", 0, 100, 28, 0});
    put(t, kAdapt, {"Adapt", "%", 0, 100, 72, 0});
    put(t, kAir, {"Air", "%", 0, 100, 62, 0});
    put(t, kProtection, {"Protection", "%", 0, 100, 65, 0});
    put(t, kVibratoDepth, {"Vibrato depth", "ct", 0, 100, 0, 0});
    put(t, kVibratoRate, {"Rate", "Hz", 2, 10, 5.5, 0});
    put(t, kVibratoDelay, {"Delay", "ms", 0, 600, 145, 0});
    put(t, kOvershoot, {"Overshoot", "ct", -100, 100, 0, 0});
    put(t, kMorph, {"Morph", "st", -4, 4, 0, 0});
    put(t, kDouble, {"Double", "%", 0, 100, 0, 0});
    put(t, kWidth, {"Width", "%", 0, 100, 75, 0});
    put(t, kGate, {"Gate", "", 0, 3, 0, 3});
    put(t, kSynth, {"Synth", "%", 0, 100, 0, 0});
    put(t, kQuality, {"Quality", "", 0, 2, 0, 2});
    put(t, kSource, {"Source", "", 0, 2, 0, 2});
    put(t, kStep, {"Step", "", 0, 3, 0, 3});
    put(t, kHarmony, {"Harmony", "%", 0, 100, 0, 0});
    put(t, kDiatonic, {"Diatonic", "", 0, 1, 0, 1});
    // putGroup4 overwrites the default of 0 in the spec, so the four intervals start at 4, 7, -12
    // and 12 semitones.
    putGroup4(t, kIntervalFirst, {"Interval", "st", -12, 12, 0, 24}, {4, 7, -12, 12});
    putGroup4(t, kPanFirst, {"Pan", "%", -100, 100, 0, 0}, {-55, 55, -82, 82});
    putGroup4(t, kVoiceLevelFirst, {"Voice level", "dB", -48, 6, 0, 0}, {-4, -8, -8, -8});
    putGroup(t, kOffsetFirst, kPitchClasses, {"Offset", "ct", -100, 100, 0, 0});
    putGroup(t, kKeyAmountFirst, kPitchClasses, {"Key amount", "%", 0, 100, 100, 0});
    putGroup(t, kKeySpeedFirst, kPitchClasses, {"Key speed", "%", 0, 200, 100, 0});
    // The minimum -1 is also the default, and valueText shows it as "Auto". From -1 to 108 there
    // are 110 values, hence 109 steps.
    putGroup(t, kStepNoteFirst, 16, {"Step note", "", -1, 108, -1, 109});
    putGroup(t, kStepAmountFirst, 16, {"Step amount", "%", 0, 100, 100, 0});
    putGroup(t, kStepSpeedFirst, 16, {"Step speed", "%", 0, 200, 100, 0});
    put(t, kTracking, {"Tracking", "%", 0, 100, 75, 0});
    put(t, kBreath, {"Breath", "%", 0, 100, 68, 0});
    put(t, kOnset, {"Onset", "ms", 0, 100, 0, 0});
    put(t, kDrift, {"Drift", "%", 0, 100, 52, 0});
    put(t, kAttack, {"Attack", "ms", 0, 80, 0, 0});
    put(t, kRelease, {"Release", "ms", 0, 100, 0, 0});
    put(t, kDeadZone, {"Dead zone", "ct", 0, 35, 0, 0});
    put(t, kVibratoLock, {"Vibrato lock", "%", 0, 100, 65, 0});
    put(t, kFormantLock, {"Formant lock", "%", 0, 100, 70, 0});
    put(t, kVocalSize, {"Vocal size", "%", -40, 40, 0, 0});
    put(t, kBody, {"Body", "dB", -9, 9, 0, 0});
    put(t, kShine, {"Shine", "dB", -9, 9, 0, 0});
    put(t, kDeEss, {"De-ess", "%", 0, 100, 0, 0});
    put(t, kNoiseGate, {"Noise gate", "dB", -90, -24, -90, 0});
    put(t, kDcFilter, {"DC filter", "", 0, 1, 0, 1});
    put(t, kCeiling, {"Ceiling", "dB", -12, 0, 0, 0});
    put(t, kVocoder, {"Vocoder", "%", 0, 100, 0, 0});
    put(t, kRingMod, {"Ring mod", "%", 0, 100, 0, 0});
    put(t, kRingRate, {"Ring rate", "Hz", 10, 900, 86, 0});
    put(t, kBitDepth, {"Bit depth", "bit", 4, 16, 16, 12});
    put(t, kDrive, {"Drive", "%", 0, 100, 0, 0});
    put(t, kLfoShape, {"LFO", "", 0, 3, 0, 3});
    put(t, kStereo, {"Stereo", "%", 0, 180, 100, 0});
    put(t, kRepeat, {"Repeat", "ms", 0, 80, 0, 0});
    put(t, kLength, {"Length", "", 0, 2, 0, 2});
    putGroup(t, kHumanScaleFirst, kPitchClasses, {"Human scale", "%", 0, 200, 100, 0});
    putGroup(t, kGlideScaleFirst, kPitchClasses, {"Glide scale", "%", 0, 200, 100, 0});
    putGroup(t, kDetuneFirst, kHarmonyVoices, {"Detune", "ct", -45, 45, 0, 0});
    putGroup(t, kVoiceDelayFirst, kHarmonyVoices, {"Delay", "ms", 0, 45, 0, 0});
    putGroup(t, kColorFirst, kHarmonyVoices, {"Color", "st", -4, 4, 0, 0});
    putGroup(t, kFlutterFirst, kHarmonyVoices, {"Flutter", "ct", 0, 35, 0, 0});
    putGroup(t, kStepNoteLaterFirst, 48, {"Step note", "", -1, 108, -1, 109});
    putGroup(t, kStepAmountLaterFirst, 48, {"Step amount", "%", 0, 100, 100, 0});
    putGroup(t, kStepSpeedLaterFirst, 48, {"Step speed", "%", 0, 200, 100, 0});
    return t;
}

constexpr Table kTable = buildTable();

// Every slot is filled exactly once with a sane range.
constexpr bool tableIsComplete() {
    // A minimum below the maximum also keeps the divisor in normalizedDefault and toNormalized
    // from being zero.
    for (const ParamSpec& s : kTable)
        if (s.name.empty() || !(s.minimum < s.maximum) || s.defaultValue < s.minimum ||
            s.defaultValue > s.maximum)
            return false;
    return true;
}
static_assert(tableIsComplete());

struct TitledRange {
    int first;
    int last;
    enum Suffix { kNote, kIndex, kLaterStep } suffix;
};

// One range can span several groups of equal size lying back to back, as offsets, key amounts and
// key speeds do, because groupIndex takes the position modulo the group size. This holds only
// while those groups keep consecutive IDs. paramTitle stops at the first range that matches, so
// ranges must not overlap.
constexpr TitledRange kTitledRanges[] = {
    {kOffsetFirst, kKeySpeedFirst + 11, TitledRange::kNote},
    {kHumanScaleFirst, kGlideScaleFirst + 11, TitledRange::kNote},
    {kIntervalFirst, kVoiceLevelFirst + 3, TitledRange::kIndex},
    {kStepNoteFirst, kStepSpeedFirst + 15, TitledRange::kIndex},
    {kDetuneFirst, kFlutterFirst + 3, TitledRange::kIndex},
    {kStepNoteLaterFirst, kParamCount - 1, TitledRange::kLaterStep},
};

// Size of the numbered or per-note group that id belongs to, and its index within it.
int groupIndex(int id, int groupSize, int rangeFirst) { return (id - rangeFirst) % groupSize; }

} // namespace

const ParamSpec& paramSpec(int id) { return kTable[static_cast<size_t>(id)]; }

std::string_view noteName(int pitchClass) { return kNoteNames[static_cast<size_t>(pitchClass)]; }

// Custom switches come first because their addition goes before the name. Other grouped parameters
// get a suffix from the matching range, and an ID in no range keeps its base name.
std::string paramTitle(int id) {
    const ParamSpec& spec = paramSpec(id);
    if (id >= kCustomFirst && id < kCustomFirst + kPitchClasses)
        return "Custom " + std::string(spec.name);
    for (const TitledRange& r : kTitledRanges) {
        if (id < r.first || id > r.last) continue;
        std::string title(spec.name);
        title += ' ';
        switch (r.suffix) {
        case TitledRange::kNote: title += noteName(groupIndex(id, kPitchClasses, r.first)); break;
        case TitledRange::kIndex: {
            // The range from kStepNoteFirst has groups of 16; the other numbered ranges hold one
            // value per harmony voice. With four voices, an ID 6 past the range start gives 6 % 4
            // = 2 and so the number 3.
            const int size = (r.first == kStepNoteFirst) ? 16 : kHarmonyVoices;
            title += std::to_string(groupIndex(id, size, r.first) + 1);
            break;
        }
        // An ID 50 past the range start lies in the second group of 48: 50 % 48 = 2, which titles
        // it step 19.
        case TitledRange::kLaterStep: title += std::to_string(17 + groupIndex(id, 48, r.first)); break;
        }
        return title;
    }
    return std::string(spec.name);
}

bool isAutomatable(int id) { return id != kQuality; }

// An ID that returns true here needs a case in listEntries, because valueText picks from the
// entries without allowing for an empty list.
bool isListParam(int id) {
    switch (id) {
    case kKey: case kScale: case kVoice: case kGate: case kQuality: case kSource: case kStep: return true;
    default: return false;
    }
}

std::span<const std::string_view> listEntries(int id) {
    switch (id) {
    case kKey: return kNoteNames;
    case kScale: return kScaleNames;
    case kVoice: return kVoiceNames;
    case kGate: return kGateNames;
    case kQuality: return kQualityNames;
    case kSource: return kSourceNames;
    case kStep: return kStepNames;
    case kLfoShape: return kLfoNames;
    default: return {};
    }
}

double normalizedDefault(int id) {
    // "Rate", with 5.5 in 2..10, gives 3.5 / 8 = 0.4375.
    const ParamSpec& s = paramSpec(id);
    return std::clamp((s.defaultValue - s.minimum) / (s.maximum - s.minimum), 0.0, 1.0);
}

ParamSnapshot defaultPlainValues() {
    ParamSnapshot values{};
    for (int id = 0; id < kParamCount; ++id) values[static_cast<size_t>(id)] = paramSpec(id).defaultValue;
    return values;
}

} // namespace kv
