// The main page drawn offscreen and compared with committed reference pictures, so that a
// drawing regression shows. After an intended change of the drawing, regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='MainPagePicture*'
// and look at every picture before committing it. A mismatch leaves the picture drawn and a
// picture of the differences beside the test program.
#include "editor_harness.h"

#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace kv {
namespace {

// Antialiasing and text rasterising may move a little between library versions.
constexpr int kChannelTolerance = 40;
constexpr double kAllowedShare = 0.002;

struct PictureCase {
    const char* name;
    double zoom;
    bool light;
    bool turkish;
    std::function<void(test::EditorHarness&)> gestures;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class MainPagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(MainPagePicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.tune->model().uiLightTheme = c.light ? 1 : 0;
    editor.tune->model().uiTurkish = c.turkish ? 1 : 0;
    editor.view->displayTick();
    editor.view->setZoom(c.zoom);
    editor.paint();
    if (c.gestures) c.gestures(editor);
    editor.paint();

    test::TestImage actual(editor.width(), editor.height());
    editor.view->paint(actual.surface());
    const std::string reference = std::string(KV_TEST_SOURCE_DIR) + "/references/" + c.name + ".png";
    if (std::getenv("KV_WRITE_REFERENCES")) {
        ASSERT_TRUE(actual.writePng(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    const std::optional<test::TestImage> expected = test::TestImage::readPng(reference);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    const std::string drawn = std::string(c.name) + "-drawn.png";
    const test::ImageDifference difference =
        test::compareImages(actual, *expected, kChannelTolerance, std::string(c.name) + "-difference.png");
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.differingShare, kAllowedShare) << difference;
    if (HasFailure()) actual.writePng(drawn);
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
    ::testing::Values(PictureCase{"dark-1x", 1.0, false, false, hoverRetune},
                      PictureCase{"dark-2x", 2.0, false, false, robotWithHelp},
                      PictureCase{"light-1x", 1.0, true, false, robotWithHelp},
                      PictureCase{"light-2x", 2.0, true, false, hoverRetune},
                      PictureCase{"turkish-dark-1x", 1.0, false, true, listOnPatternTab},
                      PictureCase{"turkish-light-1x", 1.0, true, true, entryBox},
                      PictureCase{"context-menu-1x", 1.0, false, false, contextMenu}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

} // namespace
} // namespace kv
