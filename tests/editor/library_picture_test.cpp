// The sound library's dialog drawn offscreen and compared with committed reference pictures of
// its area. After an intended change of its drawing, regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*LibraryPicture*'
#include "picture_case.h"
#include "tests/support/reference_picture.h"

#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv {
namespace {

// The dialog with its outline, at 1x.
constexpr test::PixelBox kDialogPixels{144, 74, 1016, 676};

using test::PictureCase;

class LibraryPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(LibraryPicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.click(530, 36);   // the preset box opens the library
    c.gestures(editor);

    const test::TestImage page = editor.window();
    test::expectMatchesReference(page.crop(kDialogPixels), c.name);
}

// The Studio family with its third sound auditioned, two favourites and a hovered card.
void studioFamily(test::EditorHarness& editor) {
    editor.tune->model().favorites[15] = 1;
    editor.tune->model().favorites[17] = 1;
    editor.click(260, 163 + 20.9f + 10);
    editor.click(364 + 152, 166 + 62 + 27);
    editor.move(364 + 313 + 152, 166 + 62 * 3 + 27);
}

// The entry box typing into the search button: 17 results on two pages, no category lit.
void searchTyping(test::EditorHarness& editor) {
    editor.click(579, 116);
    editor.type(U"dawn");
}

void noMatches(test::EditorHarness& editor) {
    editor.click(579, 116);
    editor.type(U"xyz\r");
}

// "Save" on a desktop without a dialog tool.
void noDialogNotice(test::EditorHarness& editor) { editor.click(325, 622); }

// The favourites of every family, the current sound among them, a hovered category.
void favouritesFilter(test::EditorHarness& editor) {
    for (const int sound : {3, 40, 77, 150, 215}) editor.tune->model().favorites[static_cast<size_t>(sound)] = 1;
    editor.click(260, 163 + 20.9f * 3 + 10);
    editor.click(364 + 152, 166 + 62 * 2 + 27);   // sound 40
    editor.click(783, 116);
    editor.move(260, 163 + 20.9f * 2 + 10);
}

INSTANTIATE_TEST_SUITE_P(
    Library, LibraryPicture,
    ::testing::Values(PictureCase{"library-dark", false, false, studioFamily},
                      PictureCase{"library-light", true, false, searchTyping},
                      PictureCase{"library-no-matches-dark", false, false, noMatches},
                      PictureCase{"library-turkish-dark", false, true, noDialogNotice},
                      PictureCase{"library-turkish-light", true, true, favouritesFilter}),
    test::ReferenceCaseName());

} // namespace
} // namespace kv
