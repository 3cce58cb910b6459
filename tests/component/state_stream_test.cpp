/*
 * Exercises encodeState and decodeState by reading blocks into models and comparing the result
 * parameter by parameter. Current blocks come from the encoder and are sometimes patched at fixed
 * offsets, while older ones are built by hand with TestBlock. A block holds an eight-byte header,
 * bank A, bank B and, in newer versions, a tail of settings; the active bank is written from the
 * model's live values, not from its stored copy. Accepted blocks are checked for values,
 * quantizing and pre-filled gaps, while refused ones must leave the model's bytes unchanged.
 */
#include "component/state_stream.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "state_test_blocks.h"
#include "tests/support/model_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kv {
namespace {

// The header is a four-character tag and a four-byte active bank. Each bank spans 2800 bytes, room
// for 350 eight-byte doubles: bank A runs from 8 to 2807, bank B from 2808 to 5607, and the tail
// follows.
constexpr std::size_t kBankAOffset = 8;
constexpr std::size_t kBankBOffset = 2808;
constexpr std::size_t kTailOffset = 5608;

std::size_t bankAOffset(int id) { return kBankAOffset + 8 * static_cast<std::size_t>(id); }
// Holds for the current layout only. Older banks are shorter, so bank B starts earlier: at 8 + 24
// * 8 = 200 in a KVN1 block.
std::size_t bankBOffset(int id) { return kBankBOffset + 8 * static_cast<std::size_t>(id); }

// What an older block's banks hold once read: stored IDs from the block, the rest as the
// readers pre-fill them.
ParamSnapshot expectedOlderBank(const ParamSnapshot& stored, int storedCount) {
    ParamSnapshot expected = defaultPlainValues();
    expected[kTransition] = 0;
    expected[kTolerance] = 6.5;
    expected[kHold] = 0;
    expected[kVibrato] = 0;
    // Runs last so that a stored ID replaces its pre-filled value, including any of the four set
    // above that lies below storedCount.
    for (int id = 0; id < storedCount; ++id) expected[static_cast<size_t>(id)] = stored[static_cast<size_t>(id)];
    return expected;
}

// Stored values are quantized through the normalized form, which may move a continuous value
// by a rounding step.
void expectBankNear(const ParameterBank& bank, const ParamSnapshot& plain) {
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(bank[static_cast<size_t>(id)], plain[static_cast<size_t>(id)], 1e-9) << "ID " << id;
}

void expectLiveValuesAre(const ComponentModel& model, const ParamSnapshot& plain) {
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(toPlain(id, model.normalized(id)), plain[static_cast<size_t>(id)], 1e-9) << "ID " << id;
}

TEST(StateStream, RoundTripRestoresLiveValuesBanksAndSettings) {
    ComponentModel saved;
    makeBusy(saved);
    const std::vector<std::uint8_t> block = encodeState(saved);
    ASSERT_EQ(block.size(), kStateSize);

    ComponentModel restored;
    ASSERT_TRUE(decodeState(restored, block));
    EXPECT_EQ(restored.activeBank, 1);
    expectBankNear(restored.banks[0], saved.banks[0]);
    // Bank B is active here, so its stored copy isn't compared; the live values are checked
    // against the saved model's instead.
    expectLiveValuesAre(restored, saved.plainSnapshot());
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(restored.normalized(id), saved.normalized(id), 1e-12) << "ID " << id;
    EXPECT_EQ(restored.presetLocks, saved.presetLocks);
    EXPECT_EQ(restored.favorites, saved.favorites);
    EXPECT_EQ(restored.uiTurkish, 1);
    EXPECT_EQ(restored.uiLightTheme, 1);
    EXPECT_TRUE(modelIsConsistent(restored));
}

TEST(StateStream, BlockLayoutIsLittleEndianAtFixedOffsets) {
    ComponentModel model;
    model.activeBank = 1;
    // With bank B active, this live value is what must appear in bank B's slot: 150 there, while
    // bank A keeps its default of 40.
    model.storeNormalized(kRetune, toNormalized(kRetune, 150));
    model.banks[0][kFormant] = -2.5;
    model.banks[1][kFormant] = 3.25;     // stale: the live value stands for bank B
    model.uiLightTheme = 1;
    model.presetLocks[kVocalSize] = 1;
    model.favorites[kSoundCount - 1] = 1;
    const std::vector<std::uint8_t> block = encodeState(model);

    ASSERT_EQ(block.size(), kStateSize);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "KVN5");
    EXPECT_EQ(block[4], 1);
    // The active bank is a 32-bit little-endian number, so 1 lands in byte 4 and bytes 5 to 7 stay
    // 0.
    EXPECT_EQ(block[5] | block[6] | block[7], 0);
    EXPECT_EQ(readDoubleAt(block, bankAOffset(kFormant)), -2.5);
    EXPECT_EQ(readDoubleAt(block, bankAOffset(kRetune)), 40);
    EXPECT_EQ(readDoubleAt(block, bankBOffset(kFormant)), 0);
    EXPECT_DOUBLE_EQ(readDoubleAt(block, bankBOffset(kRetune)), 150);
    // The tail starts with a language byte and a theme byte, then one lock byte per parameter and
    // one favourite byte per sound. Checking the lock just before kVocalSize catches an offset
    // that is off by one.
    EXPECT_EQ(block[kTailOffset], 0);
    EXPECT_EQ(block[kTailOffset + 1], 1);
    EXPECT_EQ(block[kTailOffset + 2 + kVocalSize], 1);
    EXPECT_EQ(block[kTailOffset + 2 + kVocalSize - 1], 0);
    EXPECT_EQ(block[kTailOffset + 2 + kParamCount + kSoundCount - 1], 1);
    for (std::size_t i = kStateSize - 8; i < kStateSize; ++i) EXPECT_EQ(block[i], 0) << i;
}

struct OlderBanksCase {
    const char* tag;
    int storedCount;
};

class StateStreamBanksOnly : public testing::TestWithParam<OlderBanksCase> {};

TEST_P(StateStreamBanksOnly, FillsTheRestAndLeavesSettingsAlone) {
    const OlderBanksCase c = GetParam();
    const ParamSnapshot a = distinctValues(0.11);
    const ParamSnapshot b = distinctValues(0.63);
    TestBlock block;
    // These blocks end after bank B with no tail: KVN1 takes 8 + 2 * 24 * 8 = 392 bytes and KVN2
    // takes 456. Locks, favourites, language and theme must therefore keep what the busy model
    // already had.
    block.tag(c.tag).u32(0).values(a, c.storedCount).values(b, c.storedCount);

    ComponentModel model;
    makeBusy(model);
    const auto locks = model.presetLocks;
    const auto favorites = model.favorites;
    ASSERT_TRUE(decodeState(model, block.bytes));

    EXPECT_EQ(model.activeBank, 0);
    expectBankNear(model.banks[0], expectedOlderBank(a, c.storedCount));
    expectBankNear(model.banks[1], expectedOlderBank(b, c.storedCount));
    expectLiveValuesAre(model, expectedOlderBank(a, c.storedCount));
    EXPECT_EQ(model.presetLocks, locks);
    EXPECT_EQ(model.favorites, favorites);
    EXPECT_EQ(model.uiTurkish, 1);
    EXPECT_EQ(model.uiLightTheme, 1);
}

INSTANTIATE_TEST_SUITE_P(OlderVersions, StateStreamBanksOnly,
                         testing::Values(OlderBanksCase{"KVN1", 24}, OlderBanksCase{"KVN2", 28}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST(StateStream, Version4ReadsItsTailAndClearsWhatItCannotHold) {
    const ParamSnapshot a = distinctValues(0.21);
    const ParamSnapshot b = distinctValues(0.45);
    TestBlock block;
    block.tag("KVN4").u32(1).values(a, 141).values(b, 141);
    block.fill(1, 1).fill(0, 1);                 // Turkish, dark theme
    // Bytes other than 0 and 1 count as set: 7 for ID 140 here and 0xff for sound 119 below must
    // both read back as 1.
    for (int id = 0; id <= 140; ++id) block.fill(id == 140 ? 7 : id % 2, 1);
    for (int s = 0; s < 120; ++s) block.fill(s == 119 ? 0xff : 0, 1);
    // One more byte completes the tail: 2 + 141 + 120 + 1 = 264.
    block.fill(0, 1);
    ASSERT_EQ(block.bytes.size(), 8 + 2 * 141 * 8 + 264u);

    ComponentModel model;
    makeBusy(model);
    model.uiTurkish = 0;
    ASSERT_TRUE(decodeState(model, block.bytes));

    EXPECT_EQ(model.activeBank, 1);
    expectBankNear(model.banks[0], expectedOlderBank(a, 141));
    expectLiveValuesAre(model, expectedOlderBank(b, 141));
    EXPECT_EQ(model.uiTurkish, 1);
    EXPECT_EQ(model.uiLightTheme, 0);
    // Locks above ID 140 must be cleared, because this version has a tail but no byte for them.
    // Versions without a tail leave the locks alone.
    for (int id = 0; id < kParamCount; ++id) {
        const int expected = id <= 140 ? (id == 140 ? 1 : id % 2) : 0;
        EXPECT_EQ(model.presetLocks[static_cast<size_t>(id)], expected) << "lock " << id;
    }
    for (int s = 0; s < kSoundCount; ++s)
        EXPECT_EQ(model.favorites[static_cast<size_t>(s)], s == 119 ? 1 : 0) << "favourite " << s;
}

TEST(StateStream, ActiveBankBGoesLiveAndBankAStaysStored) {
    ComponentModel source;
    source.banks[0] = distinctValues(0.12);
    source.activeBank = 1;
    const ParamSnapshot b = distinctValues(0.88);
    for (int id = 0; id < kParamCount; ++id)
        source.storeNormalized(id, toNormalized(id, b[static_cast<size_t>(id)]));

    ComponentModel model;
    ASSERT_TRUE(decodeState(model, encodeState(source)));
    EXPECT_EQ(model.activeBank, 1);
    expectBankNear(model.banks[0], distinctValues(0.12));
    expectLiveValuesAre(model, b);
}

TEST(StateStream, StoredValuesAreQuantized) {
    ComponentModel source;
    std::vector<std::uint8_t> block = encodeState(source);
    // Bank A is active in a fresh model, so its patched values also reach the live parameters,
    // which are checked below in normalized form.
    writeDoubleAt(block, bankAOffset(stepNoteId(1)), 60.4);
    writeDoubleAt(block, bankBOffset(kTranspose), -3.5);     // halves round away from zero
    writeDoubleAt(block, bankAOffset(kBitDepth), 11.6);

    ComponentModel model;
    ASSERT_TRUE(decodeState(model, block));
    EXPECT_EQ(model.banks[0][stepNoteId(1)], 60);
    EXPECT_EQ(model.banks[1][kTranspose], -4);
    EXPECT_EQ(model.banks[0][kBitDepth], 12);
    EXPECT_EQ(model.normalized(stepNoteId(1)), toNormalized(stepNoteId(1), 60));
    EXPECT_EQ(toPlain(kBitDepth, model.normalized(kBitDepth)), 12);
    EXPECT_TRUE(modelIsConsistent(model));
}

TEST(StateStream, BytesAfterTheBlockAreIgnored) {
    ComponentModel source;
    makeBusy(source);
    std::vector<std::uint8_t> block = encodeState(source);
    block.insert(block.end(), 100, 0xee);
    ComponentModel model;
    EXPECT_TRUE(decodeState(model, block));
    expectBankNear(model.banks[0], source.banks[0]);
}

struct RefusedCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
};

class StateStreamRefusal : public testing::TestWithParam<RefusedCase> {};

// Every refused block leaves the model exactly as it was, down to the last byte.
TEST_P(StateStreamRefusal, LeavesTheModelUntouched) {
    ComponentModel valid;
    valid.activeBank = 1;
    std::vector<std::uint8_t> block = encodeState(valid);
    GetParam().spoil(block);

    ComponentModel model;
    makeBusy(model);
    // Comparing bytes also catches partial writes: a decoder that stored bank A before finding a
    // bad value in bank B would fail here.
    const std::vector<std::uint8_t> before = modelBytes(model);
    EXPECT_FALSE(decodeState(model, block));
    EXPECT_EQ(modelBytes(model), before);
}

std::function<void(std::vector<std::uint8_t>&)> truncateTo(std::size_t size) {
    return [size](std::vector<std::uint8_t>& b) { b.resize(size); };
}

std::function<void(std::vector<std::uint8_t>&)> putDouble(std::size_t offset, double value) {
    return [offset, value](std::vector<std::uint8_t>& b) { writeDoubleAt(b, offset, value); };
}

std::function<void(std::vector<std::uint8_t>&)> retag(const char* tag) {
    // Only the pointer is captured, so the tag must outlive the returned function, as string
    // literals do. Four characters are copied without the terminator, and the block must hold at
    // least four bytes.
    return [tag](std::vector<std::uint8_t>& b) { std::copy(tag, tag + 4, b.begin()); };
}

// 2528 bytes: the header, two banks of 141 doubles and the 264-byte tail.
const std::size_t kVersion4Size = 8 + 2 * 141 * 8 + 264;

// Several cases stop one byte short of a boundary or sit just outside a range, such as -0.001 for
// kRetune. Four 0xff bytes read as -1 when signed, which an upper-bound check alone would accept.
// The KVN2 case can use bankAOffset because bank A starts at byte 8 in older blocks too. The names
// become test name suffixes, so each must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateStreamRefusal,
    testing::Values(
        RefusedCase{"Empty", truncateTo(0)},
        RefusedCase{"SevenBytes", truncateTo(7)},
        RefusedCase{"HeaderOnly", truncateTo(8)},
        RefusedCase{"BankBShortByOneByte", truncateTo(kTailOffset - 1)},
        RefusedCase{"TailShortByOneByte", truncateTo(kStateSize - 1)},
        RefusedCase{"Version3", retag("KVN3")},
        RefusedCase{"UnknownTag", retag("KVN6")},
        RefusedCase{"LowerCaseTag", retag("kvn5")},
        RefusedCase{"PresetTag", retag("KVV1")},
        RefusedCase{"ActiveBank2", [](auto& b) { b[4] = 2; }},
        RefusedCase{"ActiveBankAllOnes", [](auto& b) { b[4] = b[5] = b[6] = b[7] = 0xff; }},
        RefusedCase{"NotANumberInBankA", putDouble(bankAOffset(kMix), std::numeric_limits<double>::quiet_NaN())},
        RefusedCase{"InfinityInBankB", putDouble(bankBOffset(kReference), std::numeric_limits<double>::infinity())},
        RefusedCase{"Transpose13InBankB", putDouble(bankBOffset(kTranspose), 13)},
        RefusedCase{"RetuneBelowMinimum", putDouble(bankAOffset(kRetune), -0.001)},
        RefusedCase{"LastStepSpeedAboveMaximum", putDouble(bankBOffset(stepSpeedId(64)), 200.5)},
        RefusedCase{"Version4TailShort", [](auto& b) { retag("KVN4")(b); b.resize(kVersion4Size - 1); }},
        RefusedCase{"Version1ShortByOneByte", [](auto& b) { retag("KVN1")(b); b.resize(8 + 2 * 24 * 8 - 1); }},
        RefusedCase{"Version2WithTransposeInBankA13",
                    [](auto& b) { retag("KVN2")(b); writeDoubleAt(b, bankAOffset(kTranspose), 13); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv
