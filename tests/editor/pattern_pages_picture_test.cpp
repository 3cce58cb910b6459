// The Pattern and Scale lab pages drawn offscreen, cut to the page area and the status row, and
// compared with committed reference pictures. After an intended change of their drawing,
// regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*PatternPagesPicture*'
// and look at every picture before committing it.
#include "picture_case.h"

#include "engine/telemetry.h"
#include "tests/support/reference_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv {
namespace {

// The page area (24, 420, 1112, 285) down to the bottom of the status row (y 749), at 1x.
constexpr test::PixelBox kPageAndStatusRow{24, 420, 1136, 749};

constexpr float kTabY = 443.0f;
float tabX(int tab) { return 38.0f + 125.0f * static_cast<float>(tab) + 62.0f; }
float columnX(int col) { return 68.0f + 54.875f * (static_cast<float>(col) + 0.5f); }
float rowY(int row) { return 485.0f + 17.0f * (static_cast<float>(row) + 0.5f); }

using test::PictureCase;

class PatternPagesPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PatternPagesPicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.paint();
    c.gestures(editor);
    editor.move(300, 411);   // between the panels: nothing hovered
    const test::TestImage whole = editor.window();
    test::expectMatchesReference(whole.crop(kPageAndStatusRow), c.name);
}

// Notes inside the octave C3..B3, one above and one below it, the pattern playing step 3, a
// selected step with a lowered amount, a copied page and Snap on.
void drawnPattern(test::EditorHarness& editor) {
    editor.setPlain(kSource, 2);
    const int notes[] = {48, 50, 52, 53, 55, 57, 59, 60, 64, 40, -1, 51, 51, 51};
    for (int step = 0; step < 14; ++step) editor.setPlain(stepNoteId(step + 1), notes[step]);
    EngineTelemetry& telemetry = editor.tune->telemetry();
    publishTelemetry(telemetry, {.patternStep = 2});
    editor.click(tabX(3), kTabY);
    editor.click(columnX(11), rowY(8));   // step 12 keeps its D#3 and is selected
    editor.setPlain(stepAmountId(12), 60);
    editor.click(266, 729);               // Copy
    editor.click(434, 729);               // Snap
}

// Hicaz on D with the key of E shown, its speed raised.
void hicazOnD(test::EditorHarness& editor) {
    editor.setPlain(kKey, 2);
    editor.click(tabX(4), kTabY);
    editor.click(615 + 167 + 75, 655);    // Hicaz
    editor.click(46 + 89.7f * 4 + 40, 509);
    editor.setPlain(kKeySpeedFirst + 4, 150);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PatternPagesPicture,
    ::testing::Values(PictureCase{"pattern-dark", false, false, drawnPattern},
                      PictureCase{"pattern-light", true, false, drawnPattern},
                      PictureCase{"pattern-turkish-light", true, true, drawnPattern},
                      PictureCase{"scale-lab-dark", false, false, hicazOnD},
                      PictureCase{"scale-lab-light", true, false, hicazOnD},
                      PictureCase{"scale-lab-turkish-dark", false, true, hicazOnD}),
    test::ReferenceCaseName());

} // namespace
} // namespace kv
