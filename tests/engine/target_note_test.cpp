/*
 * Checks how an input pitch becomes a target note: a scale mask limits the candidates, the nearest
 * allowed note wins, a hold delays small changes, and a MIDI or pattern note can take the place of
 * the result. The tests start from the default parameter values and override what they examine.
 * Notes are MIDI numbers whose fraction is a part of a semitone, and a mask has one bit per pitch
 * class with C as bit 0.
 */
#include "engine/target_note.h"

#include "component/param_catalogue.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Order and duplicates do not matter: {0, 4, 7} gives 1 + 16 + 128 = 145.
int bits(std::initializer_list<int> classes) {
    int mask = 0;
    for (int c : classes) mask |= 1 << c;
    return mask;
}

TEST(ScaleMask, FollowsKeyScaleAndCustomToggles) {
    struct Case {
        const char* name;
        int key;
        int scale;
        int customMask;  // toggles of "Custom", C = bit 0
        int expected;
    };
    // D major counts up from key 2, so its seventh degree, 2 + 11 = 13, wraps to pitch class 1. A
    // custom scale with no toggle set counts as all twelve notes, not as none.
    const Case cases[] = {
        {"D major", 2, 1, 0, bits({2, 4, 6, 7, 9, 11, 1})},
        {"A natural minor", 9, 2, 0, bits({9, 11, 0, 2, 4, 5, 7})},
        {"C blues", 0, 10, 0, bits({0, 3, 5, 6, 7, 10})},
        {"chromatic", 5, 0, 0, 0xFFF},
        {"custom C E G", 0, 11, bits({0, 4, 7}), bits({0, 4, 7})},
        {"custom with every toggle off", 0, 11, 0, 0xFFF},
    };
    for (const Case& c : cases) {
        ParamSnapshot p = defaultPlainValues();
        p[kKey] = c.key;
        p[kScale] = c.scale;
        for (int k = 0; k < kPitchClasses; ++k) p[static_cast<size_t>(kCustomFirst + k)] = (c.customMask >> k) & 1;
        EXPECT_EQ(scaleMask(p), c.expected) << c.name;
    }
}

TEST(NearestNote, ToleranceFavoursTheCurrentNoteAndTiesGoToTheLowerNote) {
    ParamSnapshot p = defaultPlainValues();
    // With 60 current, the 0.24 taken off its distance moves the switch to 61 up to 60.62: 60.6
    // scores 0.36 against 0.4 and stays, 60.7 scores 0.46 against 0.3 and moves.
    p[kTolerance] = 12.0;
    struct Case {
        double inputNote;
        int currentNote;
        bool tolerance;
        int expected;
    };
    // 60.49 with 60 current: |0.49| - 0.24 = 0.25 against 0.51 for 61.
    const Case cases[] = {
        {60.49, 60, true, 60}, {60.49, -1, true, 60}, {60.5, -1, true, 60}, {60.6, 60, true, 60},
        {60.7, 60, true, 61},  {60.6, 60, false, 61}, {59.6, 60, true, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestAllowedNote(p, 0xFFF, c.inputNote, c.currentNote, c.tolerance), c.expected)
            << c.inputNote << " current " << c.currentNote;

    // In C major, 61.4 (C# + 40 ct) lies nearer to D than to C.
    EXPECT_EQ(nearestAllowedNote(p, bits({0, 2, 4, 5, 7, 9, 11}), 61.4, -1, true), 62);
    // A +60 ct offset on C moves the allowed C upwards, so 61.0 is 0.4 from it and 1 from D.
    p[kOffsetFirst] = 60.0;
    EXPECT_EQ(nearestAllowedNote(p, bits({0, 2}), 61.0, -1, true), 60);
}

TEST(TargetNote, HoldKeepsTheCurrentNoteForTheHoldTime) {
    ParamSnapshot p = defaultPlainValues();  // "Hold" 18 ms, "Adapt" 72 % (6 ms), "Tolerance" 12 ct
    NoteHold hold;
    NoteChoiceInput in;
    in.inputNote = 61.1;  // 61 is nearest; 60 is current and within 1.65 semitones
    in.currentNote = 60;
    in.hopMs = 3.0;
    in.timeSinceVoicingMs = 500.0;
    in.confidence = 0.9;
    // At 3 ms per hop the candidate must persist for 6 hops: 18 > 3, 6, .., 15 but not > 18.
    for (int hop = 1; hop <= 5; ++hop) EXPECT_EQ(chooseTargetNote(p, in, hold).note, 60) << "hop " << hop;
    // The waiting candidate lives in hold, so the same object has to be passed on each hop or the
    // wait would begin anew.
    EXPECT_EQ(hold.pendingNote, 61);
    const NoteChoice choice = chooseTargetNote(p, in, hold);
    EXPECT_EQ(choice.note, 61);
    EXPECT_FALSE(choice.externalNote);
    EXPECT_EQ(hold.pendingNote, -1);

    // Far from the current note the hold does not apply.
    in.inputNote = 62.0;
    // The test leaves currentNote at 60, so 62.0 is two semitones away, beyond the 1.65 within
    // which the hold acts.
    hold.clear();
    EXPECT_EQ(chooseTargetNote(p, in, hold).note, 62);
}

TEST(TargetNote, MidiAndPatternSourcesFallBackToTheScale) {
    ParamSnapshot p = defaultPlainValues();
    p[kOffsetFirst + 4] = 25.0;  // E sits 25 ct high
    // Step notes are numbered from 1 while patternStep counts from 0, so this one is read at
    // patternStep 2.
    p[stepNoteId(3)] = 64.0;
    NoteHold hold;
    NoteChoiceInput in;
    in.inputNote = 57.2;

    p[kSource] = 1;
    in.activeMidiNote = 64;
    NoteChoice choice = chooseTargetNote(p, in, hold);
    EXPECT_EQ(choice.note, 64);
    EXPECT_TRUE(choice.externalNote);
    EXPECT_FALSE(choice.patternNote);
    // 64 % 12 = 4 is E, so its offset of 25 ct is added to the external note as well.
    EXPECT_DOUBLE_EQ(choice.pitchSemitones, 64.25);
    in.activeMidiNote = -1;
    EXPECT_EQ(chooseTargetNote(p, in, hold).note, 57);

    p[kSource] = 2;
    in.patternStep = 2;
    choice = chooseTargetNote(p, in, hold);
    EXPECT_EQ(choice.note, 64);
    EXPECT_TRUE(choice.patternNote);
    in.patternStep = 3;  // an empty step
    choice = chooseTargetNote(p, in, hold);
    EXPECT_EQ(choice.note, 57);
    EXPECT_FALSE(choice.externalNote);
}

TEST(PatternStep, FollowsBeatPositionLengthAndDivision) {
    ParamSnapshot p = defaultPlainValues();
    struct Case {
        int length;  // 0, 1, 2: 16, 32, 64 steps
        int division;  // 0 "1/16" .. 3 "1/2"
        double beat;
        int expected;
    };
    // "1/16" gives four steps a beat: beat 0.26 is 1.04, step 1, and beat 4.0 is 16, which wraps
    // to 0. Negative beats round down before wrapping: -0.1 is -0.4, floored to -1, hence step 63
    // of 64.
    const Case cases[] = {
        {0, 0, 0.0, 0},  {0, 0, 0.26, 1}, {0, 0, 4.0, 0},    {2, 0, 15.99, 63}, {2, 0, 16.0, 0},
        {2, 0, -0.1, 63}, {1, 1, 3.0, 6}, {0, 3, 9.0, 4},    {0, 2, -1.0, 15},
    };
    for (const Case& c : cases) {
        p[kLength] = c.length;
        p[kStep] = c.division;
        EXPECT_EQ(patternStepAt(p, c.beat), c.expected) << "length " << c.length << " beat " << c.beat;
    }
}

} // namespace
} // namespace kv
