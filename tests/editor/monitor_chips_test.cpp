// The monitor's chips as a user clicks them: the view chip cycles the three views, the zoom chip
// spreads the lower bands over the spectrum, the expand chip lets the monitor cover the page.
#include "monitor_harness.h"

#include "editor/commands.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

bool hasTarget(const test::EditorHarness& editor, int id) {
    const auto& targets = editor.view->hitTargets().all();
    return std::any_of(targets.begin(), targets.end(), [id](const HitTarget& t) { return t.id == id; });
}

TEST(MonitorChips, TheViewChipCyclesPitchSpectrumAndHeatmap) {
    test::MonitorHarness editor;
    for (const int expected : {1, 2, 0, 1}) {
        editor.click(test::kViewChipX, test::kMonitorChipY);
        EXPECT_EQ(editor.monitor().viewMode, expected);
    }
}

TEST(MonitorChips, ZoomShowsTheLowest48BandsAcrossTheWholeSpectrumAndTogglesBack) {
    test::MonitorHarness editor;
    editor.click(test::kViewChipX, test::kMonitorChipY);
    // 1012 Hz lights band 42 at 0.86 of the plot's 178 units: its bar rises to y 191 from the
    // bottom at 344. Band 42's bar starts at 507 + 42 x 540 / 80 = 790.5, or 507 + 42 x 540 / 48
    // = 979.5 zoomed.
    const test::RingSignals tone{.input = test::sine(47 * 44100.0 / 2048, 0.5)};
    for (int i = 0; i < 30; ++i) editor.tick(test::unvoicedBlock(), tone);
    const auto barAt = [&](float x) {
        test::TestImage page(editor.width(), editor.height());
        editor.view->paint(page.surface());
        // Inside the bar, above every other band's; the empty plot is darker than 0x30 in every
        // channel.
        const std::uint32_t pixel = page.pixel(static_cast<int>(x), 205);
        return std::max({pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF}) > 120;
    };
    EXPECT_TRUE(barAt(793));
    EXPECT_FALSE(barAt(982));
    editor.click(test::kZoomChipX, test::kMonitorChipY);
    EXPECT_TRUE(editor.monitor().zoom2x);
    EXPECT_FALSE(barAt(793));
    EXPECT_TRUE(barAt(982));
    editor.click(test::kZoomChipX, test::kMonitorChipY);
    EXPECT_FALSE(editor.monitor().zoom2x);
    EXPECT_TRUE(barAt(793));
}

TEST(MonitorChips, ExpandCoversThePageUntilRestoredOrTheStudioButtonIsPressed) {
    test::MonitorHarness editor;
    ASSERT_TRUE(hasTarget(editor, kRetune));
    ASSERT_TRUE(hasTarget(editor, command::kTabFirst));

    editor.click(test::kExpandChipX, test::kMonitorChipY);
    EXPECT_TRUE(editor.monitor().expanded);
    // Neither the Retune panel nor the tab strip is there to be clicked; the chips stay put.
    EXPECT_FALSE(hasTarget(editor, kRetune));
    EXPECT_FALSE(hasTarget(editor, command::kTabFirst));
    EXPECT_TRUE(hasTarget(editor, command::kMonitorExpand));
    // The panel reaches from x 24 down to y 698: where the tab page was, it is the monitor's dark
    // panel, in the light theme too.
    editor.tune->model().uiLightTheme = 1;
    editor.view->displayTick();
    test::TestImage page(editor.width(), editor.height());
    editor.view->paint(page.surface());
    EXPECT_LT(test::channelDifference(page.pixel(100, 600), 0x0B1020), 16);

    editor.click(test::kExpandChipX, test::kMonitorChipY);
    EXPECT_FALSE(editor.monitor().expanded);
    EXPECT_TRUE(hasTarget(editor, kRetune));

    editor.click(test::kExpandChipX, test::kMonitorChipY);
    editor.click(650, 729);   // "Studio  +" in the status row
    EXPECT_FALSE(editor.monitor().expanded);
    EXPECT_TRUE(hasTarget(editor, kRetune));
}

} // namespace
} // namespace kv
