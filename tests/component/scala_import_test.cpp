/*
 * Turns Scala tuning text into twelve on/off switches and twelve cent offsets, placed relative to
 * a key, and applies them to a model. A table of texts exercises the parser directly, and a
 * fixture with a temporary folder repeats a few cases through real files. The last test passes a
 * parsed tuning on through an edit sink and compares the model before and after. A text that
 * breaks a rule gives no tuning at all, so there is never a partial one to apply.
 */
#include "component/scala_import.h"

#include "component/component_model.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "tests/component/storing_edit_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

// Semitones above C. They serve as array indices, as keys, and as distances from the first id of a
// parameter group.
constexpr int C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, As = 10, B = 11;

// Lines starting with "!" are comments. The first other line is the description, the next the note
// count, then come the pitches. A pitch with a decimal point is in cents; one without is a ratio,
// so "2/1" and a bare "2" both mean the octave.
const std::string kEqualTemperament =
    "! 12tet.scl\n!\n12-tone equal temperament\n 12\n!\n"
    " 100.0\n 200.0\n 300.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n";

// The starting note is implied, and the count includes the closing octave, so seven lines give
// seven pitch classes. 9/8 is about 203.9 cents, which is semitone 2 with an offset of +3.9.
const std::string kJustMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

std::string withCrLf(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

struct Accepted {
    std::vector<int> on;                 // every other pitch class is off
    std::map<int, double> offsetCents;   // every other offset is 0
};

struct Case {
    const char* name;
    std::string text;
    // Pitch class on which the implied starting note sits; with D, the step 9/8 lands on E.
    int key;
    std::optional<Accepted> expected;    // nothing: refused
};

// The just major offsets, rounded to 0.1 cents: D +3.9, E -13.7, F -2.0, G +2.0, A -15.6, B -11.7.
const std::vector<Case> kCases = {
    {"equal temperament", kEqualTemperament, C, Accepted{{C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B}, {}}},
    {"just major in C", kJustMajor, C,
     Accepted{{C, D, E, F, G, A, B}, {{D, 3.9}, {E, -13.7}, {F, -2.0}, {G, 2.0}, {A, -15.6}, {B, -11.7}}}},
    {"just major in D", kJustMajor, D,
     Accepted{{D, E, Fs, G, A, B, Cs}, {{E, 3.9}, {Fs, -13.7}, {G, -2.0}, {A, 2.0}, {B, -15.6}, {Cs, -11.7}}}},
    {"comments and blank lines anywhere", "! a comment\n\n   \n!x\nDescription\n\n ! count next\n2\n\n! degree\n  310.0 cents\n\n2\n", C,
     Accepted{{C, Ds}, {{Ds, 10.0}}}},
    {"CR line ends", withCrLf(kEqualTemperament), C, Accepted{{C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B}, {}}},
    {"tabs and text after the numbers", "\tname\n\t3 notes\n\t5/4 major third\n\t701.955cents\n\t2.0/1.0 octave\n", C,
     Accepted{{C, E, G}, {{E, -13.686}, {G, 1.955}}}},
    {"only the period", "one\n1\n2/1\n", As, Accepted{{As}, {}}},
    {"whole-number period", "x\n2\n300.\n2\n", C, Accepted{{C, Ds}, {}}},
    {"period within 0.1 cents", "x\n2\n700.0\n1200.09\n", C, Accepted{{C, G}, {}}},
    {"lines after the period are ignored", "x\n2\n700.0\n2/1\n-5\nnot a pitch\n", C, Accepted{{C, G}, {}}},
    {"a degree at 50 cents rounds up", "x\n2\n50.0\n2/1\n", C, Accepted{{C, Cs}, {{Cs, -50.0}}}},
    {"a degree at 1149.9 cents", "x\n2\n1149.9\n2/1\n", C, Accepted{{C, B}, {{B, 49.9}}}},

    {"13 notes", "x\n13\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n1150.0\n2/1\n", C, {}},
    {"count 0", "x\n0\n2/1\n", C, {}},
    {"negative count", "x\n-3\n2/1\n", C, {}},
    {"count is not a number", "x\nseven\n2/1\n", C, {}},
    {"period of 2400 cents", "x\n2\n700.0\n4/1\n", C, {}},
    {"period short of the octave", "x\n2\n700.0\n1199.8\n", C, {}},
    {"period just above the limit", "x\n2\n700.0\n1200.11\n", C, {}},
    {"two degrees on one semitone", "x\n3\n120.0\n140.0\n2/1\n", C, {}},
    {"degree below 50 cents", "x\n2\n40.0\n2/1\n", C, {}},
    {"degree above 1150 cents", "x\n2\n1160.0\n2/1\n", C, {}},
    {"falling pitches", "x\n3\n300.0\n200.0\n2/1\n", C, {}},
    {"repeated pitch", "x\n3\n300.0\n300.0\n2/1\n", C, {}},
    {"zero first pitch", "x\n2\n0.0\n2/1\n", C, {}},
    {"zero denominator", "x\n2\n3/0\n2/1\n", C, {}},
    {"zero ratio", "x\n2\n0/1\n2/1\n", C, {}},
    {"word without a number", "x\n2\nabc\n2/1\n", C, {}},
    {"number beyond the double range", "x\n2\n1e999.\n2/1\n", C, {}},
    {"missing period", "x\n3\n200.0\n400.0\n", C, {}},
    {"missing period after comments", "x\n2\n200.0\n! 2/1\n\n", C, {}},
    {"missing count", "description only\n", C, {}},
    {"empty file", "", C, {}},
    {"comments only", "! one\n! two\n!\n", C, {}},
};

// Each degree goes to its nearest semitone and the rest becomes the offset: 50.0 cents gives
// semitone 1 at -50, 1149.9 gives semitone 11 at +49.9. A degree of 40 would fall on the starting
// note, and 120 and 140 would both fall on semitone 1, so those texts are refused. The period may
// miss 1200 cents by up to 0.1: 1200.09 passes and 1200.11 does not.
TEST(ScalaImport, ReadsOrRefusesEveryCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<ScalaTuning> tuning = readScalaTuning(c.text, c.key);
        ASSERT_EQ(tuning.has_value(), c.expected.has_value());
        if (!tuning) continue;
        for (int p = 0; p < kPitchClasses; ++p) {
            // All twelve classes are checked, so one that is switched on unexpectedly fails as
            // surely as one that is absent.
            const bool on = std::find(c.expected->on.begin(), c.expected->on.end(), p) != c.expected->on.end();
            EXPECT_EQ(tuning->pitchClassOn[static_cast<size_t>(p)], on) << noteName(p);
            const auto offset = c.expected->offsetCents.find(p);
            const double expectedCents = offset == c.expected->offsetCents.end() ? 0.0 : offset->second;
            // The expected offsets are mostly rounded to 0.1 cents and so can be up to 0.05 off:
            // 5/4 really gives -13.686, listed as -13.7.
            EXPECT_NEAR(tuning->offsetCents[static_cast<size_t>(p)], expectedCents, 0.05) << noteName(p);
        }
    }
}

TEST(ScalaImport, KeyOutsideTheOctaveWrapsLikeItsPitchClass) {
    // Key 14 must act as 14 - 12 = 2, which is D.
    EXPECT_EQ(readScalaTuning(kJustMajor, D + 12)->pitchClassOn, readScalaTuning(kJustMajor, D)->pitchClassOn);
}

class ScalaFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is the same for every test in one process, so each test relies on the previous
        // one having removed the folder.
        folder_ = std::filesystem::temp_directory_path() / ("kv_scala_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const char* name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        // Binary mode keeps the line ends exactly as given. The unnamed stream closes at the end
        // of the statement, so the text is on file before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(ScalaFile, ReadsAFileWithWindowsLineEnds) {
    const std::optional<ScalaTuning> tuning = readScalaTuningFile(write("major.scl", withCrLf(kJustMajor)), E);
    ASSERT_TRUE(tuning);
    EXPECT_TRUE(tuning->pitchClassOn[E]);
    // With E as the key, the 9/8 step lands two semitones higher, on F sharp.
    EXPECT_NEAR(tuning->offsetCents[Fs], 3.9, 0.05);
}

TEST_F(ScalaFile, AFileThatCannotBeReadIsRefused) {
    EXPECT_FALSE(readScalaTuningFile(folder_ / "missing.scl", C));
    // A folder is an existing path but not a readable file, so it must be refused like a missing
    // one.
    EXPECT_FALSE(readScalaTuningFile(folder_, C));
    EXPECT_FALSE(readScalaTuningFile(write("empty.scl", ""), C));
}

TEST(ScalaImport, ApplyingChangesOnlyScaleSwitchesAndOffsetsAndIgnoresLocks) {
    ComponentModel model;
    model.storeNormalized(kKey, toNormalized(kKey, D));
    model.storeNormalized(kScale, toNormalized(kScale, 3));
    // C and D sharp are not in the just major scale on D, so these two offsets must return to 0.
    // This shows that applying also clears old offsets instead of only writing those of the new
    // degrees.
    model.storeNormalized(kOffsetFirst + C, toNormalized(kOffsetFirst + C, 40));
    model.storeNormalized(kOffsetFirst + Ds, toNormalized(kOffsetFirst + Ds, -25));
    // This value and kMix lie outside the tuning and are moved off their earlier settings so that
    // an unwanted reset would be seen.
    model.storeNormalized(kKeyAmountFirst + E, toNormalized(kKeyAmountFirst + E, 30));
    model.storeNormalized(kMix, toNormalized(kMix, 70));
    // Locks are set on two parameters that have to change, which proves that applying a tuning
    // passes over them.
    model.presetLocks[kScale] = 1;
    model.presetLocks[kOffsetFirst + C] = 1;
    const ParamSnapshot before = model.plainSnapshot();

    const std::optional<ScalaTuning> tuning = readScalaTuning(kJustMajor, D);
    ASSERT_TRUE(tuning);
    StoringEditSink sink(model);
    applyTuning(*tuning, model, sink);
    const ParamSnapshot after = model.plainSnapshot();

    EXPECT_EQ(after[kScale], 11);
    for (int p = 0; p < kPitchClasses; ++p) {
        const auto pc = static_cast<size_t>(p);
        EXPECT_EQ(after[static_cast<size_t>(kCustomFirst + p)], tuning->pitchClassOn[pc] ? 1 : 0) << noteName(p);
        // A small tolerance allows for the conversion to normalized form and back; the offset
        // itself must not be rounded to a coarser step.
        EXPECT_NEAR(after[static_cast<size_t>(kOffsetFirst + p)], tuning->offsetCents[pc], 1e-9) << noteName(p);
    }
    for (int id = 0; id < kParamCount; ++id) {
        const bool tuned = id == kScale || (id >= kCustomFirst && id < kCustomFirst + kPitchClasses) ||
                           (id >= kOffsetFirst && id < kOffsetFirst + kPitchClasses);
        if (!tuned) {
            // The comparison is exact: a parameter outside the scale, the switches and the offsets
            // may not even be rewritten with a rounding error.
            EXPECT_EQ(after[static_cast<size_t>(id)], before[static_cast<size_t>(id)]) << paramTitle(id);
        }
    }
    // Parameters that already have the wanted value must not be sent, so each recorded edit has to
    // match a real difference between the snapshots.
    for (const auto& [id, normalized] : sink.edits) {
        EXPECT_NE(after[static_cast<size_t>(id)], before[static_cast<size_t>(id)]) << paramTitle(id);
    }
    EXPECT_EQ(sink.dirtyMarks, 1);
}

} // namespace
} // namespace kv
