// Pointer, wheel and keyboard gestures on the main page, driven as the window reports them.
#include "editor_harness.h"

#include "editor/commands.h"
#include "editor/hit_targets.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;
using platform::PointerButton;

// Positions here are in design units, not pixels: the zoom test below uses the same numbers at
// 0.65, 1 and 2.
constexpr float kRetuneX = 159.0f, kRetuneY = 242.0f;   // the large knob's centre
constexpr float kSourceX = 900.0f, kSourceY = 442.0f;   // the "Source" value box
constexpr float kQualityX = 1000.0f, kQualityY = 442.0f;
constexpr float kPowerX = 1100.0f, kPowerY = 36.0f;

TEST(ViewHitTesting, LaterTargetsWinAndEdgesFollowTheRectangle) {
    HitTargets targets;
    // Spans 10 to 110 on both axes and wholly contains the second target, so the order of adding
    // decides who gets the shared area.
    targets.add({1, 10, 10, 100, 100, false});
    targets.add({2, 50, 50, 20, 20, false});
    EXPECT_EQ(targets.find(60, 60)->id, 2);
    EXPECT_EQ(targets.find(50, 50)->id, 2);   // left and top edges belong to the target
    // 50 + 20 = 70 is already outside target 2, so the search falls through to target 1 beneath
    // it.
    EXPECT_EQ(targets.find(70, 60)->id, 1);   // the right edge does not
    // x = 110 is the excluded right edge of target 1 and nothing else lies there; a miss is a null
    // pointer, not a target with a special id.
    EXPECT_EQ(targets.find(110, 20), nullptr);
}

TEST(ViewHitTesting, TheSameDesignPointHitsTheSameTargetAtEveryZoom) {
    struct Case {
        float x, y;
        int id;
    };
    const Case cases[] = {{kRetuneX, kRetuneY, kRetune},    {290, 36, command::kUndo},  {330, 36, command::kRedo},
                          {kPowerX, kPowerY, kBypass},      {kSourceX, kSourceY, kSource}, {kQualityX, kQualityY, kQuality},
                          {100, 368, command::kNaturalSound}, {220, 368, command::kRobotSound}, {40, 36, command::kNone},
                          {38 + 125 * 2 + 60, 443, command::kTabFirst + 2}, {1090, 729, command::kZoom}};
    for (const double zoom : {1.0, 2.0, 0.65}) {
        test::EditorHarness editor;
        editor.view->setZoom(zoom);
        // The paint comes between the zoom change and the moves, so the moves are tried on a view
        // drawn at the new zoom.
        editor.paint();
        for (const Case& c : cases) {
            editor.move(c.x, c.y);
            EXPECT_EQ(editor.view->hovered(), c.id) << "zoom " << zoom << " at " << c.x << "," << c.y;
        }
    }
}

TEST(ViewDrag, VerticalDragCoversTheRangeIn165UnitsAndShiftSlowsItDown) {
    struct Case {
        bool shift;
        float units;
        double expectedMs;
    };
    // 82.5 units are half the range; 143.5 units with Shift: 143.5 * 0.115 / 165 of 200 ms = 20 ms.
    const Case cases[] = {{false, 165, 200}, {false, 82.5f, 100}, {true, 143.5f, 20}, {true, 1435, 200}};
    // The last case travels 1435 * 0.115 = 165.025 units, a hair over the full range, and must
    // stop at 200 ms.
    for (const Case& c : cases) {
        test::EditorHarness editor;
        // Starting from 0 makes the expected value equal to the distance dragged.
        editor.setPlain(kRetune, 0);
        // Dragging up raises the value, hence the minus. In the longest case the pointer ends far
        // above the view, and the drag has to keep following it there.
        editor.drag(kRetuneX, kRetuneY, kRetuneX, kRetuneY - c.units, c.shift, 40);
        EXPECT_NEAR(editor.plain(kRetune), c.expectedMs, 0.05) << c.units << (c.shift ? " with Shift" : "");
    }
}

TEST(ViewDrag, EachDragSendsOneBeginAndOneEndEvenWhenTheGrabIsLost) {
    test::EditorHarness editor;
    editor.drag(kRetuneX, kRetuneY, kRetuneX, kRetuneY - 60);
    EXPECT_EQ(editor.count(Kind::beginEdit, kRetune), 1);
    EXPECT_EQ(editor.count(Kind::endEdit, kRetune), 1);
    EXPECT_GT(editor.count(Kind::performEdit, kRetune), 1);

    // Clears the recorded host calls only; the undo step of the first drag stays and is counted at
    // the end.
    editor.clearCalls();
    editor.press(kRetuneX, kRetuneY);
    editor.move(kRetuneX, kRetuneY - 30);
    // Stands for the window losing the pointer mid-drag. The edit must be closed here, as no
    // usable release can be relied on.
    editor.view->onCaptureLost();
    editor.move(kRetuneX, kRetuneY - 90);   // no longer dragging
    // The late release finds no drag, so it must not send a second endEdit.
    editor.release(kRetuneX, kRetuneY - 90);
    EXPECT_EQ(editor.count(Kind::beginEdit), 1);
    EXPECT_EQ(editor.count(Kind::endEdit), 1);
    // One step from the full drag and one from the interrupted drag: the 30 units moved before the
    // loss are kept and can be undone.
    EXPECT_EQ(editor.view->undoDepth(0), 2);
}

TEST(ViewDrag, ARightPressDuringADragIsIgnoredAndOnlyTheLeftReleaseEndsIt) {
    test::EditorHarness editor;
    editor.setPlain(kRetune, 0);
    editor.press(kRetuneX, kRetuneY);
    editor.move(kRetuneX, kRetuneY - 40);
    // Without a drag in progress, a right press on the knob opens its context menu; here it must
    // not.
    editor.press(kRetuneX, kRetuneY - 40, false, PointerButton::right);
    EXPECT_EQ(editor.view->popup(), -1);
    editor.release(kRetuneX, kRetuneY - 40, PointerButton::right);
    // The left button is still down, so the edit stays open after the right one is let go.
    EXPECT_EQ(editor.count(Kind::endEdit), 0);
    editor.move(kRetuneX, kRetuneY - 82.5f);
    editor.release(kRetuneX, kRetuneY - 82.5f);
    EXPECT_EQ(editor.count(Kind::endEdit), 1);
    // The whole travel counts from the left press: 82.5 of 165 units is half of 200 ms.
    EXPECT_NEAR(editor.plain(kRetune), 100, 0.05);
}

TEST(ViewDrag, AClickThatMovesNothingKeepsTheRedoHistory) {
    test::EditorHarness editor;
    // Makes one undoable change, which the undo click then turns into the single redo step that
    // the test protects.
    editor.wheel(kRetuneX, kRetuneY, 5);
    editor.click(290, 36);   // undo
    ASSERT_EQ(editor.view->redoDepth(0), 1);
    editor.click(kRetuneX, kRetuneY);
    // Had the motionless click been stored as a new step, the redo step would be gone.
    EXPECT_EQ(editor.view->redoDepth(0), 1);
    // Does not ask for zero edits, only that each begun edit was ended, across the wheel, the undo
    // and the click together.
    EXPECT_EQ(editor.count(Kind::beginEdit), editor.count(Kind::endEdit));
}

TEST(ViewWheel, StepsByRangeAndShiftAndSkipsSwitchesAndQuality) {
    struct Case {
        float x, y;
        int id;
        int notches;
        bool shift;
        double delta;
    };
    const Case cases[] = {
        {kRetuneX, kRetuneY, kRetune, 1, false, 1.0},    // range 200 > 40: 1 ms a notch
        {kRetuneX, kRetuneY, kRetune, -3, false, -3.0},
        {kRetuneX, kRetuneY, kRetune, 2, true, 0.2},     // Shift: a tenth
        {kSourceX, kSourceY, kSource, 1, false, 1.0},    // stepped
        {kSourceX, kSourceY, kSource, 1, true, 1.0},     // Shift does not split a step
        {kQualityX, kQualityY, kQuality, 1, false, 0.0},
        {kPowerX, kPowerY, kBypass, 1, false, 0.0},
    };
    for (const Case& c : cases) {
        test::EditorHarness editor;
        // The rows give a change and not a value, since each parameter starts from its own
        // default.
        const double before = editor.plain(c.id);
        editor.wheel(c.x, c.y, c.notches, c.shift);
        EXPECT_NEAR(editor.plain(c.id) - before, c.delta, 1e-9) << c.id << " by " << c.notches;
        // A row with no change must not even open an edit, or the host would record an empty
        // gesture.
        EXPECT_EQ(editor.count(Kind::beginEdit), c.delta != 0.0 ? 1 : 0);
    }
}

TEST(ViewWheel, NotchesOnOneParameterAreOneUndoStep) {
    test::EditorHarness editor;
    for (int i = 0; i < 4; ++i) editor.wheel(kRetuneX, kRetuneY, 1);
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    // A change to another parameter ends the run of notches on Retune.
    editor.wheel(kSourceX, kSourceY, 1);
    EXPECT_EQ(editor.view->undoDepth(0), 2);
    // Retune goes from 44 to 45 as a third step; it must not join the first run, because Source
    // was changed in between.
    editor.wheel(kRetuneX, kRetuneY, 1);
    EXPECT_EQ(editor.view->undoDepth(0), 3);
    // The first undo takes back only the last notch, 45 to 44. The next two undo Source and then
    // the four joined notches, ending at 40.
    editor.click(290, 36);
    EXPECT_NEAR(editor.plain(kRetune), 44, 1e-9);
    editor.click(290, 36);
    editor.click(290, 36);
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
    EXPECT_EQ(editor.plain(kSource), 0);
}

TEST(ViewClicks, DoubleClickResetsAndSwitchesToggleOnEveryPress) {
    test::EditorHarness editor;
    // Any value other than the default of 40 would do; it makes the reset visible.
    editor.setPlain(kRetune, 120);
    editor.doubleClick(kRetuneX, kRetuneY);
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);

    editor.click(kPowerX, kPowerY);
    EXPECT_EQ(editor.plain(kBypass), 1);
    editor.doubleClick(kPowerX, kPowerY);
    EXPECT_EQ(editor.plain(kBypass), 1);   // off and on again
    editor.click(kPowerX, kPowerY);
    EXPECT_EQ(editor.plain(kBypass), 0);
}

// The context menu opened on the Retune knob: its box sits 65 left of and 12 below the press.
struct MenuItem {
    static constexpr float x = 150.0f;
    // Rows are 31 high and start at 260, and 15 more lands mid-row: item 0 is at 275 and item 3 at
    // 368.
    static float y(int item) { return 260.0f + 31.0f * static_cast<float>(item) + 15.0f; }
};

TEST(ViewContextMenu, EnterValueLockResetAndTakeFromTheOtherBank) {
    test::EditorHarness editor;
    editor.rightClick(kRetuneX, kRetuneY);
    ASSERT_EQ(editor.view->popup(), command::kContextMenu);
    // Item 1 toggles the preset lock, so choosing it again below must clear the lock.
    editor.click(MenuItem::x, MenuItem::y(1));
    EXPECT_EQ(editor.tune->model().presetLocks[kRetune], 1);
    // The lock is kept in the model, and the host learns of the change through setDirty.
    EXPECT_EQ(editor.count(Kind::setDirty), 1);
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(1));
    EXPECT_EQ(editor.tune->model().presetLocks[kRetune], 0);

    editor.setPlain(kRetune, 150);
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(2));
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);

    // Written straight into the second bank, so the first bank still holds 40 and the value 77 can
    // only come from the menu item.
    editor.tune->model().banks[1][kRetune] = 77;
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(3));
    EXPECT_NEAR(editor.plain(kRetune), 77, 1e-9);
    // The reset and the copy are one step each. Neither the two lock toggles nor setPlain adds to
    // the undo history.
    EXPECT_EQ(editor.view->undoDepth(0), 2);

    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(0));
    EXPECT_EQ(editor.view->entryParam(), kRetune);
    // While the entry box is open there are no hit targets at all, so no control beneath it can be
    // reached.
    EXPECT_TRUE(editor.view->hitTargets().all().empty());
}

TEST(ViewEntryBox, TypedNumbersFollowTheEntryRules) {
    // The last character of typed is the closing key, Enter or Escape; shown is the text in the
    // box just before it.
    struct Case {
        std::u32string typed;
        double expected;   // Retune afterwards, from 40
        std::u32string_view shown;
    };
    const Case cases[] = {
        {U"1,5\r", 1.5, U"1.5"},
        {U"abc\r", 40, U""},
        {U"\r", 40, U""},
        {U"+\r", 40, U"+"},
        {U"12\b5\r", 15, U"15"},
        {U"-30\r", 0, U"-30"},
        {U"1.2.3\r", 40, U"1.2.3"},
        {U"77\x1b", 40, U"77"},
        {U"123456789012345678901234\r", 200, U"12345678901234567890"},
    };
    for (const Case& c : cases) {
        test::EditorHarness editor;
        editor.rightClick(kRetuneX, kRetuneY);
        editor.click(MenuItem::x, MenuItem::y(0));
        // Typing stops short of the closing key because the text has to be read while the box is
        // open. In the row holding only Enter this types nothing.
        editor.type(c.typed.substr(0, c.typed.size() - 1));
        EXPECT_EQ(editor.view->entryText(), c.shown);
        editor.type(c.typed.substr(c.typed.size() - 1));
        // The box closes whether or not the text was a number. Unreadable text leaves 40, while
        // readable text is clamped: -30 gives 0, and the twenty digits kept of the longest row
        // give 200.
        EXPECT_EQ(editor.view->entryParam(), -1);
        EXPECT_NEAR(editor.plain(kRetune), c.expected, 1e-9);
    }
}

TEST(ViewEntryBox, FocusLossAndClicksCloseItWithoutApplying) {
    test::EditorHarness editor;
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(0));
    editor.type(U"99");
    editor.loseFocus();
    EXPECT_EQ(editor.view->entryParam(), -1);
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(0));
    editor.type(U"99");
    editor.click(kPowerX, kPowerY);   // the box covers everything: the click only closes it
    EXPECT_EQ(editor.view->entryParam(), -1);
    EXPECT_EQ(editor.plain(kBypass), 0);
    // Neither 99 was applied: losing the focus and clicking elsewhere both cancel, unlike Enter.
    EXPECT_NEAR(editor.plain(kRetune), 40, 1e-9);
}

TEST(ViewHostKeys, KeysGoToTheEntryBoxAndAreTakenOnlyWhileItIsOpen) {
    test::EditorHarness editor;
    // The first argument is the character and the second the virtual key code. False leaves the
    // key to the host for its own shortcuts.
    EXPECT_EQ(editor.hostKey('5', 0), Steinberg::kResultFalse);
    EXPECT_EQ(editor.hostKey(27, 0), Steinberg::kResultFalse);   // nothing to close
    editor.rightClick(kRetuneX, kRetuneY);
    editor.click(MenuItem::x, MenuItem::y(0));
    EXPECT_EQ(editor.hostKey('1', 0), Steinberg::kResultTrue);
    EXPECT_EQ(editor.hostKey(0, 26), Steinberg::kResultTrue);   // numeric pad 2
    EXPECT_EQ(editor.hostKey(0, 1), Steinberg::kResultTrue);    // Backspace
    EXPECT_EQ(editor.hostKey('x', 0), Steinberg::kResultTrue);  // taken, not typed
    // 1 and 2 were typed, Backspace removed the 2, and x was swallowed without being added.
    EXPECT_EQ(editor.view->entryText(), U"1");
    EXPECT_EQ(editor.hostKey(0, 19), Steinberg::kResultTrue);   // Enter
    EXPECT_NEAR(editor.plain(kRetune), 1, 1e-9);
    editor.click(kSourceX, kSourceY);
    ASSERT_EQ(editor.view->popup(), kSource);
    // An open list takes Escape too, although no entry box is open.
    EXPECT_EQ(editor.hostKey(0, 6), Steinberg::kResultTrue);    // Escape closes the list
    EXPECT_EQ(editor.view->popup(), -1);
}

TEST(ViewPopup, ListChoiceIsOneGroupedUndoableEditAndQualityAsksForALatencyRestart) {
    test::EditorHarness editor;
    editor.click(kSourceX, kSourceY);
    ASSERT_EQ(editor.view->popup(), kSource);
    // Drops whatever opening the list recorded, so the first call left is the first one of the
    // choice itself.
    editor.clearCalls();
    // The list starts at 454 with 6 of padding; one row of 31 and half a row more give 506, inside
    // item 1.
    editor.click(kSourceX, 454 + 6 + 31 + 15);   // item 1, "MIDI"
    EXPECT_EQ(editor.plain(kSource), 1);
    const auto calls = editor.calls();
    // Guards the indexing below. More than five calls are allowed, since setDirty is recorded as
    // well.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.front().kind, Kind::startGroupEdit);
    EXPECT_EQ(calls[1].kind, Kind::beginEdit);
    EXPECT_EQ(calls[2].kind, Kind::performEdit);
    EXPECT_EQ(calls[3].kind, Kind::endEdit);
    EXPECT_EQ(calls[4].kind, Kind::finishGroupEdit);
    EXPECT_EQ(editor.count(Kind::setDirty), 1);
    EXPECT_EQ(editor.count(Kind::restartComponent), 0);
    EXPECT_EQ(editor.view->undoDepth(0), 1);

    editor.click(kQualityX, kQualityY);
    editor.click(kQualityX, 454 + 6 + 31 + 15);   // "Live"
    EXPECT_EQ(editor.plain(kQuality), 1);
    // The calls were not cleared after the Source choice, but that gave no restart, so this one
    // belongs to Quality.
    ASSERT_EQ(editor.count(Kind::restartComponent), 1);
    for (const auto& call : editor.calls()) {
        if (call.kind != Kind::restartComponent) continue;
        // Equality and not a bit test: no other restart flag may be sent along.
        EXPECT_EQ(call.flags, Steinberg::Vst::kLatencyChanged);
    }
}

TEST(ViewPopup, ListsAndOverlaysLeaveNothingElseClickable) {
    test::EditorHarness editor;
    editor.click(kSourceX, kSourceY);
    // Source has three entries, so an id outside these three would be a control still reachable
    // behind the list.
    for (const HitTarget& t : editor.view->hitTargets().all())
        EXPECT_TRUE(t.id >= command::kPopupItemFirst && t.id < command::kPopupItemFirst + 3) << t.id;
    editor.click(kPowerX, kPowerY);   // outside: closes the list only
    EXPECT_EQ(editor.view->popup(), -1);
    EXPECT_EQ(editor.plain(kBypass), 0);
}

} // namespace
} // namespace kv
