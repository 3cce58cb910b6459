// The detail panel's note map: its keys choose the one key the Scale lab edits as well, its
// sliders follow that key, and "Reset selected key" puts exactly that key's five per-note
// values back to their defaults as one undo step.
#include "editor_harness.h"

#include "editor/commands.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

// Each sum is a control's left edge plus an offset that lands inside it, in design units. The
// harness scales them to the view's current size.
constexpr float kStudioButtonX = 603 + 56, kStatusY = 729;
constexpr float kBackButtonX = 975 + 73, kBackButtonY = 443;
constexpr float kNoteMapTabX = 39 + 148 * 4 + 71, kSectionTabY = 445;
constexpr float kScaleLabTabX = 38 + 125 * 4 + 62, kTabY = 443;
constexpr float kResetKeyX = 49 + 114, kResetKeyY = 638 + 18;
constexpr float kUndoX = 290, kUndoY = 36;

// Keys sit 89.7 units apart from a left edge at 46, and the last term reaches into the key: pitch
// class 2 gives 46 + 179.4 + 40 = 265.4.
float noteMapKeyX(int pitchClass) { return 46.0f + 89.7f * static_cast<float>(pitchClass) + 40.0f; }
constexpr float kNoteMapKeyY = 490 + 21;
float scaleLabKeyX(int pitchClass) { return 46.0f + 89.7f * static_cast<float>(pitchClass) + 40.5f; }
constexpr float kScaleLabKeyY = 487 + 22;

struct Point {
    float x, y;
};
// The centres of the note map's five sliders and of the Scale lab's three.
constexpr std::array<Point, 5> kNoteMapSliders{
    {{142.5f, 583}, {356.5f, 583}, {570.5f, 583}, {784.5f, 583}, {998.5f, 583}}};
constexpr std::array<Point, 3> kScaleLabSliders{{{205.5f, 572.5f}, {570, 572.5f}, {944.5f, 572.5f}}};

// Moves the pointer to each point and records the parameter under it. The ids tell which key the
// sliders are bound to without reading any drawn text.
template <size_t N>
std::vector<int> hoveredAt(test::EditorHarness& editor, const std::array<Point, N>& points) {
    std::vector<int> ids;
    for (const Point& point : points) {
        editor.move(point.x, point.y);
        ids.push_back(editor.view->hovered());
    }
    return ids;
}

// Takes the tables in slider order, so 3 tables give the Scale lab's sliders and 5 the note map's.
// `tables` must not exceed 5, the length of `firsts`.
std::vector<int> perNoteIds(int pitchClass, int tables) {
    const int firsts[] = {kOffsetFirst, kKeyAmountFirst, kKeySpeedFirst, kHumanScaleFirst, kGlideScaleFirst};
    std::vector<int> ids;
    for (int t = 0; t < tables; ++t) ids.push_back(firsts[t] + pitchClass);
    return ids;
}

// The Studio button toggles the panel, so this expects the panel to be closed.
void openNoteMap(test::EditorHarness& editor) {
    editor.click(kStudioButtonX, kStatusY);
    editor.click(kNoteMapTabX, kSectionTabY);
}

TEST(DetailPanelNoteMap, ItsKeysAndTheScaleLabsChooseTheSameKey) {
    test::EditorHarness editor;
    openNoteMap(editor);
    // Before any key is clicked, pitch class 0 is the chosen one.
    EXPECT_EQ(hoveredAt(editor, kNoteMapSliders), perNoteIds(0, 5));

    constexpr int kG = 7;
    editor.click(noteMapKeyX(kG), kNoteMapKeyY);
    EXPECT_EQ(hoveredAt(editor, kNoteMapSliders), perNoteIds(kG, 5));
    // Leaves the panel first, because the tab page with the Scale lab is not on screen while it is
    // open.
    editor.click(kBackButtonX, kBackButtonY);
    editor.click(kScaleLabTabX, kTabY);
    EXPECT_EQ(hoveredAt(editor, kScaleLabSliders), perNoteIds(kG, 3));

    constexpr int kD = 2;
    editor.click(scaleLabKeyX(kD), kScaleLabKeyY);
    openNoteMap(editor);
    EXPECT_EQ(hoveredAt(editor, kNoteMapSliders), perNoteIds(kD, 5));
}

TEST(DetailPanelNoteMap, ResetSelectedKeyRestoresThatKeysFiveValuesInOneUndoStep) {
    constexpr int kD = 2;
    const std::vector<int> d = perNoteIds(kD, 5);   // 59, 71, 83, 168, 180
    // The keys on either side, C# and D#, would reveal a reset that is off by one.
    const std::vector<int> neighbours = [] {
        std::vector<int> ids = perNoteIds(kD - 1, 5);
        for (const int id : perNoteIds(kD + 1, 5)) ids.push_back(id);
        return ids;
    }();
    test::EditorHarness editor;
    // Each value differs from its default below, so the reset has to perform all five edits.
    const double edited[] = {-30, 40, 150, 60, 20};
    for (size_t i = 0; i < d.size(); ++i) editor.setPlain(d[i], edited[i]);
    for (const int id : neighbours) editor.setPlain(id, paramSpec(id).minimum);

    openNoteMap(editor);
    editor.click(noteMapKeyX(kD), kNoteMapKeyY);
    // Read after the key is chosen, so only the reset can account for the one extra step.
    const int undoBefore = editor.view->undoDepth(0);
    editor.clearCalls();
    editor.click(kResetKeyX, kResetKeyY);

    const double defaults[] = {0, 100, 100, 100, 100};
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(editor.plain(d[i]), defaults[i]) << "parameter " << d[i];
        EXPECT_EQ(editor.count(Kind::performEdit, d[i]), 1) << "parameter " << d[i];
    }
    for (const int id : neighbours) EXPECT_EQ(editor.plain(id), paramSpec(id).minimum) << "parameter " << id;
    // Five edits in total, with one counted for each of D's ids, leave no room for an edit of
    // another parameter.
    EXPECT_EQ(editor.count(Kind::performEdit), 5);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    EXPECT_EQ(editor.view->undoDepth(0), undoBefore + 1);

    editor.click(kUndoX, kUndoY);
    for (size_t i = 0; i < d.size(); ++i) EXPECT_EQ(editor.plain(d[i]), edited[i]) << "parameter " << d[i];
}

} // namespace
} // namespace kv
