// The monitor's three views drawn offscreen from a fixed sung phrase, cut to the monitor panel
// and compared with committed reference pictures. After an intended change of the drawing,
// regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*MonitorPicture*'
// and look at every picture before committing it.
#include "monitor_harness.h"

#include "editor/commands.h"
#include "tests/support/reference_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// The panel (313, 96) to (1136, 402), or from x 24 down to 698 when expanded, at 1x.
constexpr test::PixelBox kPanel{313, 96, 1136, 402};
constexpr test::PixelBox kExpandedPanel{24, 96, 1136, 698};

struct PictureCase {
    const char* name;
    int view;   // clicks on the view chip
    bool light;
    bool turkish;
    bool expanded;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class MonitorPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(MonitorPicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::MonitorHarness editor;
    editor.tune->model().uiLightTheme = c.light ? 1 : 0;
    editor.tune->model().uiTurkish = c.turkish ? 1 : 0;
    // The output trace is the Meters section's option.
    MonitorPage::command(*editor.view, command::kOutputTrace);
    for (int i = 0; i < c.view; ++i) editor.click(test::kViewChipX, test::kMonitorChipY);
    if (c.expanded) editor.click(test::kExpandChipX, test::kMonitorChipY);
    test::singPhrase(editor);
    editor.move(300, 411);   // between the panels: nothing hovered
    const test::TestImage whole = editor.window();
    test::expectMatchesReference(whole.crop(c.expanded ? kExpandedPanel : kPanel), c.name);
}

INSTANTIATE_TEST_SUITE_P(Views, MonitorPicture,
                         ::testing::Values(PictureCase{"monitor-pitch-dark", 0, false, false, false},
                                           PictureCase{"monitor-pitch-light", 0, true, false, false},
                                           PictureCase{"monitor-spectrum-dark", 1, false, false, false},
                                           PictureCase{"monitor-spectrum-light", 1, true, false, false},
                                           PictureCase{"monitor-heatmap-dark", 2, false, false, false},
                                           PictureCase{"monitor-heatmap-light", 2, true, false, false},
                                           PictureCase{"monitor-pitch-expanded-turkish", 0, false, true, true}),
                         test::ReferenceCaseName());

} // namespace
} // namespace kv
