// The whole main page drawn offscreen and compared with committed reference pictures, so that a
// drawing regression shows. After an intended change of the drawing, regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*MainPagePicture*'
// and look at every picture before committing it.
#include "picture_case.h"

#include "tests/support/reference_picture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

using test::PictureCase;

class MainPagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(MainPagePicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.view->setZoom(c.zoom);
    editor.paint();
    if (c.gestures) c.gestures(editor);
    editor.paint();

    test::expectMatchesReference(editor.window(), c.name);
}

void hoverRetune(test::EditorHarness& editor) { editor.move(159, 242); }
void robotWithHelp(test::EditorHarness& editor) {
    editor.click(220, 368);
    editor.move(900, 442);
}
void contextMenu(test::EditorHarness& editor) { editor.rightClick(159, 242); }
void entryBox(test::EditorHarness& editor) {
    editor.rightClick(159, 242);
    editor.click(150, 275);
    editor.type(U"12,5");
}
void listOnPatternTab(test::EditorHarness& editor) {
    editor.click(38 + 125 * 3 + 60, 443);   // the Pattern tab: its controls in the status row
    editor.click(1000, 442);                // the "Quality" list
    editor.move(1000, 506);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MainPagePicture,
    ::testing::Values(PictureCase{"dark-1x", false, false, hoverRetune, 1.0},
                      PictureCase{"dark-2x", false, false, robotWithHelp, 2.0},
                      PictureCase{"light-1x", true, false, robotWithHelp, 1.0},
                      PictureCase{"light-2x", true, false, hoverRetune, 2.0},
                      PictureCase{"turkish-dark-1x", false, true, listOnPatternTab, 1.0},
                      PictureCase{"turkish-light-1x", true, true, entryBox, 1.0},
                      PictureCase{"context-menu-1x", false, false, contextMenu, 1.0}),
    test::ReferenceCaseName());

} // namespace
} // namespace kv
