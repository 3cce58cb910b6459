/*
 * Feeds key presses and releases into a table of held notes and checks which pitch it reports as
 * active. That is the latest pressed key still down, or -1 when none is.
 */
#include "component/held_note_table.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(HeldNoteTable, ReleasingHandsTheNoteBackToTheMostRecentKeyStillHeld) {
    HeldNoteTable table;
    EXPECT_EQ(table.activeMidiNote(), -1);
    table.noteEvent(60, true);
    table.noteEvent(64, true);
    table.noteEvent(67, true);
    EXPECT_EQ(table.activeMidiNote(), 67);
    // 64 must leave the order even though 67 stays active; otherwise the release of 67 would fall
    // back to 64, not 60.
    table.noteEvent(64, false);
    EXPECT_EQ(table.activeMidiNote(), 67);
    table.noteEvent(67, false);
    EXPECT_EQ(table.activeMidiNote(), 60) << "64 was released before 67";
    table.noteEvent(60, true);
    table.noteEvent(48, true);
    table.noteEvent(48, false);
    EXPECT_EQ(table.activeMidiNote(), 60);
    table.clear();
    EXPECT_EQ(table.activeMidiNote(), -1);
}

TEST(HeldNoteTable, PitchesOutsideTheKeyboardChangeNothing) {
    HeldNoteTable table;
    table.noteEvent(0, true);
    EXPECT_FALSE(table.noteEvent(128, true));
    EXPECT_FALSE(table.noteEvent(200, false));
    EXPECT_FALSE(table.noteEvent(-1, true));
    EXPECT_TRUE(table.noteEvent(127, true));
    EXPECT_EQ(table.activeMidiNote(), 127);
    table.noteEvent(127, false);
    // Pitch 0 is a real held note, distinct from the -1 for none.
    EXPECT_EQ(table.activeMidiNote(), 0);
}

} // namespace
} // namespace kv
