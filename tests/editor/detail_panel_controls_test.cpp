// The detail panel driven as a user would: the status row's button opens it on Tracking, its
// section tabs show exactly their controls, and every control sits where the panel puts it and
// edits its own parameter and nothing else.
#include "editor_harness.h"

#include "editor/commands.h"
#include "editor/hit_targets.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

constexpr std::pair<float, float> kStudioButton{603 + 56, 729};
constexpr std::pair<float, float> kBackButton{975 + 73, 443};
constexpr float kSectionTabY = 445.0f;
float sectionTabX(int section) { return 39.0f + 148.0f * static_cast<float>(section) + 71.0f; }

enum class Gesture {
    trackAt,     // a click on a slider's track at the share `amount` of its length
    dragRight,   // from the minimum, a horizontal drag by `amount` units above the track
    click,       // press and release where the control is
    listItem,    // open the list and choose item `amount`
};

struct ControlCase {
    int section;
    int id;
    Rect place;   // where the panel puts the control
    Gesture gesture;
    double amount;
    double expected;   // plain value after the gesture
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << "section " << c.section << " parameter " << c.id; }

// Sections 0 to 2: control a in column a mod 4 and row a div 4; two of them are buttons.
Rect gridSlider(int a) {
    return {55.0f + 269.0f * static_cast<float>(a % 4), 491.0f + 80.0f * static_cast<float>(a / 4), 226, 48};
}
Rect gridButton(int a) {
    const Rect slot = gridSlider(a);
    return {slot.x, slot.y + 6.0f, 226, 40};
}
// Layers: voice v (1..4) in column v - 1; detune, delay, colour and flutter from the top.
Rect layerSlider(int voice, int row) {
    return {50.0f + 268.0f * static_cast<float>(voice - 1), 498.0f + 48.0f * static_cast<float>(row), 224, 42};
}
// Note map: the five sliders of the selected key (C until another is chosen), left to right.
Rect noteMapSlider(int j) { return {49.0f + 214.0f * static_cast<float>(j), 557, 187, 52}; }

// Expectations from the catalogue ranges: minimum + share x (maximum - minimum), whole numbers
// for stepped parameters.
const ControlCase kControls[] = {
    {0, kTracking, gridSlider(0), Gesture::trackAt, 0.25, 25},
    {0, kBreath, gridSlider(1), Gesture::trackAt, 0.5, 50},
    {0, kOnset, gridSlider(2), Gesture::trackAt, 0.75, 75},        // 0..100 ms
    {0, kDrift, gridSlider(3), Gesture::trackAt, 1, 100},
    {0, kDrift, gridSlider(3), Gesture::dragRight, 54, 25},        // 54 of 216 track units
    {0, kAttack, gridSlider(4), Gesture::trackAt, 0.25, 20},       // 0..80 ms
    {0, kRelease, gridSlider(5), Gesture::trackAt, 0.5, 50},
    {0, kDeadZone, gridSlider(6), Gesture::trackAt, 0.4, 14},      // 0..35 ct
    {0, kVibratoLock, gridSlider(7), Gesture::trackAt, 0, 0},
    {1, kFormantLock, gridSlider(0), Gesture::trackAt, 0.25, 25},
    {1, kVocalSize, gridSlider(1), Gesture::trackAt, 0.25, -20},   // -40..40 %
    {1, kBody, gridSlider(2), Gesture::trackAt, 0.75, 4.5},        // -9..9 dB
    {1, kShine, gridSlider(3), Gesture::trackAt, 0, -9},
    {1, kDeEss, gridSlider(4), Gesture::trackAt, 0.5, 50},
    {1, kNoiseGate, gridSlider(5), Gesture::trackAt, 0.5, -57},    // -90..-24 dB
    {1, kDcFilter, gridButton(6), Gesture::click, 0, 1},
    {1, kCeiling, gridSlider(7), Gesture::trackAt, 0.25, -9},      // -12..0 dB
    {1, kCeiling, gridSlider(7), Gesture::dragRight, 108, -6},
    {2, kVocoder, gridSlider(0), Gesture::trackAt, 0.75, 75},
    {2, kRingMod, gridSlider(1), Gesture::trackAt, 0.25, 25},
    {2, kRingRate, gridSlider(2), Gesture::trackAt, 0.5, 455},     // 10..900 Hz
    {2, kBitDepth, gridSlider(3), Gesture::trackAt, 0.3, 8},       // 4..16 bit, 7.6 rounds to 8
    {2, kDrive, gridSlider(4), Gesture::trackAt, 1, 100},
    {2, kLfoShape, gridButton(5), Gesture::listItem, 3, 3},        // Ramp
    {2, kStereo, gridSlider(6), Gesture::trackAt, 0.5, 90},        // 0..180 %
    {2, kRepeat, gridSlider(7), Gesture::trackAt, 0.25, 20},       // 0..80 ms
    // Detune -45..45 ct, Delay 0..45 ms, Color -4..4 st, Flutter 0..35 ct.
    {3, detuneId(1), layerSlider(1, 0), Gesture::trackAt, 0.25, -22.5},
    {3, voiceDelayId(1), layerSlider(1, 1), Gesture::trackAt, 0.5, 22.5},
    {3, colorId(1), layerSlider(1, 2), Gesture::trackAt, 0.75, 2},
    {3, flutterId(1), layerSlider(1, 3), Gesture::trackAt, 1, 35},
    {3, detuneId(2), layerSlider(2, 0), Gesture::trackAt, 1, 45},
    {3, voiceDelayId(2), layerSlider(2, 1), Gesture::trackAt, 0.2, 9},
    {3, colorId(2), layerSlider(2, 2), Gesture::trackAt, 0, -4},
    {3, flutterId(2), layerSlider(2, 3), Gesture::trackAt, 0.4, 14},
    {3, detuneId(3), layerSlider(3, 0), Gesture::dragRight, 53.5, -22.5},   // 53.5 of 214 track units
    {3, voiceDelayId(3), layerSlider(3, 1), Gesture::trackAt, 1, 45},
    {3, colorId(3), layerSlider(3, 2), Gesture::trackAt, 0.25, -2},
    {3, flutterId(3), layerSlider(3, 3), Gesture::trackAt, 0.6, 21},
    {3, detuneId(4), layerSlider(4, 0), Gesture::trackAt, 0.1, -36},
    {3, voiceDelayId(4), layerSlider(4, 1), Gesture::trackAt, 0.75, 33.75},
    {3, colorId(4), layerSlider(4, 2), Gesture::trackAt, 1, 4},
    {3, flutterId(4), layerSlider(4, 3), Gesture::trackAt, 0.2, 7},
    // Offset -100..100 ct, the others 0..100 % and 0..200 %.
    {4, kOffsetFirst, noteMapSlider(0), Gesture::trackAt, 0.75, 50},
    {4, kKeyAmountFirst, noteMapSlider(1), Gesture::trackAt, 0.25, 25},
    {4, kKeySpeedFirst, noteMapSlider(2), Gesture::trackAt, 0.25, 50},
    {4, kHumanScaleFirst, noteMapSlider(3), Gesture::trackAt, 0.75, 150},
    {4, kGlideScaleFirst, noteMapSlider(4), Gesture::trackAt, 1, 200},
    {4, kGlideScaleFirst, noteMapSlider(4), Gesture::dragRight, 88.5, 100},   // half of 177
};

std::pair<float, float> centreOf(const Rect& place) { return {place.x + place.w / 2.0f, place.y + place.h / 2.0f}; }

void perform(test::EditorHarness& editor, const ControlCase& c) {
    const auto [x, y] = centreOf(c.place);
    switch (c.gesture) {
    case Gesture::trackAt: editor.clickTrack(c.place, c.amount); break;
    case Gesture::dragRight:
        editor.setPlain(c.id, paramSpec(c.id).minimum);
        editor.drag(x, c.place.y + 8.0f, x + static_cast<float>(c.amount), c.place.y + 8.0f, false, 3);
        break;
    case Gesture::click: editor.click(x, y); break;
    case Gesture::listItem:
        editor.click(x, y);
        ASSERT_EQ(editor.view->popup(), c.id);
        ASSERT_TRUE(editor.chooseItem(static_cast<int>(c.amount)));
        break;
    }
}

void openSection(test::EditorHarness& editor, int section) {
    const bool panelOpen = editor.target(command::kDetailSectionFirst) != nullptr;
    if (!panelOpen) editor.click(kStudioButton.first, kStudioButton.second);
    editor.click(sectionTabX(section), kSectionTabY);
}

TEST(DetailPanelControls, EachControlSitsWhereThePanelPutsItAndEditsOnlyItsParameter) {
    test::EditorHarness editor;
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(::testing::PrintToString(c));
        openSection(editor, c.section);
        const auto [x, y] = centreOf(c.place);
        editor.move(x, y);
        EXPECT_EQ(editor.view->hovered(), c.id);

        editor.clearCalls();
        perform(editor, c);
        editor.expectOnlyEdited(c.id, c.expected);
        editor.setPlain(c.id, paramSpec(c.id).defaultValue);
    }
}

// What the panel shows below its section tabs, from its hit targets.
std::set<int> sectionTargets(const View& view) {
    std::set<int> ids;
    for (const HitTarget& target : view.hitTargets().all())
        if (target.y >= 466.0f && target.y < 705.0f) ids.insert(target.id);
    return ids;
}

std::set<int> idRange(int first, int count) {
    std::set<int> ids;
    for (int i = 0; i < count; ++i) ids.insert(first + i);
    return ids;
}

TEST(DetailPanelControls, EachSectionTabShowsExactlyItsControls) {
    std::set<int> noteMap = idRange(command::kNoteMapFirst, kPitchClasses);
    noteMap.insert({kOffsetFirst, kKeyAmountFirst, kKeySpeedFirst, kHumanScaleFirst, kGlideScaleFirst,
                    command::kResetSelectedKey});
    const std::set<int> expected[] = {
        idRange(kTracking, 8),
        idRange(kFormantLock, 8),
        idRange(kVocoder, 8),
        idRange(kDetuneFirst, 4 * kHarmonyVoices),
        noteMap,
        {command::kEcoDisplay, command::kOutputTrace, command::kResetMeters},
    };
    test::EditorHarness editor;
    editor.click(kStudioButton.first, kStudioButton.second);
    // The six tabs stay on every section.
    for (int section = 0; section < 6; ++section) {
        editor.click(sectionTabX(section), kSectionTabY);
        EXPECT_EQ(sectionTargets(*editor.view), expected[section]) << "section " << section;
        for (int tab = 0; tab < 6; ++tab)
            EXPECT_NE(editor.target(command::kDetailSectionFirst + tab), nullptr) << "tab " << tab;
        EXPECT_EQ(editor.target(command::kTabFirst), nullptr) << "the tab strip is covered";
    }
}

TEST(DetailPanelControls, ThePanelOpensOnTrackingAndBackReturnsToTheTabPage) {
    test::EditorHarness editor;
    const auto tracking = idRange(kTracking, 8);
    editor.click(kStudioButton.first, kStudioButton.second);
    EXPECT_EQ(sectionTargets(*editor.view), tracking);

    editor.click(sectionTabX(3), kSectionTabY);
    editor.click(kBackButton.first, kBackButton.second);
    EXPECT_EQ(editor.target(command::kDetailSectionFirst), nullptr);
    EXPECT_NE(editor.target(command::kTabFirst), nullptr);

    // Reopened, it starts on Tracking again; the status row's button closes it as well.
    editor.click(kStudioButton.first, kStudioButton.second);
    EXPECT_EQ(sectionTargets(*editor.view), tracking);
    editor.click(kStudioButton.first, kStudioButton.second);
    EXPECT_NE(editor.target(command::kTabFirst), nullptr);
}

TEST(DetailPanelControls, DcFilterIsASwitchAndLfoAList) {
    test::EditorHarness editor;
    openSection(editor, 1);
    const auto [dcX, dcY] = centreOf(gridButton(6));
    for (const double expected : {1.0, 0.0}) {
        const int undoBefore = editor.view->undoDepth(0);
        editor.click(dcX, dcY);
        EXPECT_EQ(editor.plain(kDcFilter), expected);
        EXPECT_EQ(editor.view->undoDepth(0), undoBefore + 1);
    }
    EXPECT_EQ(editor.view->popup(), -1);

    openSection(editor, 2);
    const auto [lfoX, lfoY] = centreOf(gridButton(5));
    editor.click(lfoX, lfoY);
    ASSERT_EQ(editor.view->popup(), kLfoShape);
    // "Sine", "Triangle", "Square", "Ramp".
    EXPECT_NE(editor.target(command::kPopupItemFirst + 3), nullptr);
    EXPECT_EQ(editor.target(command::kPopupItemFirst + 4), nullptr);
}

} // namespace
} // namespace kv
