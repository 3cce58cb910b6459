#include "component/factory_sounds.h"

#include "component/component_model.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "tests/component/storing_edit_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

namespace kv {
namespace {

constexpr unsigned kSeed = 20261230;

bool isSoundParam(int id) {
    const auto within = [id](int first, int last) { return id >= first && id <= last; };
    return within(kRetune, kMix) || id == kTranspose || within(kTransition, kSynth) ||
           within(kHarmony, voiceLevelId(kHarmonyVoices)) || within(kTracking, kRepeat) ||
           within(kDetuneFirst, flutterId(kHarmonyVoices));
}

// Any value a base may hold: in range, whole for stepped parameters.
ParamSnapshot randomBase(std::mt19937& random) {
    ParamSnapshot values{};
    for (int id = 0; id < kParamCount; ++id) {
        const ParamSpec& spec = paramSpec(id);
        const double value = std::uniform_real_distribution<double>(spec.minimum, spec.maximum)(random);
        values[static_cast<size_t>(id)] = spec.stepCount != 0 ? std::round(value) : value;
    }
    return values;
}

void setLive(ComponentModel& model, const ParamSnapshot& values) {
    for (int id = 0; id < kParamCount; ++id)
        model.storeNormalized(id, quantizeNormalized(id, toNormalized(id, values[static_cast<size_t>(id)])));
}

ParamSnapshot generated(int index, ParamSnapshot base = defaultPlainValues()) {
    generateSound(base, index);
    return base;
}

TEST(FactorySounds, VelvetLeadOverTheDefaultsChangesNothing) {
    const ParamSnapshot defaults = defaultPlainValues();
    EXPECT_EQ(generated(0), defaults);
}

TEST(FactorySounds, NamesFollowFamilyAndVariant) {
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "Velvet Lead"}, {4, "Late Night R&B"}, {11, "Fifth Light"}, {12, "Studio  Dawn"},
        {13, "Studio  Quartz"}, {100, "Machine  Opal"}, {120, "Turkish Rap  Dawn"}, {215, "Analog  Dusk"},
    };
    for (const auto& c : cases) EXPECT_EQ(soundName(c.index), c.name) << "sound " << c.index;
    EXPECT_EQ(soundFamilyName(10), "Turkish Rap");
    EXPECT_EQ(soundFamilyName(17), "Analog");
}

TEST(FactorySounds, EveryNameIsUniqueAndFindsItsSound) {
    std::set<std::string> names;
    for (int index = 0; index < kSoundCount; ++index) {
        const std::string name = soundName(index);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(findSoundByName(name), index);
        if (index >= kSoundsPerFamily) {
            EXPECT_EQ(name.rfind(soundFamilyName(index / kSoundsPerFamily), 0), 0u);
        }
    }
    EXPECT_FALSE(findSoundByName("Studio Quartz"));   // one space is not the name
    EXPECT_FALSE(findSoundByName("studio  quartz"));
    EXPECT_FALSE(findSoundByName(""));
}

TEST(FactorySounds, HandWorkedValues) {
    // f = b / 11; every other family first sets Retune 12 + 24 f and Humanize 26 + 30 f.
    const struct {
        int index;
        int id;
        double expected;
    } cases[] = {
        // "Glass Lock" and every other variant 1 loosen Air and Protection...
        {1, kAir, 27}, {1, kProtection, 44}, {1, kVibratoLock, 0}, {1, kDrift, 0}, {1, kTolerance, 6.5},
        // ...and "Studio" then raises Air again.
        {13, kAir, 86}, {13, kProtection, 44}, {13, kVibratoLock, 0}, {13, kDrift, 0}, {13, kAdapt, 90},
        {215, kDrive, 58}, {215, kLfoShape, 3}, {215, kVibratoDepth, 14}, {215, kVibratoRate, 4.65},
        {215, kCeiling, -1}, {215, kVibratoDelay, 0}, {215, kRetune, 36}, {215, kHumanize, 56},
        {100, kSynth, 15 + 76 * 4 / 11.0}, {100, kGate, 1}, {100, kMorph, 0}, {100, kRetune, 0},
        // Variant 9 keeps its base row only in family 0; "Shadow" gives odd variants a fourth down.
        {9, kTranspose, -12}, {9, kMix, 34}, {93, kTranspose, -5}, {93, kFormant, -1 - 2.8 * 9 / 11},
        {48, kTranspose, 12}, {48, kFormant, -1}, {48, kMix, 16},
        {180, intervalId(1), 5}, {180, detuneId(2), -3}, {180, voiceDelayId(4), 20}, {180, flutterId(1), 3},
        {191, kHarmony, 66}, {191, kDouble, 44}, {191, intervalId(1), 3}, {191, detuneId(3), 14},
        {199, kMix, 82}, {199, kVocoder, 70}, {199, kRingMod, 33}, {199, kRingRate, 153}, {199, kBitDepth, 14},
        {71, voiceLevelId(3), -12}, {71, voiceLevelId(4), -11}, {71, intervalId(1), 4},
        {143, kVocalSize, 16}, {143, kOvershoot, -11}, {143, kRetune, 2}, {143, kTolerance, 4},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(generated(c.index)[static_cast<size_t>(c.id)], c.expected, 1e-9)
            << soundName(c.index) << ", " << paramTitle(c.id);
}

TEST(FactorySounds, AllValuesInRangeOverDefaultsAndRandomBases) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    std::vector<ParamSnapshot> bases{defaultPlainValues()};
    for (int i = 0; i < 8; ++i) bases.push_back(randomBase(random));
    for (const ParamSnapshot& base : bases)
        for (int index = 0; index < kSoundCount; ++index) {
            const ParamSnapshot values = generated(index, base);
            for (int id = 0; id < kParamCount; ++id) {
                const ParamSpec& spec = paramSpec(id);
                const double value = values[static_cast<size_t>(id)];
                ASSERT_TRUE(value >= spec.minimum && value <= spec.maximum)
                    << soundName(index) << ", " << paramTitle(id) << " = " << value;
                if (spec.stepCount != 0) {
                    ASSERT_EQ(value, std::round(value)) << soundName(index) << ", " << paramTitle(id);
                }
            }
        }
}

TEST(FactorySounds, GeneratorWritesOnlyTheSoundParametersAndIgnoresTheirBase) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed + 1);
    for (int index = 0; index < kSoundCount; ++index) {
        const ParamSnapshot first = randomBase(random);
        const ParamSnapshot second = randomBase(random);
        const ParamSnapshot overFirst = generated(index, first);
        const ParamSnapshot overSecond = generated(index, second);
        for (int id = 0; id < kParamCount; ++id) {
            const auto i = static_cast<size_t>(id);
            if (isSoundParam(id)) {
                ASSERT_EQ(overFirst[i], overSecond[i]) << soundName(index) << ", " << paramTitle(id);
            } else {
                ASSERT_EQ(overFirst[i], first[i]) << soundName(index) << ", " << paramTitle(id);
            }
        }
    }
}

TEST(FactorySounds, NoTwoSoundsAgreeOnTheMatchedIds) {
    constexpr int kComparedIds = flutterId(kHarmonyVoices) + 1;
    std::vector<ParamSnapshot> sounds;
    for (int index = 0; index < kSoundCount; ++index) sounds.push_back(generated(index));
    for (int a = 0; a < kSoundCount; ++a)
        for (int b = a + 1; b < kSoundCount; ++b) {
            bool differ = false;
            for (int id = 0; id < kComparedIds && !differ; ++id)
                differ = std::fabs(sounds[static_cast<size_t>(a)][static_cast<size_t>(id)] -
                                   sounds[static_cast<size_t>(b)][static_cast<size_t>(id)]) > 0.001;
            EXPECT_TRUE(differ) << soundName(a) << " and " << soundName(b);
        }
}

TEST(FactorySounds, MatchingTheLiveValuesAfterALoadFindsThatSound) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed + 2);
    for (int index = 0; index < kSoundCount; ++index) {
        ComponentModel model;
        setLive(model, randomBase(random));
        StoringEditSink sink(model);
        loadSound(index, model, sink);
        EXPECT_EQ(matchSound(model.plainSnapshot()), index) << soundName(index);
    }
}

TEST(FactorySounds, SettingsOffEverySoundMatchNone) {
    ParamSnapshot values = generated(37);
    values[kRetune] += 0.01;
    EXPECT_EQ(matchSound(values), -1);
    // Parameters no sound writes never decide the match.
    values = generated(37);
    values[kKey] = 5;
    values[static_cast<size_t>(stepNoteId(40))] = 60;
    EXPECT_EQ(matchSound(values), 37);
}

TEST(FactorySounds, LoadingLeavesKeyScaleQualityPatternAndNoteMap) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed + 3);
    ComponentModel model;
    setLive(model, randomBase(random));
    for (const int index : {0, 1, 13, 100, 150, 215}) {
        const ParamSnapshot before = model.plainSnapshot();
        StoringEditSink sink(model);
        loadSound(index, model, sink);
        const ParamSnapshot after = model.plainSnapshot();
        for (int id = 0; id < kParamCount; ++id) {
            if (!isSoundParam(id)) {
                EXPECT_EQ(after[static_cast<size_t>(id)], before[static_cast<size_t>(id)]) << paramTitle(id);
            }
        }
        for (const auto& [id, normalized] : sink.edits) {
            EXPECT_TRUE(isSoundParam(id)) << paramTitle(id);
        }
        EXPECT_EQ(sink.dirtyMarks, 1);
    }
}

TEST(FactorySounds, LockedParametersKeepTheirLiveValue) {
    ComponentModel model;
    ParamSnapshot base = defaultPlainValues();
    base[kMix] = 55;
    base[kGate] = 3;
    setLive(model, base);
    model.presetLocks[kMix] = 1;
    model.presetLocks[kGate] = 1;
    StoringEditSink sink(model);
    loadSound(100, model, sink);   // "Machine  Opal": Mix 100, Gate 1
    const ParamSnapshot after = model.plainSnapshot();
    EXPECT_NEAR(after[kMix], 55, 1e-9);
    EXPECT_EQ(after[kGate], 3);
    EXPECT_NEAR(after[kSynth], 15 + 76 * 4 / 11.0, 1e-9);

    model.presetLocks[kMix] = 0;
    loadSound(100, model, sink);
    EXPECT_NEAR(model.plainSnapshot()[kMix], 100, 1e-9);
}

TEST(FactorySounds, LoadingSendsOnlyChangedValuesOnTheirSteps) {
    ComponentModel model;
    StoringEditSink unchanged(model);
    loadSound(0, model, unchanged);
    EXPECT_TRUE(unchanged.edits.empty());

    StoringEditSink sink(model);
    loadSound(100, model, sink);
    const ParamSnapshot defaults = defaultPlainValues();
    const ParamSnapshot expected = generated(100);
    std::vector<int> changed;
    for (int id = 0; id < kParamCount; ++id)
        if (std::fabs(expected[static_cast<size_t>(id)] - defaults[static_cast<size_t>(id)]) > 0.00001) changed.push_back(id);
    std::vector<int> sentIds;
    for (const auto& [id, normalized] : sink.edits) sentIds.push_back(id);
    EXPECT_EQ(sentIds, changed);
    EXPECT_EQ(model.normalized(kGate), 1.0 / 3.0);
}

} // namespace
} // namespace kv
