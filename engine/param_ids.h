// Parameter identifiers and the plain-value snapshot the engine reads.
// The catalogue (component/param_catalogue) is the one table of names, ranges and defaults;
// this header only names the IDs so the engine can address them without the component.
#pragma once

#include <array>

namespace kv {

inline constexpr int kParamCount = 350;

// Plain values (catalogue units) of all parameters, indexed by ID.
using ParamSnapshot = std::array<double, kParamCount>;

enum ParamId : int {
    kRetune = 0,
    kAmount = 1,
    kHumanize = 2,
    kFormant = 3,
    kMix = 4,
    kOutput = 5,
    kKey = 6,
    kScale = 7,
    kVoice = 8,
    kReference = 9,
    kTranspose = 10,
    kBypass = 11,
    kCustomFirst = 12,        // 12..23: "Custom C".."Custom B"
    kTransition = 24,
    kTolerance = 25,
    kHold = 26,
    kVibrato = 27,
    kAdapt = 28,
    kAir = 29,
    kProtection = 30,
    kVibratoDepth = 31,
    kVibratoRate = 32,
    kVibratoDelay = 33,
    kOvershoot = 34,
    kMorph = 35,
    kDouble = 36,
    kWidth = 37,
    kGate = 38,
    kSynth = 39,
    kQuality = 40,
    kSource = 41,
    kStep = 42,
    kHarmony = 43,
    kDiatonic = 44,
    kIntervalFirst = 45,      // 45..48
    kPanFirst = 49,           // 49..52
    kVoiceLevelFirst = 53,    // 53..56
    kOffsetFirst = 57,        // 57..68, per pitch class
    kKeyAmountFirst = 69,     // 69..80
    kKeySpeedFirst = 81,      // 81..92
    kStepNoteFirst = 93,      // 93..108 steps 1..16, then 206..253
    kStepAmountFirst = 109,   // 109..124, then 254..301
    kStepSpeedFirst = 125,    // 125..140, then 302..349
    kTracking = 141,
    kBreath = 142,
    kOnset = 143,
    kDrift = 144,
    kAttack = 145,
    kRelease = 146,
    kDeadZone = 147,
    kVibratoLock = 148,
    kFormantLock = 149,
    kVocalSize = 150,
    kBody = 151,
    kShine = 152,
    kDeEss = 153,
    kNoiseGate = 154,
    kDcFilter = 155,
    kCeiling = 156,
    kVocoder = 157,
    kRingMod = 158,
    kRingRate = 159,
    kBitDepth = 160,
    kDrive = 161,
    kLfoShape = 162,
    kStereo = 163,
    kRepeat = 164,
    kLength = 165,
    kHumanScaleFirst = 166,   // 166..177
    kGlideScaleFirst = 178,   // 178..189
    kDetuneFirst = 190,       // 190..193
    kVoiceDelayFirst = 194,   // 194..197
    kColorFirst = 198,        // 198..201
    kFlutterFirst = 202,      // 202..205
    kStepNoteLaterFirst = 206,   // steps 17..64
    kStepAmountLaterFirst = 254,
    kStepSpeedLaterFirst = 302,
};

inline constexpr int kPitchClasses = 12;
// The "Scale" value whose pitch classes are the switches 12..23.
inline constexpr int kCustomScale = 11;
inline constexpr int kHarmonyVoices = 4;
inline constexpr int kPatternSteps = 64;

// Pattern step k, 1..64.
constexpr int stepNoteId(int k) { return k <= 16 ? kStepNoteFirst - 1 + k : kStepNoteLaterFirst - 17 + k; }
constexpr int stepAmountId(int k) { return k <= 16 ? kStepAmountFirst - 1 + k : kStepAmountLaterFirst - 17 + k; }
constexpr int stepSpeedId(int k) { return k <= 16 ? kStepSpeedFirst - 1 + k : kStepSpeedLaterFirst - 17 + k; }

// Harmony voice v, 1..4.
constexpr int intervalId(int v) { return kIntervalFirst - 1 + v; }
constexpr int panId(int v) { return kPanFirst - 1 + v; }
constexpr int voiceLevelId(int v) { return kVoiceLevelFirst - 1 + v; }
constexpr int detuneId(int v) { return kDetuneFirst - 1 + v; }
constexpr int voiceDelayId(int v) { return kVoiceDelayFirst - 1 + v; }
constexpr int colorId(int v) { return kColorFirst - 1 + v; }
constexpr int flutterId(int v) { return kFlutterFirst - 1 + v; }

} // namespace kv
