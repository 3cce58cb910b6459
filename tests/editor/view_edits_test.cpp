// Undo and redo per bank, bank switching and copying, the morph strip, factory sounds and the
// editor settings, through the header's controls.
#include "editor_harness.h"

#include "component/factory_sounds.h"
#include "editor/commands.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

// Points on the controls, in the editor's own units. The tests reach the controls only by
// position, so a layout change has to be followed here.
constexpr float kRetuneX = 159.0f, kRetuneY = 242.0f;
constexpr float kUndoX = 290.0f, kRedoX = 330.0f, kHeaderY = 36.0f;
constexpr float kBankAX = 742.0f, kBankBX = 782.0f, kCopyX = 842.0f, kMorphX = 915.0f;
constexpr float kNextX = 680.0f, kPreviousX = 386.0f;
constexpr float kNaturalX = 100.0f, kRobotX = 220.0f, kQuickY = 368.0f;

TEST(ViewUndo, SixtyFifthSnapshotDropsTheOldest) {
    test::EditorHarness editor;
    editor.setPlain(kRetune, 0);
    // A drag of 1.65 units is a hundredth of the 165 units that span a knob's range, so on
    // Retune's 0 to 200 ms it adds 2 ms. The 65 drags are 65 separate undo steps and end at 130
    // ms.
    for (int i = 0; i < 65; ++i) editor.drag(kRetuneX, kRetuneY, kRetuneX, kRetuneY - 1.65f, false, 1);
    EXPECT_EQ(editor.view->undoDepth(0), 64);
    // Only 64 steps are stored, so the last six clicks find nothing to undo and must change
    // neither the value nor the redo depth. Undoing 64 steps of 2 ms from 130 leaves 2.
    for (int i = 0; i < 70; ++i) editor.click(kUndoX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 2, 0.01);   // the first step is gone
    EXPECT_EQ(editor.view->redoDepth(0), 64);
    for (int i = 0; i < 3; ++i) editor.click(kRedoX, kHeaderY);
    // Three redos add 2 ms each to the 2 ms left: 2 + 3 * 2 = 8.
    EXPECT_NEAR(editor.plain(kRetune), 8, 0.01);
}

TEST(ViewUndo, EachBankKeepsItsOwnHistory) {
    test::EditorHarness editor;
    // A notch is 1 ms here, so ten of them take Retune from its default 40 to 50. The whole turn
    // counts as one undo step, as the depth of 1 checked further down shows.
    editor.wheel(kRetuneX, kRetuneY, 10);            // A: Retune 50
    editor.click(kBankBX, kHeaderY);                 // B holds the defaults
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
    editor.wheel(kRetuneX, kRetuneY, -20);           // B: Retune 20
    editor.click(kUndoX, kHeaderY);                  // undoes B's edit only
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
    EXPECT_EQ(editor.view->redoDepth(1), 1);
    editor.click(kBankAX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 50, 1e-9);
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    editor.wheel(kRetuneX, kRetuneY, 1);             // a new edit in A clears A's redo only
    EXPECT_EQ(editor.view->redoDepth(1), 1);
    // Two steps are left in A: the first undo goes from 51 to 50, the second from 50 to the
    // default 40.
    editor.click(kUndoX, kHeaderY);
    editor.click(kUndoX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
}

TEST(ViewBanks, CopyMakesTheOtherBankTheLiveValuesAndCanBeUndoneThere) {
    test::EditorHarness editor;
    editor.wheel(kRetuneX, kRetuneY, 30);   // 70 ms
    editor.clearCalls();
    editor.click(kCopyX, kHeaderY);
    EXPECT_NEAR(editor.tune->model().banks[1][kRetune], 70, 1e-9);
    // Copying writes to the stored bank that is not active. The live values stay as they are, so
    // the host gets no parameter edit, yet the saved state has changed and is marked dirty.
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
    EXPECT_EQ(editor.count(Kind::setDirty), 1);
    // The step belongs to the history of the bank that was overwritten, so it can be undone only
    // after switching to B.
    EXPECT_EQ(editor.view->undoDepth(1), 1);
    editor.click(kBankBX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 70, 1e-9);
    editor.click(kUndoX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
}

TEST(ViewBanks, SwitchingSendsOneGroupOfChangedValuesAndMarksDirtyOnlyWhenSomethingChanged) {
    test::EditorHarness editor;
    editor.click(kBankAX, kHeaderY);   // already active, nothing stored differs
    EXPECT_EQ(editor.count(Kind::setDirty), 0);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 0);

    // Writing into the stored bank sends nothing to the host, so the calls counted below come from
    // the switch alone. Two values differ from the live ones, hence exactly two performEdit calls
    // inside one group.
    editor.tune->model().banks[1][kRetune] = 12;
    editor.tune->model().banks[1][kFormant] = -2;
    editor.click(kBankBX, kHeaderY);
    EXPECT_EQ(editor.tune->model().activeBank, 1);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    EXPECT_EQ(editor.count(Kind::finishGroupEdit), 1);
    EXPECT_EQ(editor.count(Kind::performEdit), 2);
    EXPECT_EQ(editor.count(Kind::setDirty), 1);
}

TEST(ViewMorph, AClickMixesTheBanksHalfWayForMorphableUnlockedParametersOnly) {
    test::EditorHarness editor;
    ComponentModel& model = editor.tune->model();
    editor.setPlain(kRetune, 0);
    editor.setPlain(kAmount, 20);
    // Bank A is live and is set through setPlain, while B is filled directly in the model. Retune
    // then mixes to (0 + 100) / 2 = 50 and Amount to (20 + 80) / 2 = 50; the stepped, locked and
    // non-morphable parameters must keep their live 0.
    model.banks[1][kRetune] = 100;
    model.banks[1][kAmount] = 80;
    model.banks[1][kTranspose] = 7;     // stepped
    model.banks[1][kQuality] = 2;       // stepped
    model.banks[1][kHarmony] = 50;
    model.presetLocks[kHarmony] = 1;
    model.banks[1][kOffsetFirst] = 40;  // not morphable
    editor.click(kMorphX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 50, 1e-9);
    EXPECT_NEAR(editor.plain(kAmount), 50, 1e-9);
    EXPECT_EQ(editor.plain(kTranspose), 0);
    EXPECT_EQ(editor.plain(kQuality), 0);
    EXPECT_EQ(editor.plain(kHarmony), 0);
    EXPECT_EQ(editor.plain(kOffsetFirst), 0);
    // However many parameters the mix changes, it is a single undo step; the setPlain calls before
    // it added none.
    EXPECT_EQ(editor.view->undoDepth(0), 1);

    // A double-click is the same click, not a second mix from the first one's result.
    editor.setPlain(kRetune, 0);
    // A second mix starting from the first result would give (50 + 100) / 2 = 75 instead of 50.
    editor.doubleClick(kMorphX, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 50, 1e-9);
}

TEST(ViewMorph, DraggingBlendsAcross220UnitsAndShowsThePosition) {
    test::EditorHarness editor;
    editor.setPlain(kRetune, 0);
    editor.tune->model().banks[1][kRetune] = 100;
    editor.press(kMorphX, kHeaderY);
    editor.move(kMorphX + 55, kHeaderY);
    // The drag starts from the half-way position: 0.5 + 55 / 220 = 0.75, which takes Retune to 75
    // on its way from 0 to 100.
    EXPECT_NEAR(editor.view->morphPosition(), 0.75, 1e-6);
    EXPECT_NEAR(editor.plain(kRetune), 75, 1e-4);
    // 400 units would lead to a position of about 2.3, so it is held at 1 and Retune stops at bank
    // B's value.
    editor.move(kMorphX + 400, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 100, 1e-9);
    editor.release(kMorphX + 400, kHeaderY);
    // With the button up, moving far to the left must no longer blend back towards bank A.
    editor.move(kMorphX - 400, kHeaderY);
    EXPECT_NEAR(editor.plain(kRetune), 100, 1e-9);
    EXPECT_EQ(editor.view->undoDepth(0), 1);
}

TEST(ViewSounds, QuickSoundsLoadAndAreRecognised) {
    test::EditorHarness editor;
    editor.clearCalls();
    editor.click(kRobotX, kQuickY);
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 1);
    const auto calls = editor.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, Kind::startGroupEdit);
    EXPECT_EQ(editor.count(Kind::finishGroupEdit), 1);
    // Loading a sound opens one group, and within it beginEdit and performEdit occur equally
    // often.
    EXPECT_EQ(editor.count(Kind::beginEdit), editor.count(Kind::performEdit));
    EXPECT_EQ(editor.count(Kind::setDirty), 1);

    editor.wheel(kRetuneX, kRetuneY, 1);
    // One notch on Retune is enough to break the match, which matchSound reports as -1.
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), -1);
    editor.click(kNaturalX, kQuickY);
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 0);
}

TEST(ViewSounds, LockedParametersKeepTheirValuesAndTheSoundIsStillRecognised) {
    test::EditorHarness editor;
    editor.setPlain(kRetune, 77);
    editor.tune->model().presetLocks[kRetune] = 1;
    editor.click(kRobotX, kQuickY);
    EXPECT_NEAR(editor.plain(kRetune), 77, 1e-9);
    // The expected sound is generated over the defaults, so Amount can be compared with what sound
    // 1 really sets while the locked Retune keeps its 77.
    ParamSnapshot robot = defaultPlainValues();
    generateSound(robot, 1);
    EXPECT_NEAR(editor.plain(kAmount), robot[kAmount], 1e-9);
    // The locked 77 is part of this snapshot and still does not prevent the match.
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 1);
}

TEST(ViewSounds, ArrowsStepFromTheMatchOrFromTheLastSelection) {
    test::EditorHarness editor;
    editor.click(kPreviousX, kHeaderY);   // defaults are sound 0: previous wraps to 215
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 215);
    // From 215 the next arrow wraps to 0, and the second click reaches 1.
    editor.click(kNextX, kHeaderY);
    editor.click(kNextX, kHeaderY);
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 1);
    editor.wheel(kRetuneX, kRetuneY, 3);  // no sound matches now
    // With no match to step from, the arrow continues from the last sound chosen, 1, and loads 2.
    editor.click(kNextX, kHeaderY);
    EXPECT_EQ(editor.view->matchSound(editor.tune->model().plainSnapshot()), 2);
}

TEST(ViewSettings, LanguageAndThemeAreSavedComponentMembersAndEveryEditorFollows) {
    test::EditorHarness editor;
    // The second view opens on the same component before the clicks, so it starts with the old
    // settings. owned takes over the view's initial reference and releases it at the end of the
    // test.
    auto second = Steinberg::owned(new View(*editor.tune, test::bundleResources()));
    editor.click(988, kHeaderY);    // language
    editor.click(1041, kHeaderY);   // theme
    EXPECT_EQ(editor.tune->model().uiTurkish, 1);
    EXPECT_EQ(editor.tune->model().uiLightTheme, 1);
    EXPECT_TRUE(editor.view->turkish());
    EXPECT_FALSE(editor.view->darkTheme());
    EXPECT_EQ(editor.count(Kind::setDirty), 2);
    // Another open view does not change at the moment of the click; it picks up the shared
    // settings on its next displayTick.
    EXPECT_FALSE(second->turkish());
    second->displayTick();
    EXPECT_TRUE(second->turkish());
    EXPECT_FALSE(second->darkTheme());
}

} // namespace
} // namespace kv
