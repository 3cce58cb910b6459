// The Tune, Motion and Voices pages driven as a user would: every control sits where the page
// puts it and a drag, click or list choice on it edits its own parameter and nothing else.
#include "editor_harness.h"

#include "editor/commands.h"
#include "editor/hit_targets.h"
#include "editor/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

constexpr float kTabY = 443.0f;
float tabX(int tab) { return 38.0f + 125.0f * static_cast<float>(tab) + 62.0f; }

enum class Gesture {
    quarterDragUp,   // from the minimum, 41.25 units up: a quarter of the range
    halfDragUp,      // from the minimum, 82.5 units up: half the range
    click,           // press and release where the control is
    trackAt,         // a click on a slider's track at the share `amount` of its length
    dragRight,       // a horizontal drag by `amount` units, away from the track
    listItem,        // open the list and choose item `amount`
};

struct ControlCase {
    int tab;
    int id;
    Rect place;   // where the page puts the control (a knob: its centre, size 0)
    Gesture gesture;
    double amount;
    double expected;   // plain value after the gesture
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << "tab " << c.tab << " parameter " << c.id; }

// Knob and slider positions from the page layout; the expectations from the catalogue ranges.
Rect knobAt(float cx, float cy) { return {cx, cy, 0, 0}; }
Rect voiceSlider(int voice, int row) {
    return {49.0f + 268.0f * static_cast<float>(voice - 1), 498.0f + 44.0f * static_cast<float>(row), 227, 40};
}

const ControlCase kControls[] = {
    // Tune: seven knobs at y 537, 116 apart from x 96.
    {0, kTransition, knobAt(96, 537), Gesture::quarterDragUp, 0, 50},     // 0..200 ms
    {0, kAmount, knobAt(212, 537), Gesture::quarterDragUp, 0, 25},
    {0, kHumanize, knobAt(328, 537), Gesture::quarterDragUp, 0, 25},
    {0, kFormant, knobAt(444, 537), Gesture::quarterDragUp, 0, -2},       // -4..4 st
    {0, kTranspose, knobAt(560, 537), Gesture::quarterDragUp, 0, -6},     // -12..12 st, stepped
    {0, kMix, knobAt(676, 537), Gesture::halfDragUp, 0, 50},
    {0, kOutput, knobAt(792, 537), Gesture::quarterDragUp, 0, -10.5},     // -18..12 dB
    {0, kTolerance, {875, 475, 239, 39}, Gesture::trackAt, 0.75, 33.75},  // 0..45 ct
    {0, kHold, {875, 518, 239, 39}, Gesture::trackAt, 0.25, 25},          // 0..100 ms
    {0, kVibrato, {875, 561, 239, 39}, Gesture::trackAt, 0.5, 50},
    {0, kKey, {632, 621, 133, 33}, Gesture::listItem, 2, 2},              // D
    {0, kScale, {775, 621, 340, 33}, Gesture::listItem, 6, 6},            // Minor Pentatonic
    {0, kVoice, {632, 661, 226, 33}, Gesture::listItem, 3, 3},            // High
    {0, kReference, {868, 661, 247, 33}, Gesture::halfDragUp, 0, 440},    // 420..460 Hz
    // Motion: eight knobs at y 540, 135 apart from x 105.
    {1, kAdapt, knobAt(105, 540), Gesture::quarterDragUp, 0, 25},
    {1, kProtection, knobAt(240, 540), Gesture::quarterDragUp, 0, 25},
    {1, kAir, knobAt(375, 540), Gesture::quarterDragUp, 0, 25},
    {1, kVibratoDepth, knobAt(510, 540), Gesture::halfDragUp, 0, 50},     // 0..100 ct
    {1, kVibratoRate, knobAt(645, 540), Gesture::quarterDragUp, 0, 4},    // 2..10 Hz
    {1, kVibratoDelay, knobAt(780, 540), Gesture::quarterDragUp, 0, 150}, // 0..600 ms
    {1, kOvershoot, knobAt(915, 540), Gesture::quarterDragUp, 0, -50},    // -100..100 ct
    {1, kMorph, knobAt(1050, 540), Gesture::halfDragUp, 0, 0},            // -4..4 st
    {1, kGate, {46, 636, 186, 40}, Gesture::listItem, 2, 2},              // 1/16
    {1, kSynth, {268, 629, 222, 46}, Gesture::trackAt, 0.25, 25},
    {1, kDouble, {563, 629, 217, 46}, Gesture::trackAt, 0.5, 50},
    {1, kWidth, {859, 629, 244, 46}, Gesture::trackAt, 0.25, 25},
    // Voices: per voice "Interval" (-12..12 st, stepped), "Pan" (-100..100 %), "Voice level"
    // (-48..6 dB) in columns 268 apart.
    {2, intervalId(1), voiceSlider(1, 0), Gesture::trackAt, 0.75, 6},
    {2, panId(1), voiceSlider(1, 1), Gesture::trackAt, 0.25, -50},
    {2, voiceLevelId(1), voiceSlider(1, 2), Gesture::trackAt, 0.5, -21},
    {2, intervalId(2), voiceSlider(2, 0), Gesture::trackAt, 0.25, -6},
    {2, panId(2), voiceSlider(2, 1), Gesture::trackAt, 1, 100},
    {2, voiceLevelId(2), voiceSlider(2, 2), Gesture::trackAt, 0, -48},
    {2, intervalId(3), voiceSlider(3, 0), Gesture::trackAt, 1, 12},
    {2, panId(3), voiceSlider(3, 1), Gesture::trackAt, 0.5, 0},
    {2, voiceLevelId(3), voiceSlider(3, 2), Gesture::trackAt, 1, 6},
    {2, intervalId(4), voiceSlider(4, 0), Gesture::trackAt, 0, -12},
    {2, panId(4), voiceSlider(4, 1), Gesture::trackAt, 0.75, 50},
    {2, voiceLevelId(4), voiceSlider(4, 2), Gesture::trackAt, 0.25, -34.5},
    {2, kHarmony, {49, 645, 397, 42}, Gesture::trackAt, 0.5, 50},
    {2, kHarmony, {49, 645, 397, 42}, Gesture::dragRight, 96.75, 25},     // 96.75 of 387 track units
    {2, kDiatonic, {490, 652, 183, 35}, Gesture::click, 0, 1},
    {2, kDouble, {736, 645, 348, 42}, Gesture::trackAt, 0.25, 25},
};

// The item's rectangle from the open list's own targets.
std::pair<float, float> centreOf(const Rect& place) { return {place.x + place.w / 2.0f, place.y + place.h / 2.0f}; }

void perform(test::EditorHarness& editor, const ControlCase& c) {
    const auto [x, y] = centreOf(c.place);
    const ParamSpec& spec = paramSpec(c.id);
    switch (c.gesture) {
    case Gesture::quarterDragUp:
    case Gesture::halfDragUp:
        editor.setPlain(c.id, spec.minimum);
        editor.drag(x, y, x, y - (c.gesture == Gesture::halfDragUp ? 82.5f : 41.25f), false, 3);
        break;
    case Gesture::click: editor.click(x, y); break;
    case Gesture::trackAt: {
        // The track is the bottom of the slider; its ends lie 5 units inside the rectangle.
        const float trackX = c.place.x + 5.0f + static_cast<float>(c.amount) * (c.place.w - 10.0f);
        editor.click(trackX, c.place.y + c.place.h - 6.0f);
        break;
    }
    case Gesture::dragRight:
        editor.setPlain(c.id, spec.minimum);
        editor.drag(x, c.place.y + 8.0f, x + static_cast<float>(c.amount), c.place.y + 8.0f, false, 3);
        break;
    case Gesture::listItem: {
        editor.click(x, y);
        ASSERT_EQ(editor.view->popup(), c.id);
        const HitTarget* item = editor.target(command::kPopupItemFirst + static_cast<int>(c.amount));
        ASSERT_NE(item, nullptr);
        editor.click(item->x + item->w / 2.0f, item->y + item->h / 2.0f);
        break;
    }
    }
}

TEST(TabPageControls, EachControlSitsWhereThePagePutsItAndEditsOnlyItsParameter) {
    test::EditorHarness editor;
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(::testing::PrintToString(c));
        if (editor.view->selectedTab() != c.tab) editor.click(tabX(c.tab), kTabY);
        ASSERT_EQ(editor.view->selectedTab(), c.tab);
        const auto [x, y] = centreOf(c.place);
        editor.move(x, y);
        EXPECT_EQ(editor.view->hovered(), c.id);

        editor.clearCalls();
        perform(editor, c);
        editor.expectOnlyEdited(c.id, c.expected);
        editor.setPlain(c.id, paramSpec(c.id).defaultValue);
    }
}

// The parameters a page shows below its tab strip, from its hit targets.
std::set<int> pageParameters(const View& view) {
    std::set<int> ids;
    for (const HitTarget& target : view.hitTargets().all())
        if (isValidParamId(target.id) && target.y >= 466.0f && target.y < 705.0f) ids.insert(target.id);
    return ids;
}

TEST(TabPageControls, EachPageShowsExactlyItsControls) {
    std::set<int> tune{kTransition, kAmount, kHumanize, kFormant, kTranspose, kMix, kOutput,
                       kTolerance,  kHold,   kVibrato,  kKey,     kScale,     kVoice, kReference};
    for (int k = 0; k < kPitchClasses; ++k) tune.insert(kCustomFirst + k);
    const std::set<int> motion{kAdapt, kProtection, kAir, kVibratoDepth, kVibratoRate, kVibratoDelay,
                               kOvershoot, kMorph, kGate, kSynth, kDouble, kWidth};
    std::set<int> voices{kHarmony, kDiatonic, kDouble};
    for (int v = 1; v <= kHarmonyVoices; ++v) voices.insert({intervalId(v), panId(v), voiceLevelId(v)});

    test::EditorHarness editor;
    const std::set<int>* expected[] = {&tune, &motion, &voices};
    for (int tab = 0; tab < 3; ++tab) {
        editor.click(tabX(tab), kTabY);
        EXPECT_EQ(pageParameters(*editor.view), *expected[tab]) << "tab " << tab;
    }
}

TEST(TabPageControls, TheWheelStepsByTheParametersRange) {
    struct Case {
        float x, y;
        int id;
        int notches;
        bool shift;
        double delta;
    };
    const Case cases[] = {
        {560, 537, kTranspose, 1, false, 1.0},   // stepped: one semitone a notch
        {560, 537, kTranspose, -2, true, -2.0},  // Shift does not split a step
        {444, 537, kFormant, 1, false, 0.1},     // range 8: a tenth
        {444, 537, kFormant, -3, false, -0.3},
        {444, 537, kFormant, 1, true, 0.01},
        {96, 537, kTransition, 2, false, 2.0},   // range 200: 1 ms
        {985, 590, kVibrato, 1, true, 0.1},      // range 100 with Shift
        {83, 680, kCustomFirst, 1, false, 0.0},  // a key of the keyboard: no wheel
    };
    test::EditorHarness editor;
    editor.setPlain(kFormant, 1.5);
    for (const Case& c : cases) {
        const double before = editor.plain(c.id);
        editor.clearCalls();
        editor.wheel(c.x, c.y, c.notches, c.shift);
        EXPECT_NEAR(editor.plain(c.id) - before, c.delta, 1e-9)
            << c.id << " by " << c.notches << (c.shift ? " with Shift" : "");
        EXPECT_EQ(editor.count(Kind::performEdit), c.delta != 0.0 ? 1 : 0);
    }
}

TEST(TabPageControls, TheVoicesTabExplainsHarmonyWhateverIsHovered) {
    test::EditorHarness editor;
    editor.move(96, 537);
    EXPECT_EQ(editor.view->helpText(), std::string(text::kHelpTransition.english));
    editor.move(300, 660);
    EXPECT_EQ(editor.view->helpText(), std::string(text::kHelpNotes.english));

    editor.click(tabX(2), kTabY);
    // Where the Transition knob sits on the Tune tab, a voice's interval slider on this one;
    // the preset box has a help text of its own elsewhere.
    for (const auto& [x, y] : {std::pair{96.0f, 537.0f}, std::pair{500.0f, 36.0f}, std::pair{160.0f, 664.0f}}) {
        editor.move(x, y);
        EXPECT_EQ(editor.view->helpText(), std::string(text::kHelpHarmony.english)) << x << "," << y;
    }
}

} // namespace
} // namespace kv
