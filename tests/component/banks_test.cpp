#include "component/banks.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "state_test_blocks.h"
#include "storing_edit_sink.h"
#include "tests/support/model_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kv {
namespace {

void setLive(ComponentModel& model, const ParamSnapshot& plain) {
    for (int id = 0; id < kParamCount; ++id)
        model.storeNormalized(id, quantizeNormalized(id, toNormalized(id, plain[static_cast<size_t>(id)])));
}

void expectLiveNear(const ComponentModel& model, const ParamSnapshot& plain) {
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(toPlain(id, model.normalized(id)), plain[static_cast<size_t>(id)], 1e-9) << "ID " << id;
}

TEST(Banks, SwitchingAwayStoresTheLiveValuesAndBringsTheOtherBankLive) {
    ComponentModel model;
    StoringEditSink sink(model);
    const ParamSnapshot a = model.plainSnapshot();
    model.banks[1] = distinctValues(0.4);

    selectBank(model, sink, 1);
    EXPECT_EQ(model.activeBank, 1);
    expectLiveNear(model, distinctValues(0.4));
    EXPECT_EQ(sink.dirtyMarks, 1);

    sink.setParameter(kRetune, toNormalized(kRetune, 123));
    selectBank(model, sink, 0);
    EXPECT_EQ(model.activeBank, 0);
    EXPECT_NEAR(model.banks[1][kRetune], 123, 1e-9);
    expectLiveNear(model, a);
}

TEST(Banks, SwitchingSendsOnlyTheValuesThatDiffer) {
    ComponentModel model;
    StoringEditSink sink(model);
    model.banks[1][kFormant] = 2;
    model.banks[1][kKey] = 7;
    selectBank(model, sink, 1);
    ASSERT_EQ(sink.edits.size(), 2u);
    EXPECT_EQ(sink.edits[0].first, kFormant);
    EXPECT_EQ(sink.edits[1].first, kKey);
    EXPECT_EQ(sink.edits[1].second, toNormalized(kKey, 7));
}

TEST(Banks, BankOutsideAOrBIsIgnored) {
    ComponentModel model;
    StoringEditSink sink(model);
    makeBusy(model);
    const auto before = modelBytes(model);
    selectBank(model, sink, 2);
    selectBank(model, sink, -1);
    EXPECT_EQ(modelBytes(model), before);
    EXPECT_EQ(sink.dirtyMarks, 0);
}

TEST(Banks, CopyFillsTheInactiveBankWithoutTouchingLiveValues) {
    ComponentModel model;
    StoringEditSink sink(model);
    makeBusy(model);
    const ParamSnapshot live = model.plainSnapshot();
    copyToOtherBank(model, sink);
    EXPECT_EQ(model.banks[0], live);
    EXPECT_TRUE(sink.edits.empty());
    EXPECT_EQ(sink.dirtyMarks, 1);
}

TEST(Banks, TakeFromOtherBankSetsOneQuantizedValueIgnoringLocks) {
    ComponentModel model;
    StoringEditSink sink(model);
    model.banks[1][kTranspose] = 5;
    model.banks[1][kRetune] = 90;
    model.presetLocks[kTranspose] = 1;
    takeFromOtherBank(model, sink, kTranspose);
    ASSERT_EQ(sink.edits.size(), 1u);
    EXPECT_EQ(sink.edits[0], std::make_pair(static_cast<int>(kTranspose), toNormalized(kTranspose, 5)));
    EXPECT_EQ(toPlain(kRetune, model.normalized(kRetune)), 40);

    takeFromOtherBank(model, sink, kParamCount);
    EXPECT_EQ(sink.edits.size(), 1u);
}

struct MorphCase {
    const char* name;
    int activeBank;
    double position;
    double expectedFraction;   // of the way from A to B
};

class BankMorph : public testing::TestWithParam<MorphCase> {};

// Bank A holds the defaults, bank B distinct values; the live values (the active bank) carry
// one extra edit so that the morph visibly starts from them, not from the stored copy.
TEST_P(BankMorph, BlendsUnlockedContinuousParametersOnly) {
    const MorphCase c = GetParam();
    ComponentModel model;
    StoringEditSink sink(model);
    ParamSnapshot a = defaultPlainValues();
    ParamSnapshot b = distinctValues(0.6);
    model.banks[0] = a;
    model.banks[1] = b;
    model.activeBank = c.activeBank;
    ParamSnapshot& live = c.activeBank == 0 ? a : b;
    live[kHumanize] = 3;
    model.banks[static_cast<size_t>(c.activeBank)][kHumanize] = 99;   // stale stored copy
    setLive(model, live);
    model.presetLocks[kMix] = 1;
    const ParamSnapshot start = model.plainSnapshot();

    const MorphGesture gesture = beginMorph(model);
    morph(gesture, model, sink, 0.9);                 // the morph always starts over from the gesture
    morph(gesture, model, sink, c.position);

    const ParamSnapshot now = model.plainSnapshot();
    for (int id = 0; id < kParamCount; ++id) {
        const auto i = static_cast<size_t>(id);
        const bool moves = isMorphable(id) && id != kMix;
        const double expected = moves ? a[i] + (b[i] - a[i]) * c.expectedFraction : start[i];
        EXPECT_NEAR(now[i], expected, 1e-9) << paramTitle(id);
    }
    EXPECT_EQ(sink.dirtyMarks, 2);
}

INSTANTIATE_TEST_SUITE_P(Positions, BankMorph,
                         testing::Values(MorphCase{"AActiveHalfway", 0, 0.5, 0.5},
                                         MorphCase{"BActiveHalfway", 1, 0.5, 0.5},
                                         MorphCase{"AActiveAtA", 0, 0.0, 0.0},
                                         MorphCase{"BActiveAtB", 1, 1.0, 1.0},
                                         MorphCase{"AActiveQuarter", 0, 0.25, 0.25},
                                         MorphCase{"BelowZeroClamps", 1, -3.0, 0.0},
                                         MorphCase{"AboveOneClamps", 0, 7.0, 1.0},
                                         MorphCase{"NotANumberIsA", 0, std::nan(""), 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BankMorph, MorphableSetMatchesTheStrip) {
    EXPECT_TRUE(isMorphable(kRetune));
    EXPECT_TRUE(isMorphable(voiceLevelId(4)));
    EXPECT_TRUE(isMorphable(kTracking));
    EXPECT_TRUE(isMorphable(kRepeat));
    EXPECT_TRUE(isMorphable(flutterId(4)));
    EXPECT_FALSE(isMorphable(kKey));
    EXPECT_FALSE(isMorphable(kQuality));
    EXPECT_FALSE(isMorphable(kCustomFirst));
    EXPECT_FALSE(isMorphable(intervalId(1)));
    EXPECT_FALSE(isMorphable(kOffsetFirst));
    EXPECT_FALSE(isMorphable(kBitDepth));
    EXPECT_FALSE(isMorphable(kLength));
    EXPECT_FALSE(isMorphable(kHumanScaleFirst));
    EXPECT_FALSE(isMorphable(stepAmountId(17)));
}

struct ToggleCase {
    const char* name;
    void (*toggle)(ComponentModel&, EditSink&);
    std::uint8_t (*read)(const ComponentModel&);
};

class SavedFlags : public testing::TestWithParam<ToggleCase> {};

TEST_P(SavedFlags, FlipBackAndForthMarkingDirtyWithoutEdits) {
    const ToggleCase c = GetParam();
    ComponentModel model;
    StoringEditSink sink(model);
    const ParamSnapshot live = model.plainSnapshot();
    c.toggle(model, sink);
    EXPECT_EQ(c.read(model), 1);
    c.toggle(model, sink);
    EXPECT_EQ(c.read(model), 0);
    EXPECT_EQ(sink.dirtyMarks, 2);
    EXPECT_TRUE(sink.edits.empty());
    EXPECT_EQ(model.plainSnapshot(), live);
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, SavedFlags,
    testing::Values(
        ToggleCase{"Lock", [](ComponentModel& m, EditSink& s) { toggleLock(m, s, kRetune); },
                   [](const ComponentModel& m) { return m.presetLocks[kRetune]; }},
        ToggleCase{"Favourite", [](ComponentModel& m, EditSink& s) { toggleFavorite(m, s, 3); },
                   [](const ComponentModel& m) { return m.favorites[3]; }},
        ToggleCase{"Language", flipLanguage, [](const ComponentModel& m) { return m.uiTurkish; }},
        ToggleCase{"Theme", flipTheme, [](const ComponentModel& m) { return m.uiLightTheme; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedFlags, AnyNonZeroByteCountsAsSet) {
    ComponentModel model;
    StoringEditSink sink(model);
    model.presetLocks[kRetune] = 5;
    model.favorites[3] = 0x80;
    toggleLock(model, sink, kRetune);
    toggleFavorite(model, sink, 3);
    EXPECT_EQ(model.presetLocks[kRetune], 0);
    EXPECT_EQ(model.favorites[3], 0);
}

TEST(SavedFlags, OutOfRangeLockOrFavouriteIsIgnored) {
    ComponentModel model;
    StoringEditSink sink(model);
    const auto before = modelBytes(model);
    toggleLock(model, sink, -1);
    toggleLock(model, sink, kParamCount);
    toggleFavorite(model, sink, -1);
    toggleFavorite(model, sink, kSoundCount);
    EXPECT_EQ(modelBytes(model), before);
    EXPECT_EQ(sink.dirtyMarks, 0);
}

} // namespace
} // namespace kv
