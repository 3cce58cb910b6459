// The Analyze page drawn offscreen, cut to the page area and the status row (whose "Learn key"
// button and help line follow the analysis), and compared with committed reference pictures in
// both themes and in Turkish. The captures are fed the telemetry of a sung phrase or a beat
// directly, one published block per display tick. After an intended change of the drawing,
// regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*AnalyzePagePicture*'
#include "picture_case.h"

#include "engine/telemetry.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kv {
namespace {

// The page area (24, 420, 1112, 285) with its outline, down to the bottom of the status row.
constexpr test::PixelBox kPageAndStatusRow{23, 419, 1137, 749};

constexpr float kTabY = 443.0f;
constexpr float kAnalyzeTabX = 38.0f + 125.0f * 5 + 62.0f;
constexpr float kButtonY = 653.0f;
constexpr float kSourceX = 158.0f, kLearnX = 382.0f;

struct SungNote {
    int note;
    double cents;
};

// Each note held for 17 display ticks, a little off as a singer would be, then silence.
void sing(test::EditorHarness& editor, const std::vector<SungNote>& notes, int ticks) {
    EngineTelemetry& telemetry = editor.tune->telemetry();
    for (int tick = 0; tick < ticks; ++tick) {
        const size_t index = static_cast<size_t>(tick / 17);
        TelemetryBlock block;
        if (index < notes.size()) {
            const double pitch = notes[index].note + notes[index].cents / 100.0;
            block = {.detectedHz = static_cast<float>(440.0 * std::exp2((pitch - 69.0) / 12.0)),
                     .inputNote = static_cast<float>(pitch),
                     .outputNote = static_cast<float>(notes[index].note),
                     .targetNote = notes[index].note,
                     .confidence = 0.93f,
                     .outputPeak = 0.3f,
                     .inputPeak = 0.3f};
        }
        publishTelemetry(telemetry, block);
        editor.view->displayTick();
    }
}

const std::vector<SungNote> kCMajorLine{{60, 8},  {62, -12}, {64, 15}, {65, -6}, {67, 22}, {69, -9},  {71, 4}, {72, 11},
                                        {71, -14}, {69, 6},  {67, -3}, {65, 18}, {64, -10}, {62, 7}, {60, -5}};
const std::vector<SungNote> kAMinorLine{{57, -4}, {59, 9},  {60, -16}, {62, 5}, {64, -8}, {65, 12}, {67, -2}, {69, 6},
                                        {67, 14}, {65, -7}, {64, 3},   {62, -11}, {60, 8}, {59, -6}, {57, 2}};

// A C major line sung to the end of the capture: the key found, the statistics and the suggestion.
void cMajorFound(test::EditorHarness& editor) {
    editor.click(kLearnX, kButtonY);
    sing(editor, kCMajorLine, 280);
}

void aMinorFound(test::EditorHarness& editor) {
    editor.click(kLearnX, kButtonY);
    sing(editor, kAMinorLine, 280);
}

// One held note: statistics enough to show, too few classes for a key.
void singleNoteFailed(test::EditorHarness& editor) {
    editor.click(kLearnX, kButtonY);
    sing(editor, std::vector<SungNote>(16, {69, 12}), 280);
}

// The beat source, two fifths of the way through its capture.
void beatCapturing(test::EditorHarness& editor) {
    editor.click(kSourceX, kButtonY);
    editor.click(kLearnX, kButtonY);
    sing(editor, {}, 180);
}

using test::PictureCase;

class AnalyzePagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(AnalyzePagePicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.click(kAnalyzeTabX, kTabY);
    c.gestures(editor);
    editor.move(300, 411);   // between the panels: nothing hovered
    const test::TestImage whole = editor.window();
    test::expectMatchesReference(whole.crop(kPageAndStatusRow), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AnalyzePagePicture,
    ::testing::Values(PictureCase{"analyze-dark", false, false, cMajorFound},
                      PictureCase{"analyze-beat-light", true, false, beatCapturing},
                      PictureCase{"analyze-turkish-light", true, true, aMinorFound},
                      PictureCase{"analyze-failed-turkish-dark", false, true, singleNoteFailed}),
    test::ReferenceCaseName());

} // namespace
} // namespace kv
