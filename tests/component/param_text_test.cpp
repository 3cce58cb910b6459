// The catalogue and the three value forms, as tables of the documented edge cases.
#include "component/param_catalogue.h"
#include "component/param_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ParamCatalogue, EveryRangeIsOrderedAndHoldsItsDefault) {
    for (int id = 0; id < kParamCount; ++id) {
        const ParamSpec& s = paramSpec(id);
        EXPECT_LT(s.minimum, s.maximum) << id;
        EXPECT_GE(s.defaultValue, s.minimum) << id;
        EXPECT_LE(s.defaultValue, s.maximum) << id;
        EXPECT_GE(normalizedDefault(id), 0.0) << id;
        EXPECT_LE(normalizedDefault(id), 1.0) << id;
    }
}

TEST(ParamCatalogue, GroupedTitlesCarryTheirMemberSuffix) {
    // Two numbering schemes meet here. Step and detune ids come from functions that count from 1,
    // so stepNoteId(1) is "Step note 1". Pitch class groups are a first id plus 0 to 11, so offset
    // 11 is B.
    const std::pair<int, const char*> titles[] = {
        {kCustomFirst, "Custom C"},        {stepNoteId(1), "Step note 1"},   {stepNoteId(17), "Step note 17"},
        {stepSpeedId(64), "Step speed 64"}, {kOffsetFirst, "Offset C"},      {kHumanScaleFirst + 11, "Human scale B"},
        {detuneId(4), "Detune 4"},         {kRetune, "Retune"},
    };
    for (const auto& [id, title] : titles) EXPECT_EQ(paramTitle(id), title) << id;
}

struct PlainCase {
    int id;
    double normalized;
    double plain;
};

TEST(ParamText, ToPlainClampsAndRoundsSteppedValuesAwayFromZero) {
    // Normalized input beyond 0 to 1 is held at the ends: for kTranspose 1.7 gives 12 and -0.3
    // gives -12. NaN gives a defined 0 for kRetune instead of passing through.
    const PlainCase cases[] = {
        {stepNoteId(1), 0.5, 54.0}, {kTranspose, 0.5, 0.0},   {kTranspose, 1.7, 12.0},
        {kTranspose, -0.3, -12.0},  {kRetune, kNaN, 0.0},      {kRetune, 0.2, 40.0},
    };
    for (const PlainCase& c : cases) EXPECT_EQ(toPlain(c.id, c.normalized), c.plain) << c.id << " " << c.normalized;
    // On a linear scale from -12 to 12, 0.52 lies at 0.48, which rounds to 0 and maps back to 0.5.
    EXPECT_EQ(quantizeNormalized(kTranspose, 0.52), 0.5);
    // The inverse direction clamps as well, and turns NaN into 0.
    EXPECT_EQ(toNormalized(kRetune, 1.0e9), 1.0);
    EXPECT_EQ(toNormalized(kRetune, kNaN), 0.0);
}

struct TextCase {
    int id;
    double plain;
    bool withUnit;
    const char* text;
};

TEST(ParamText, ValueTextsFollowTheirRules) {
    // Special words are chosen by what would be shown, not only by an exact match: -47.99 would
    // round to -48.0 and so reads "Mute", while -47.9 keeps its number. List parameters show the
    // entry rather than the plain value, so kLength 1 reads "32". Note 60 is C4, which puts note 0
    // at C-1, and -1 is "Auto".
    const TextCase cases[] = {
        {kRetune, 40.0, true, "40 ms"},
        {kRetune, 40.0, false, "40"},
        {kOutput, -0.03, true, "+0.0 dB"},
        {kReference, 440.0, true, "440.0 Hz"},
        {kTranspose, 0.0, true, "+0 st"},
        {kMix, 100.0, true, "100%"},
        {voiceLevelId(1), -48.0, true, "Mute"},
        {voiceLevelId(1), -47.99, true, "Mute"},
        {voiceLevelId(1), -47.9, true, "-47.9 dB"},
        {kBitDepth, 16.0, true, "Off"},
        {kBitDepth, 12.0, true, "12 bit"},
        {kRepeat, 0.5, true, "Off"},
        {kLength, 1.0, true, "32"},
        {kLfoShape, 2.0, true, "Square"},
        {kBypass, 1.0, true, "On"},
        {kDcFilter, 0.0, true, "Off"},
        {kNoiseGate, -90.0, true, "Off"},
        {kCeiling, 0.0, true, "Off"},
        {stepNoteId(1), 60.0, true, "C4"},
        {stepNoteId(1), 61.0, true, "C#4"},
        {stepNoteId(1), 0.0, true, "C-1"},
        {stepNoteId(1), 108.0, true, "C8"},
        {stepNoteId(20), -1.0, true, "Auto"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(valueText(c.id, c.plain, c.withUnit), c.text) << c.id << " " << c.plain;
}

TEST(ParamText, SignedFixedTextShowsAZeroWithoutAMinus) {
    struct Case {
        double value;
        int decimals;
        bool showPlus;
        const char* text;
    };
    const Case cases[] = {
        {-0.3, 0, true, "+0"},       {-0.004, 2, true, "+0.00"}, {0.004, 2, true, "+0.00"},
        {-0.6, 0, true, "-1"},       {-0.006, 2, true, "-0.01"}, {12.5, 1, true, "+12.5"},
        {-0.3, 0, false, "-0"},      {-0.04, 1, false, "-0.0"},  {0.0, 1, false, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedText(c.value, c.decimals, c.showPlus), c.text)
            << c.value << " " << c.decimals << " " << c.showPlus;
}

struct ParseTextCase {
    int id;
    const char* text;
    bool accepted;
    // Compared only for accepted texts; refused rows carry 0.0 as a filler.
    double normalized;
};

TEST(ParamText, ParsesNamesNumbersAndOff) {
    // Words match in any letter case, and what "off" means depends on the parameter: the top of
    // the range for kBitDepth, the default for kNoiseGate. Numbers may have leading spaces, an
    // exponent and a unit after them. A finite number out of range is clamped, so 1e9 gives 1.0,
    // whereas "inf" is refused.
    const ParseTextCase cases[] = {
        {kBitDepth, "off", true, 1.0},
        {kNoiseGate, "OFF", true, normalizedDefault(kNoiseGate)},
        {voiceLevelId(3), "MUTE", true, 0.0},
        {stepNoteId(1), "c#4", true, toNormalized(stepNoteId(1), 61.0)},
        {kScale, "minor pentatonic", true, toNormalized(kScale, 6.0)},
        {kOutput, "12 dB", true, toNormalized(kOutput, 12.0)},
        {kOutput, "  -3.5e0", true, toNormalized(kOutput, -3.5)},
        {kGate, "2", true, toNormalized(kGate, 2.0)},
        {kRetune, "1e9", true, 1.0},
        {kOutput, "loud", false, 0.0},
        {kOutput, "inf", false, 0.0},
        {kOutput, "", false, 0.0},
    };
    for (const ParseTextCase& c : cases) {
        const std::optional<double> parsed = parseValueText(c.id, c.text);
        // A mismatch here ends the whole test, so later rows do not run; the check below then only
        // has to skip rows where both sides agree on a refusal.
        ASSERT_EQ(parsed.has_value(), c.accepted) << c.id << " '" << c.text << "'";
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, c.normalized) << c.id << " '" << c.text << "'";
        }
    }
}

} // namespace
} // namespace kv
