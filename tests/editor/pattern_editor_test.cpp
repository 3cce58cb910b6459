// The Pattern page as a user drives it: drawing, Shift-extending and erasing notes in the grid,
// the octave and page keys, Snap, the step sliders, the playing column, copy and paste between
// pages, clearing a page and capturing a sung melody.
#include "editor_harness.h"

#include "editor/palette.h"
#include "engine/telemetry.h"
#include "tests/support/telemetry_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;
using platform::PointerButton;

constexpr float kTabY = 443.0f;
constexpr float kPatternTabX = 38.0f + 125.0f * 3 + 62.0f;
constexpr float kToolbarY = 729.0f;
constexpr float kPreviousPageX = 126.0f, kNextPageX = 204.0f, kCopyX = 266.0f, kPasteX = 350.0f;
constexpr float kSnapX = 434.0f, kCaptureX = 533.0f;
constexpr float kOctaveDownX = 995.0f, kOctaveUpX = 1077.0f, kOctaveY = 533.0f;
constexpr float kClearX = 1036.0f, kClearY = 668.0f;
constexpr float kUndoX = 290.0f, kHeaderY = 36.0f;
constexpr float kFreezeX = 948.0f, kFreezeY = 126.0f;   // the monitor's freeze chip
// The step sliders' tracks: the value jumps to (x - 963) / 146 of the range.
constexpr float kSliderLeft = 963.0f, kSliderTrack = 146.0f;
constexpr float kAmountTrackY = 585.0f, kSpeedTrackY = 630.0f;

// Centres of grid column 0..15 and row 0..11 (row 0 is the top, lowNote + 11).
float columnX(int col) { return 68.0f + 54.875f * (static_cast<float>(col) + 0.5f); }
float rowY(int row) { return 485.0f + 17.0f * (static_cast<float>(row) + 0.5f); }
// The row that shows `note` while the grid's bottom row is `lowNote`.
int rowOf(int note, int lowNote = 48) { return lowNote + 11 - note; }

class PatternPage : public ::testing::Test {
protected:
    void SetUp() override { editor.click(kPatternTabX, kTabY); }

    int note(int step) const { return static_cast<int>(editor.plain(stepNoteId(step))); }
    std::vector<int> notes(int first, int last) const {
        std::vector<int> result;
        for (int step = first; step <= last; ++step) result.push_back(note(step));
        return result;
    }
    void setNotes(int first, const std::vector<int>& values) {
        for (size_t i = 0; i < values.size(); ++i) editor.setPlain(stepNoteId(first + static_cast<int>(i)), values[i]);
    }
    // A press at the first point, moves to the others, a release at the last; with the given
    // button and Shift held throughout.
    void stroke(const std::vector<std::pair<int, int>>& columnsAndRows, PointerButton button = PointerButton::left,
                bool shift = false) {
        const auto [col0, row0] = columnsAndRows.front();
        editor.press(columnX(col0), rowY(row0), false, button, shift);
        for (size_t i = 1; i < columnsAndRows.size(); ++i)
            editor.move(columnX(columnsAndRows[i].first), rowY(columnsAndRows[i].second), shift);
        const auto [col1, row1] = columnsAndRows.back();
        editor.release(columnX(col1), rowY(row1), button);
    }
    // One engine block at `patternStep` and the display tick that takes it; no pitch when
    // `inputNote` is 0.
    void sing(int patternStep, float inputNote, float confidence = 0.95f) {
        TelemetryBlock block;
        block.inputPeak = block.outputPeak = 0.5f;
        if (inputNote > 0.0f) {
            block.detectedHz = static_cast<float>(440.0 * std::exp2((inputNote - 69.0) / 12.0));
            block.inputNote = block.outputNote = inputNote;
            block.confidence = confidence;
        }
        block.patternStep = patternStep;
        feed.publish(block);
        editor.view->displayTick();
    }

    test::EditorHarness editor;
    test::TelemetryFeed feed{editor.tune->telemetry()};
};

TEST_F(PatternPage, APressWritesTheNoteOfTheRowUnderThePointerAsOneUndoableGesture) {
    struct Case {
        int row;
        int expected;
    };
    // The grid shows 48 (C3) at the bottom and 59 (B3) at the top.
    for (const Case c : {Case{0, 59}, Case{11, 48}, Case{5, 54}}) {
        SCOPED_TRACE(c.row);
        editor.clearCalls();
        const int undoBefore = editor.view->undoDepth(0);
        editor.click(columnX(2), rowY(c.row));
        EXPECT_EQ(note(3), c.expected);
        EXPECT_EQ(editor.count(Kind::beginEdit, stepNoteId(3)), 1);
        EXPECT_EQ(editor.count(Kind::endEdit, stepNoteId(3)), 1);
        EXPECT_EQ(editor.view->undoDepth(0), undoBefore + 1);
    }
    // The same note again changes nothing and leaves the history alone.
    editor.clearCalls();
    editor.click(columnX(2), rowY(5));
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
    EXPECT_EQ(editor.view->undoDepth(0), 3);
}

TEST_F(PatternPage, ADragPaintsTheRowUnderThePointerIntoEveryStepCrossedAndUndoesAtOnce) {
    stroke({{0, 11}, {1, 7}, {2, 4}, {3, 0}});
    EXPECT_EQ(notes(1, 5), (std::vector<int>{48, 52, 55, 59, -1}));
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    // Moves over anything but the grid, and moves after the release, draw nothing.
    editor.press(columnX(8), rowY(0));
    editor.move(1036, 575);           // the "Step amount" slider
    editor.release(1036, 575);
    editor.move(columnX(9), rowY(0));
    EXPECT_EQ(notes(9, 10), (std::vector<int>{59, -1}));
    editor.click(kUndoX, kHeaderY);
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(notes(1, 9), std::vector<int>(9, -1));
}

TEST_F(PatternPage, AShiftDragExtendsTheNoteWhereItBeganWhateverRowItCrosses) {
    stroke({{4, rowOf(52)}, {5, 0}, {6, 11}, {7, 3}}, PointerButton::left, true);
    EXPECT_EQ(notes(4, 9), (std::vector<int>{-1, 52, 52, 52, 52, -1}));
}

TEST_F(PatternPage, ARightDragTurnsEveryStepCrossedIntoARest) {
    setNotes(1, {60, 62, 64, 65, 67, 69});
    stroke({{1, 0}, {2, 6}, {3, 11}, {4, 2}}, PointerButton::right);
    EXPECT_EQ(notes(1, 6), (std::vector<int>{60, -1, -1, -1, -1, 69}));
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(notes(1, 6), (std::vector<int>{60, 62, 64, 65, 67, 69}));
}

TEST_F(PatternPage, TheOctaveKeysMoveTheGridWithinC0ToC7) {
    struct Case {
        int ups;
        int downs;
        int topRowNote;
    };
    // Each case starts from the grid of the one before it (48 at first).
    const Case cases[] = {{4, 0, 107}, {1, 0, 107}, {0, 8, 23}, {0, 1, 23}, {2, 0, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topRowNote);
        for (int i = 0; i < c.ups; ++i) editor.click(kOctaveUpX, kOctaveY);
        for (int i = 0; i < c.downs; ++i) editor.click(kOctaveDownX, kOctaveY);
        editor.click(columnX(0), rowY(0));
        EXPECT_EQ(note(1), c.topRowNote);
    }
}

TEST_F(PatternPage, AStepBelowTheShownOctaveIsPinnedDimmedToTheBottomRow) {
    setNotes(1, {40, 72, 50});
    const Palette& p = kDarkPalette;
    auto pixel = [&](int col, int row) {
        const auto x = static_cast<size_t>(columnX(col) - 20.0f);   // clear of the note's name
        const auto y = static_cast<size_t>(rowY(row));
        return editor.pixels[y * static_cast<size_t>(editor.width()) + x] & 0xFFFFFF;
    };
    auto blend = [](Colour under, Colour over, double opacity) {
        Colour result = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double a = (under >> shift) & 0xFF;
            const double b = (over >> shift) & 0xFF;
            result |= static_cast<Colour>(std::lround(a + (b - a) * opacity)) << shift;
        }
        return result;
    };
    auto near = [](Colour a, Colour b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
        return true;
    };
    // Column 0 is selected; columns 1 and 2 hold 72 (above the grid) and 50 (inside it).
    EXPECT_TRUE(near(pixel(0, 11), blend(blend(p.panel, p.accent2, 0.12), p.textDim, 0.25)));
    EXPECT_TRUE(near(pixel(1, 0), blend(p.panel, p.textDim, 0.25)));
    EXPECT_TRUE(near(pixel(2, rowOf(50)), blend(p.panel, p.accent, 0.85)));
    EXPECT_TRUE(near(pixel(1, 2), p.panel));
}

TEST_F(PatternPage, SnapMovesADrawnNoteToTheNearestScaleNoteUpwardsOnATie) {
    struct Case {
        int scale;   // on the key of C
        int drawn;
        int written;
    };
    const Case cases[] = {
        {1, 61, 62}, {1, 63, 64}, {1, 66, 67}, {1, 68, 69}, {1, 70, 71},   // Major
        {6, 61, 60}, {6, 62, 63}, {6, 64, 65}, {6, 68, 67}, {6, 71, 72},   // Minor Pentatonic
        {6, 60, 60}, {0, 61, 61},
    };
    editor.click(kOctaveUpX, kOctaveY);   // 60..71 shown
    editor.click(columnX(0), rowY(rowOf(61, 60)));
    EXPECT_EQ(note(1), 61) << "Snap is off until pressed";
    editor.click(kSnapX, kToolbarY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        editor.setPlain(kScale, c.scale);
        editor.setPlain(stepNoteId(1), -1);
        editor.click(columnX(0), rowY(rowOf(c.drawn, 60)));
        EXPECT_EQ(note(1), c.written);
    }
}

TEST_F(PatternPage, ThePageKeysWrapAndTheGridWritesThePageShown) {
    editor.setPlain(kLength, 2);   // 64 steps, four pages
    struct Case {
        float key;
        int firstStep;
    };
    const Case cases[] = {{kPreviousPageX, 49}, {kNextPageX, 1}, {kNextPageX, 17}, {kNextPageX, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstStep);
        editor.click(c.key, kToolbarY);
        editor.click(columnX(15), rowY(0));
        EXPECT_EQ(note(c.firstStep + 15), 59);
        editor.setPlain(stepNoteId(c.firstStep + 15), -1);
    }
    // A shorter pattern brings the page back within it.
    editor.setPlain(kLength, 1);
    editor.click(kNextPageX, kToolbarY);
    editor.click(columnX(0), rowY(0));
    EXPECT_EQ(note(1), 59);
}

TEST_F(PatternPage, TheStepSlidersEditTheSelectedStepOfThePageShown) {
    editor.setPlain(kLength, 2);
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        if (page > 1) editor.click(kNextPageX, kToolbarY);
        const int step = (page - 1) * 16 + 4;
        editor.click(columnX(3), rowY(11));
        editor.click(kSliderLeft + 0.25f * kSliderTrack, kAmountTrackY);
        editor.click(kSliderLeft + 0.75f * kSliderTrack, kSpeedTrackY);
        EXPECT_NEAR(editor.plain(stepAmountId(step)), 25.0, 0.5);
        EXPECT_NEAR(editor.plain(stepSpeedId(step)), 150.0, 1.0);
        EXPECT_NEAR(editor.plain(stepAmountId(step + 1)), 100.0, 1e-9);
    }
}

TEST_F(PatternPage, ThePlayingColumnLightsOnItsOwnPageOnlyWhileThePatternIsTheSource) {
    const Palette& p = kDarkPalette;
    auto columnPixel = [&](int col) {
        const auto x = static_cast<size_t>(columnX(col));
        const auto y = static_cast<size_t>(rowY(0));
        return editor.pixels[y * static_cast<size_t>(editor.width()) + x] & 0xFFFFFF;
    };
    auto lit = [&](int col) {
        // accent at 0.15 over the panel: its green channel rises from 0x1E to about 0x40.
        return ((columnPixel(col) >> 8) & 0xFF) > ((p.panel >> 8) & 0xFF) + 20;
    };
    editor.setPlain(kLength, 2);
    struct Case {
        int source;
        int page;          // 1..4
        int playingStep;   // 0-based, as the telemetry reports it
        int litColumn;     // -1: none
    };
    const Case cases[] = {{2, 1, 4, 4}, {2, 2, 20, 4}, {2, 3, 46, 14}, {2, 4, 63, 15},
                          {2, 1, 20, -1}, {2, 4, 20, -1}, {0, 2, 20, -1}, {1, 2, 20, -1}};
    int page = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playingStep);
        editor.setPlain(kSource, c.source);
        for (; page != c.page; page = page % 4 + 1) editor.click(kNextPageX, kToolbarY);
        publishTelemetry(editor.tune->telemetry(), {.patternStep = c.playingStep});
        editor.move(300, 411);
        for (int col = 1; col < 16; ++col) EXPECT_EQ(lit(col), col == c.litColumn) << "column " << col;
    }
}

TEST_F(PatternPage, CopyAndPasteCarryNotesAmountsAndSpeedsToAnotherPage) {
    editor.setPlain(kLength, 1);
    editor.clearCalls();
    editor.click(kPasteX, kToolbarY);   // nothing copied yet
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
    EXPECT_EQ(editor.view->undoDepth(0), 0);

    for (int k = 1; k <= 16; ++k) {
        editor.setPlain(stepNoteId(k), k % 3 == 0 ? -1 : 50 + k);
        editor.setPlain(stepAmountId(k), 5.0 * k);
        editor.setPlain(stepSpeedId(k), 10.0 * k);
    }
    editor.setPlain(stepNoteId(17), 40);
    editor.click(kCopyX, kToolbarY);
    for (int k = 1; k <= 16; ++k) editor.setPlain(stepNoteId(k), 70);   // the copy is what was there
    editor.click(kNextPageX, kToolbarY);
    editor.clearCalls();
    editor.click(kPasteX, kToolbarY);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    for (int k = 1; k <= 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(note(16 + k), k % 3 == 0 ? -1 : 50 + k);
        EXPECT_NEAR(editor.plain(stepAmountId(16 + k)), 5.0 * k, 1e-9);
        EXPECT_NEAR(editor.plain(stepSpeedId(16 + k)), 10.0 * k, 1e-9);
        EXPECT_EQ(note(k), 70);
    }
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(note(17), 40);
    EXPECT_NEAR(editor.plain(stepAmountId(17)), 100.0, 1e-9);
}

TEST_F(PatternPage, ClearPageRestsOnlyThePageShown) {
    editor.setPlain(kLength, 1);
    for (int k = 1; k <= 32; ++k) {
        editor.setPlain(stepNoteId(k), 60);
        editor.setPlain(stepAmountId(k), 30);
        editor.setPlain(stepSpeedId(k), 170);
    }
    editor.click(kNextPageX, kToolbarY);
    editor.click(kClearX, kClearY);
    for (int k = 1; k <= 32; ++k) {
        SCOPED_TRACE(k);
        const bool cleared = k > 16;
        EXPECT_EQ(note(k), cleared ? -1 : 60);
        EXPECT_NEAR(editor.plain(stepAmountId(k)), cleared ? 100 : 30, 1e-9);
        EXPECT_NEAR(editor.plain(stepSpeedId(k)), cleared ? 100 : 170, 1e-9);
    }
}

TEST_F(PatternPage, CaptureOfASteadyA4WritesEveryStepOnceAroundAndStopsByItself) {
    setNotes(1, std::vector<int>(16, 50));
    editor.click(kFreezeX, kFreezeY);
    ASSERT_TRUE(editor.view->monitorState().frozen);
    editor.click(kCaptureX, kToolbarY);
    EXPECT_FALSE(editor.view->monitorState().frozen);
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    // The playhead is inside step 6 when capture starts and goes round once, three blocks a
    // step, with a little vibrato around 69.
    const float sung[] = {68.8f, 69.3f, 69.1f};
    for (int i = 0; i <= 16; ++i) {
        const int step = (5 + i) % 16;
        for (const float pitch : sung) sing(step, pitch);
    }
    EXPECT_EQ(notes(1, 16), std::vector<int>(16, 69));
    // Stopped: another pass at another pitch changes nothing.
    for (int i = 0; i <= 16; ++i) sing((5 + i) % 16, 72.0f);
    EXPECT_EQ(notes(1, 16), std::vector<int>(16, 69));
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(notes(1, 16), std::vector<int>(16, 50));
}

// Host blocks three steps long: the playhead is seen on steps 6, 9, 12, 15, 2, 5 and then 8,
// never on the step it began on; the pass ends once it has gone 16 steps forward.
TEST_F(PatternPage, CaptureEndsAfterOnePassWhenLongBlocksSkipTheStepItBeganOn) {
    setNotes(1, std::vector<int>(16, 50));
    editor.click(kCaptureX, kToolbarY);
    for (int block = 0; block <= 6; ++block) sing((5 + 3 * block) % 16, 69.0f);
    EXPECT_EQ(notes(1, 16), (std::vector<int>{50, 69, 50, 50, 69, 69, 50, 50, 69, 50, 50, 69, 50, 50, 69, 50}));
    // Stopped: a second pass at another pitch writes nothing over the first.
    for (int block = 0; block <= 6; ++block) sing((7 + 3 * block) % 16, 72.0f);
    EXPECT_EQ(editor.plain(stepNoteId(8)), 50);
    EXPECT_EQ(editor.plain(stepNoteId(2)), 69);
}

// "Length" cut from 32 to 16 steps under the playhead: whether the engine next reports the same
// step, a later one beyond the new end or one wrapped into it, the capture ends there, keeping
// what it wrote; a step finished inside the new pattern is still written.
TEST_F(PatternPage, CaptureEndsWhenAShortenedPatternLeavesThePlayheadOutside) {
    struct Case {
        int stepAtCut;     // 0-based, the capture having begun on step 14
        int nextStep;
        int lastWritten;
    };
    for (const Case c : {Case{20, 21, 19}, Case{20, 20, 19}, Case{20, 5, 19}, Case{15, 16, 15}}) {
        SCOPED_TRACE(testing::Message() << c.stepAtCut << " then " << c.nextStep);
        editor.setPlain(kLength, 1);
        setNotes(1, std::vector<int>(32, 50));
        editor.click(kCaptureX, kToolbarY);
        for (int step = 14; step <= c.stepAtCut; ++step) sing(step, 69.0f);
        editor.setPlain(kLength, 0);
        sing(c.nextStep, 69.0f);
        for (int step = 0; step < 16; ++step) sing(step, 72.0f);
        std::vector<int> expected(32, 50);
        for (int step = 14; step <= c.lastWritten; ++step) expected[static_cast<size_t>(step)] = 69;
        EXPECT_EQ(notes(1, 32), expected);
    }
}

TEST_F(PatternPage, CaptureKeepsUnheardStepsSnapsClampsAndWritesNothingForTheStepItIsStoppedIn) {
    setNotes(1, std::vector<int>(16, 50));
    editor.setPlain(kScale, 1);   // C major
    editor.click(kSnapX, kToolbarY);
    editor.click(kCaptureX, kToolbarY);
    sing(0, 61.2f, 0.9f);   // step 1: C#4 snaps up to D4
    sing(1, 64.0f, 0.5f);   // step 2: too unsure to count
    sing(2, 0.0f);          // step 3: no pitch
    sing(3, 120.0f);        // step 4: clamped to 108 (C8)
    sing(4, 67.0f);         // step 5: in progress when stopped
    editor.click(kCaptureX, kToolbarY);
    sing(5, 60.0f);
    EXPECT_EQ(notes(1, 6), (std::vector<int>{62, 50, 50, 108, 50, 50}));
}

TEST_F(PatternPage, CaptureEndsAfterOnePassEvenWhenThePassEndsInLongSilence) {
    setNotes(1, std::vector<int>(16, 50));
    editor.click(kCaptureX, kToolbarY);
    for (int i = 0; i < 3; ++i) sing(0, 69.0f);
    // Ten silent blocks a step: the monitor has long gone idle when the pass ends.
    for (int i = 1; i <= 16; ++i) {
        for (int b = 0; b < 10; ++b) {
            TelemetryBlock silentBlock;
            silentBlock.patternStep = i % 16;
            feed.publish(silentBlock);
            editor.view->displayTick();
        }
    }
    for (int i = 1; i <= 5; ++i) sing(i, 72.0f);
    EXPECT_EQ(notes(1, 6), (std::vector<int>{69, 50, 50, 50, 50, 50}));
}

TEST_F(PatternPage, AFrozenMonitorPausesTheCapture) {
    setNotes(1, std::vector<int>(16, 50));
    editor.click(kCaptureX, kToolbarY);
    sing(0, 60.0f);
    editor.click(kFreezeX, kFreezeY);
    sing(1, 62.0f);
    sing(2, 64.0f);
    EXPECT_EQ(notes(1, 3), (std::vector<int>{50, 50, 50}));
    editor.click(kFreezeX, kFreezeY);
    sing(3, 65.0f);
    EXPECT_EQ(notes(1, 4), (std::vector<int>{60, 50, 50, 50}));
}

} // namespace
} // namespace kv
