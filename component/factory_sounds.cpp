/*
 * Computes factory sounds from an index, whose quotient by 12 picks the family and whose remainder
 * picks the variant b. Generation is a series of writes over the caller's values in which later
 * ones win: defaults, base row, variant 1's overrides, then for families other than 0 the common
 * correction and the family's own function. Names come from the same two numbers. Matching works
 * backwards, regenerating sounds until one agrees with the given values, and loading hands the
 * differences from the live values to the sink.
 */
#include "component/factory_sounds.h"

#include "component/live_edit.h"
#include "component/param_catalogue.h"

#include <array>
#include <cmath>

namespace kv {
namespace {

// The values every variant starts from; only family 0 keeps them all.
struct BaseRow {
    std::string_view name;
    double retuneMs, amount, humanize, formantSemitones, mix, transposeSemitones;
    double transitionMs, toleranceCents, holdMs, vibrato;
};

// A row's position is its variant number, so moving a row changes which sound an index means, and
// row 1 also receives the extra overrides in generateSound.
constexpr std::array<BaseRow, kSoundsPerFamily> kBaseRows{{
    {"Velvet Lead", 40, 100, 40, 0, 100, 0, 32, 12, 18, 28},
    {"Glass Lock", 0, 100, 0, 0, 100, 0, 0, 6.5, 0, 0},
    {"Neon Trap", 2, 100, 0, -0.8, 100, 0, 4, 8, 6, 0},
    {"Airy Pop", 10, 98, 16, 0.6, 100, 0, 18, 10, 9, 14},
    {"Late Night R&B", 36, 90, 50, -0.3, 100, 0, 60, 18, 25, 48},
    {"Acoustic Silk", 65, 76, 68, 0, 100, 0, 82, 21, 35, 72},
    {"Slow Drift", 125, 85, 80, 0, 100, 0, 140, 22, 32, 62},
    {"Deep Current", 5, 100, 8, -2, 100, -5, 10, 10, 12, 5},
    {"Helium", 0, 100, 0, 3, 100, 7, 0, 7, 3, 0},
    {"Octave Shadow", 12, 98, 8, -1.5, 34, -12, 26, 10, 15, 18},
    {"High Halo", 20, 90, 20, 1, 27, 12, 38, 12, 18, 30},
    {"Fifth Light", 8, 100, 10, 0, 36, 7, 14, 9, 9, 10},
}};

constexpr std::array<std::string_view, kSoundsPerFamily> kVariantWords{
    "Dawn", "Quartz", "Orbit", "Bloom", "Opal", "Flux", "Rain", "Echo", "Solar", "Mist", "Pulse", "Dusk"};

// The numbers a family's formulas are written in, all derived from the variant b.
struct Variant {
    int b;
    double f;   // b / 11, 0..1
    int g;      // b mod 4
    int v;      // b mod 3
    bool odd;
};

// Dividing by 11.0 keeps the fraction and makes the last variant reach exactly 1. For b = 7 the
// result is f = 0.636, g = 3, v = 1 and odd true.
Variant variantOf(int b) { return {b, b / 11.0, b % 4, b % 3, b % 2 == 1}; }

void applyStudio(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = 8 + 60 * x.f;
    p[kAmount] = 96 - 18 * x.f;
    p[kAir] = 86;
    p[kAdapt] = 90;
}

void applySnap(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = x.g;
    p[kTransition] = 3 * x.v;
    p[kTolerance] = 4 + 6 * x.f;
    p[kHold] = 0;
    p[kVibrato] = 0;
    p[kHumanize] = 0;
    p[kFormant] = 1 - 2 * x.f;
    // The three values of v give -20, 0 and 20.
    p[kOvershoot] = 20 * x.v - 20;
}

void applyVelour(ParamSnapshot& p, const Variant& x) {
    p[kHumanize] = 62 + 35 * x.f;
    p[kRetune] = 30 + 75 * x.f;
    p[kAmount] = 90 - 30 * x.f;
    p[kVibrato] = 78;
    p[kFormant] = -0.7 * x.f;
}

void applyPrism(ParamSnapshot& p, const Variant& x) {
    p[kTranspose] = x.odd ? 7 : 12;
    p[kMix] = 16 + 36 * x.f;
    p[kMorph] = 2 * x.f;
    p[kFormant] = 2 * x.f - 1;
}

void applyChoir(ParamSnapshot& p, const Variant& x) {
    p[kHarmony] = 26 + 51 * x.f;
    p[kDiatonic] = 1;
    // Variants 0, 3, 6 and 9 get 3, the others 4.
    p[intervalId(1)] = x.v == 0 ? 3 : 4;
    p[voiceLevelId(3)] = x.odd ? -12 : -48;
    p[voiceLevelId(4)] = x.b < 5 ? -48 : -11;
    p[kWidth] = 85;
}

void applyMotion(ParamSnapshot& p, const Variant& x) {
    p[kVibratoDepth] = 9 + 46 * x.f;
    // Runs from 50 at b = 0 to 248 at b = 11.
    p[kVibratoDelay] = 18 * x.b + 50;
    p[kVibratoRate] = 4 + 0.6 * x.g;
    p[kOvershoot] = 25 * x.v - 25;
    p[kTransition] = 7 * x.b + 40;
}

void applyShadow(ParamSnapshot& p, const Variant& x) {
    p[kFormant] = -1 - 2.8 * x.f;
    p[kTranspose] = x.odd ? -5 : -12;
    p[kMix] = 24 + 52 * x.f;
    p[kDouble] = 20 * x.f;
}

void applyMachine(ParamSnapshot& p, const Variant& x) {
    p[kVibrato] = 0;
    p[kHumanize] = 0;
    p[kTransition] = 0;
    p[kHold] = 0;
    p[kRetune] = 0;
    p[kSynth] = 15 + 76 * x.f;
    // Integer division is intended to hold one value for three variants in a row: b = 6, 7 and 8
    // all give 2.
    p[kGate] = x.b / 3;
    p[kMorph] = x.v - 1;
}

void applyWide(ParamSnapshot& p, const Variant& x) {
    p[kDouble] = 18 + 72 * x.f;
    p[kWidth] = 48 + 50 * x.f;
    p[kFormant] = 0.4 * (x.v - 1);
    p[kHumanize] = 50;
}

void applyTurkishRap(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = x.b + 2;
    p[kHold] = 6 + 5 * x.f;
    p[kTransition] = 4 * x.g;
    p[kHumanize] = 12 * x.f;
    p[kDeEss] = 24 + 22 * x.f;
    p[kDrive] = 2 * x.b + 10;
    p[kBody] = 1.5 - x.f;
    p[kBreath] = 82;
    p[kShine] = 1.5;
}

void applyDrill(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = x.v;
    p[kVibrato] = 0;
    p[kHumanize] = 0;
    p[kHold] = 0;
    p[kTransition] = 0;
    p[kVocalSize] = x.b + 5;
    p[kDrive] = 2 * x.b + 12;
    p[kBody] = 1.8;
    p[kOvershoot] = x.odd ? -11 : 14;
    p[kTolerance] = 4;
}

void applyMelodic(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = 5 + 18 * x.f;
    p[kTransition] = 15 + 40 * x.f;
    p[kVibratoDepth] = 5 + 12 * x.f;
    // The remainder makes the rate climb from 4 to 5.72 over five variants and start again at b =
    // 5 and b = 10.
    p[kVibratoRate] = 4 + 0.43 * (x.b % 5);
    p[kShine] = 1.4;
    p[kOnset] = 4 * x.g;
    p[kDeEss] = 31;
}

void applyPop(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = 2 * x.b + 10;
    p[kDeEss] = 43;
    p[kShine] = 2.8 - 1.6 * x.f;
    p[kDrift] = 82;
    p[kDeadZone] = 3;
    p[kDouble] = 2 * x.b;
    p[kFormantLock] = 89;
}

void applyArabesk(ParamSnapshot& p, const Variant& x) {
    p[kRetune] = 4 * x.b + 24;
    p[kVibratoLock] = 94;
    p[kVibrato] = 3 * x.b + 58;
    p[kHumanize] = 76;
    p[kHold] = x.b + 12;
    p[kAmount] = 96 - x.b;
    p[kOnset] = 15;
    p[kRelease] = 14;
}

void applyBacking(ParamSnapshot& p, const Variant& x) {
    p[kHarmony] = 4 * x.b + 22;
    p[kDiatonic] = 1;
    p[kDouble] = 2 * x.b + 22;
    p[intervalId(1)] = x.odd ? 3 : 5;
    p[kBody] = -1;
    constexpr std::array<double, kHarmonyVoices> kColorSemitones{-1, -0.5, 0, 0.5};
    for (int voice = 1; voice <= kHarmonyVoices; ++voice) {
        // Voices alternate sharp and flat so the stack spreads evenly around the lead.
        p[detuneId(voice)] = (voice % 2 == 1 ? 1 : -1) * (x.b + 3);
        // The delay grows with both variant and voice: at b = 2, voice 1 gets 7 and voice 2 gets
        // 12.
        p[voiceDelayId(voice)] = x.b + 5 * voice;
        // Voices count from 1 but the table from 0, hence the subtraction.
        p[colorId(voice)] = kColorSemitones[static_cast<size_t>(voice - 1)];
        p[flutterId(voice)] = 2 + voice;
    }
}

void applyCipher(ParamSnapshot& p, const Variant& x) {
    p[kTransition] = 0;
    p[kHumanize] = 0;
    p[kRetune] = 0;
    p[kMix] = 2 * x.b + 68;
    p[kVocoder] = 4 * x.b + 42;
    p[kRingMod] = 11 * x.g;
    p[kRingRate] = 13 * x.b + 62;
    // Falls from 16 to 12 over five variants, then returns to 16 at b = 5 and b = 10.
    p[kBitDepth] = 16 - (x.b % 5);
    p[kFormant] = 1 - 2 * x.f;
}

void applyAnalog(ParamSnapshot& p, const Variant& x) {
    p[kDrive] = 4 * x.b + 14;
    p[kShine] = -1.3;
    p[kBody] = 0.9;
    p[kLfoShape] = x.g;
    p[kVibratoDepth] = x.b + 3;
    p[kVibratoRate] = 3 + 0.15 * x.b;
    p[kCeiling] = -1;
    p[kVibratoDelay] = 0;
}

struct Family {
    std::string_view name;
    void (*apply)(ParamSnapshot&, const Variant&);   // null for family 0, which keeps the base row
};

// The position in this table is the family number used in sound indices, so reordering it
// renumbers sounds. The null entry must stay first, because generateSound returns before the call
// only for family 0.
constexpr std::array<Family, kSoundFamilies> kFamilies{{
    {"Original", nullptr},
    {"Studio", applyStudio},
    {"Snap", applySnap},
    {"Velour", applyVelour},
    {"Prism", applyPrism},
    {"Choir", applyChoir},
    {"Motion", applyMotion},
    {"Shadow", applyShadow},
    {"Machine", applyMachine},
    {"Wide", applyWide},
    {"Turkish Rap", applyTurkishRap},
    {"Drill", applyDrill},
    {"Melodic", applyMelodic},
    {"Pop", applyPop},
    {"Arabesk", applyArabesk},
    {"Backing", applyBacking},
    {"Cipher", applyCipher},
    {"Analog", applyAnalog},
}};

// The ranges a sound resets to their defaults before its own values go in.
constexpr std::array<std::array<int, 2>, 4> kResetRanges{{
    {kTracking, kRepeat},
    {kDetuneFirst, flutterId(kHarmonyVoices)},
    {kAdapt, kSynth},
    {kHarmony, voiceLevelId(kHarmonyVoices)},
}};

// applyFamilyCommon writes these same ten parameters again, so the row's numbers survive only in
// family 0.
void applyBaseRow(ParamSnapshot& p, const BaseRow& row) {
    p[kRetune] = row.retuneMs;
    p[kAmount] = row.amount;
    p[kHumanize] = row.humanize;
    p[kFormant] = row.formantSemitones;
    p[kMix] = row.mix;
    p[kTranspose] = row.transposeSemitones;
    p[kTransition] = row.transitionMs;
    p[kTolerance] = row.toleranceCents;
    p[kHold] = row.holdMs;
    p[kVibrato] = row.vibrato;
}

// The neutral correction every family but the first builds on; it rises with the variant.
void applyFamilyCommon(ParamSnapshot& p, const Variant& x) {
    p[kTranspose] = 0;
    p[kFormant] = 0;
    p[kAmount] = 100;
    p[kMix] = 100;
    // Gives 12 at b = 0 and 36 at b = 11, unless the family's own function then sets another
    // value, as Studio and Snap do.
    p[kRetune] = 12 + 24 * x.f;
    p[kHumanize] = 26 + 30 * x.f;
    p[kTransition] = 18 + 22 * x.f;
    p[kTolerance] = 10;
    p[kHold] = 10 * (x.f + 1);
    p[kVibrato] = 22 + 18 * x.f;
}

} // namespace

// Index 41 is family 3, variant 5, so f is 0.455: the base row sets kRetune to 40, the common step
// to about 22.9, and applyVelour finally to about 64.1.
void generateSound(ParamSnapshot& values, int index) {
    const int family = index / kSoundsPerFamily;
    const Variant x = variantOf(index % kSoundsPerFamily);

    // Without this reset, settings left by an earlier sound, such as harmony or drive, would
    // remain wherever the new sound writes nothing.
    for (const auto& [first, last] : kResetRanges)
        for (int id = first; id <= last; ++id) values[static_cast<size_t>(id)] = paramSpec(id).defaultValue;

    applyBaseRow(values, kBaseRows[static_cast<size_t>(x.b)]);
    // Variant 1 of every family keeps the hard-tuned character of "Glass Lock": less air and
    // protection, no vibrato lock, no drift correction.
    if (x.b == 1) {
        // A family function runs later and can still replace these: Studio puts kAir back to 86,
        // Arabesk sets kVibratoLock to 94 and Pop sets kDrift to 82.
        values[kAir] = 27;
        values[kProtection] = 44;
        values[kVibratoLock] = 0;
        values[kDrift] = 0;
    }
    if (family == 0) return;

    applyFamilyCommon(values, x);
    // This has to follow the common step, which would otherwise wipe out the family's own values.
    kFamilies[static_cast<size_t>(family)].apply(values, x);
}

std::string soundName(int index) {
    const int family = index / kSoundsPerFamily;
    const int b = index % kSoundsPerFamily;
    if (family == 0) return std::string(kBaseRows[static_cast<size_t>(b)].name);
    std::string name(kFamilies[static_cast<size_t>(family)].name);
    name += "  ";
    name += kVariantWords[static_cast<size_t>(b)];
    return name;
}

std::string_view soundFamilyName(int family) { return kFamilies[static_cast<size_t>(family)].name; }

// Builds and compares the names in index order. The match is exact, so case and the two spaces
// between family and variant word both count.
std::optional<int> findSoundByName(std::string_view name) {
    for (int index = 0; index < kSoundCount; ++index)
        if (soundName(index) == name) return index;
    return std::nullopt;
}

int matchSound(const ParamSnapshot& values, const std::array<std::uint8_t, kParamCount>* ignored) {
    // IDs above 205 are pattern steps, which no sound writes.
    constexpr int kComparedIds = flutterId(kHarmonyVoices) + 1;
    const auto matches = [&](const ParamSnapshot& generated, int id) {
        const auto i = static_cast<size_t>(id);
        // The tolerance lets values that differ only by small rounding still count as equal.
        return (ignored && (*ignored)[i] != 0) || std::fabs(generated[i] - values[i]) <= 0.001;
    };
    for (int index = 0; index < kSoundCount; ++index) {
        // Starting from a copy of the input makes every ID that the generator leaves alone agree
        // by itself, so only the written ones decide. A new copy is needed each round because
        // generateSound overwrites it.
        ParamSnapshot generated = values;
        generateSound(generated, index);
        int id = 0;
        while (id < kComparedIds && matches(generated, id)) ++id;
        // The scan stops at the first disagreement, so it reaches the end only when all compared
        // IDs agreed.
        if (id == kComparedIds) return index;
    }
    return -1;
}

// Locks are applied after generation by putting the live value back into the target. A locked
// parameter then shows no difference, and sendChangedValues sends nothing for it.
void loadSound(int index, const ComponentModel& model, EditSink& sink) {
    const ParamSnapshot live = model.plainSnapshot();
    ParamSnapshot target = live;
    generateSound(target, index);
    for (int id = 0; id < kParamCount; ++id)
        if (model.presetLocks[static_cast<size_t>(id)] != 0) target[static_cast<size_t>(id)] = live[static_cast<size_t>(id)];
    sendChangedValues(model, target, sink);
}

} // namespace kv
