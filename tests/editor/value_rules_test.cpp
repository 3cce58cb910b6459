/*
 * Checks the rules that turn one editor action into a complete new set of parameter values. The
 * tests build a ParamSnapshot, pass it to withEditorWrite, withNoteToggled or withNoteSoloed, and
 * inspect the snapshot that comes back. Custom scales are compared as 12-bit masks in which bit p
 * stands for pitch class p, with C as bit 0.
 */
#include "editor/value_rules.h"

#include "component/param_catalogue.h"
#include "engine/target_note.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kv {
namespace {

int customMask(const ParamSnapshot& v) {
    int mask = 0;
    for (int p = 0; p < kPitchClasses; ++p)
        if (v[static_cast<size_t>(kCustomFirst + p)] != 0.0) mask |= 1 << p;
    return mask;
}

ParamSnapshot customScale(int mask) {
    ParamSnapshot v = defaultPlainValues();
    v[kScale] = kCustomScale;
    for (int p = 0; p < kPitchClasses; ++p) v[static_cast<size_t>(kCustomFirst + p)] = (mask >> p) & 1;
    return v;
}

constexpr int maskOf(std::initializer_list<int> classes) {
    int mask = 0;
    for (int p : classes) mask |= 1 << p;
    return mask;
}

constexpr int kCMajorMask = maskOf({0, 2, 4, 5, 7, 9, 11});

TEST(ValueRules, ChoosingCustomStartsFromTheScaleBeingLeft) {
    ParamSnapshot live = defaultPlainValues();
    live[kScale] = 1;   // Major, in C
    // All switches start off, so the C major mask expected below can only come from the scale
    // being left, not from old switch values.
    for (int p = 0; p < kPitchClasses; ++p) live[static_cast<size_t>(kCustomFirst + p)] = 0;
    const ParamSnapshot v = withEditorWrite(live, kScale, kCustomScale);
    EXPECT_EQ(v[kScale], kCustomScale);
    EXPECT_EQ(customMask(v), kCMajorMask);
    // The notes in use are the same before and after; only where they are stored changes.
    EXPECT_EQ(scaleMask(v), scaleMask(live));
}

TEST(ValueRules, KeyChangeMovesCustomNotesAndPerNoteSettingsWithTheirDegrees) {
    ParamSnapshot live = customScale(kCMajorMask);
    live[kOffsetFirst + 4] = 14;        // E
    live[kKeyAmountFirst + 11] = 30;    // B
    live[kKeySpeedFirst + 0] = 150;     // C
    live[kHumanScaleFirst + 7] = 20;    // G
    live[kGlideScaleFirst + 9] = 180;   // A
    const ParamSnapshot v = withEditorWrite(live, kKey, 2);   // C -> D: everything two semitones up
    EXPECT_EQ(v[kKey], 2);
    // The shift wraps at twelve: B moves from 11 to (11 + 2) % 12 = 1, which is why 1 stands in
    // the list.
    EXPECT_EQ(customMask(v), maskOf({2, 4, 6, 7, 9, 11, 1}));   // D major
    EXPECT_EQ(v[kOffsetFirst + 6], 14);
    EXPECT_EQ(v[kKeyAmountFirst + 1], 30);
    EXPECT_EQ(v[kKeySpeedFirst + 2], 150);
    EXPECT_EQ(v[kHumanScaleFirst + 9], 20);
    EXPECT_EQ(v[kGlideScaleFirst + 11], 180);
    // E's old place is not left holding 14: it receives the offset of pitch class 2, which is
    // still 0.
    EXPECT_EQ(v[kOffsetFirst + 4], 0);
}

TEST(ValueRules, KeyChangeDownWrapsWithoutNegativeDegrees) {
    ParamSnapshot live = customScale(0b1);   // C alone
    live[kKey] = 0;
    live[kOffsetFirst + 0] = -30;
    // C to B counts as 11 semitones up, so the note and its offset both land on (0 + 11) % 12 =
    // 11.
    const ParamSnapshot v = withEditorWrite(live, kKey, 11);   // C -> B
    EXPECT_EQ(customMask(v), 1 << 11);
    EXPECT_EQ(v[kOffsetFirst + 11], -30);
}

TEST(ValueRules, KeyChangeOutsideCustomLeavesTheSwitches) {
    ParamSnapshot live = defaultPlainValues();
    live[kScale] = 1;
    live[kCustomFirst + 1] = 0;
    const ParamSnapshot v = withEditorWrite(live, kKey, 5);
    // Had the switches moved by five as in a custom scale, the cleared one would now be at 6 and
    // switch 1 would be on.
    EXPECT_EQ(v[kCustomFirst + 1], 0);
    EXPECT_EQ(v[kCustomFirst + 6], 1);
}

TEST(ValueRules, WritesAreClampedAndQuantized) {
    const ParamSnapshot live = defaultPlainValues();
    EXPECT_EQ(withEditorWrite(live, kTranspose, 3.4)[kTranspose], 3);
    EXPECT_EQ(withEditorWrite(live, kRetune, -5)[kRetune], 0);
    EXPECT_EQ(withEditorWrite(live, kRetune, 900)[kRetune], 200);
    // kParamCount is one past the last valid id, so the write must return the snapshot unchanged.
    EXPECT_EQ(withEditorWrite(live, kParamCount, 1), live);
}

TEST(ValueRules, NoteSwitches) {
    // Clicking the only note on leaves it on; clicking another adds it; right-click solos.
    const ParamSnapshot onlyE = customScale(1 << 4);
    EXPECT_EQ(withNoteToggled(onlyE, kCustomFirst + 4), onlyE);
    EXPECT_EQ(customMask(withNoteToggled(onlyE, kCustomFirst + 7)), (1 << 4) | (1 << 7));

    ParamSnapshot major = defaultPlainValues();
    major[kScale] = 1;
    // The toggle starts from the notes of C major and not from the stored switches: taking F out
    // leaves 0, 2, 4, 7, 9 and 11.
    const ParamSnapshot withoutF = withNoteToggled(major, kCustomFirst + 5);
    EXPECT_EQ(withoutF[kScale], kCustomScale);
    EXPECT_EQ(customMask(withoutF), kCMajorMask & ~(1 << 5));

    const ParamSnapshot solo = withNoteSoloed(major, kCustomFirst + 9);
    EXPECT_EQ(solo[kScale], kCustomScale);
    EXPECT_EQ(customMask(solo), 1 << 9);
}

} // namespace
} // namespace kv
