// The background picture: the embedded one, a stand-in of known pixels, and broken ones.
#include "editor/canvas_background.h"
#include "tests/canvas/canvas_test_pages.h"

#include <vector>

namespace kv::test {
namespace {

// Renders pages offscreen and measures the ink, meaning pixels that differ from the page colour,
// to check how a canvas treats its background picture. A canvas built from the resources alone
// uses the embedded picture; a second argument replaces it with other PNG bytes. Tests ask
// hasBackground first, then draw through drawPage and compare the ink's bounds with the clip or
// destination.
constexpr Colour kWhite = 0xFFFFFF;
constexpr Rect kWholePage{0, 0, kDesignWidth, kDesignHeight};

std::vector<std::uint8_t> whitePicturePng() { return TestImage(40, 20, kWhite).encodePng(); }

TEST(CanvasBackground, EmbeddedPictureIsThereAndDrawsOnlyInsideItsClip) {
    Canvas canvas(bundleResources());
    ASSERT_TRUE(canvas.hasBackground());
    constexpr Rect kClip{300, 166, 749, 480};
    // The destination, 280 to 1080 by 140 to 660, overhangs the clip on all four sides, so only
    // the clip can hold the ink within 300 + 749 = 1049 and 166 + 480 = 646.
    const TestImage page =
        drawPage(canvas, 1.0, [&](Canvas& c) { c.drawBackground(kClip, {280, 140, 800, 520}, 1.0f); });
    const auto ink = inkBounds(page, kPageColour, 2);
    ASSERT_TRUE(ink) << "the waves show";
    EXPECT_GE(ink->left, 300);
    EXPECT_GE(ink->top, 166);
    EXPECT_LE(ink->right, 1049);
    EXPECT_LE(ink->bottom, 646);
}

TEST(CanvasBackground, PictureIsStretchedToItsDestinationWithItsOpacityAtEveryZoom) {
    const std::vector<std::uint8_t> png = whitePicturePng();
    Canvas canvas(bundleResources(), png);
    ASSERT_TRUE(canvas.hasBackground());
    constexpr Rect kDestination{150, 120, 600, 300};
    // One canvas through changing zooms, so that a picture resampled for another size shows up.
    for (const double zoom : {1.0, 2.0, 1.0, 0.6}) {
        SCOPED_TRACE(::testing::Message() << zoom << "x");
        const TestImage page =
            drawPage(canvas, zoom, [&](Canvas& c) { c.drawBackground(kWholePage, kDestination, 0.5f); });
        const auto ink = designInk(page);
        ASSERT_TRUE(ink);
        // One pixel expressed in design units, plus rounding slack: 0.51 at 2x, about 1.68 at
        // 0.6x.
        const double tolerance = 1.0 / zoom + 0.01;
        EXPECT_NEAR(ink->left, kDestination.x, tolerance);
        EXPECT_NEAR(ink->top, kDestination.y, tolerance);
        EXPECT_NEAR(ink->right, kDestination.x + kDestination.w, tolerance);
        EXPECT_NEAR(ink->bottom, kDestination.y + kDestination.h, tolerance);
        // Half of white over the page colour 0x111218: 17 + 238 / 2, 18 + 237 / 2, 24 + 231 / 2.
        const std::uint32_t centre = page.pixel(page.width() / 2, page.height() / 3);
        EXPECT_LE(channelDifference(centre, 0x88898C), 1) << std::hex << centre;
    }
}

TEST(CanvasBackground, AMissingOrBrokenPictureIsLeftOutAndEverythingElseDraws) {
    const std::vector<std::uint8_t> good = whitePicturePng();
    // The cases below hold spans, not copies, so the vectors must outlive the loop. Cutting 12
    // bytes removes exactly the closing IEND chunk: length, type and checksum, four bytes each,
    // with no data.
    const std::span<const std::uint8_t> embedded = embeddedBackgroundPng();
    const std::vector<std::uint8_t> garbage(512, 0x5A);
    const struct {
        const char* name;
        std::span<const std::uint8_t> png;
    } cases[] = {
        {"no bytes", {}},
        {"not a PNG", garbage},
        {"first half of a PNG", std::span(good).first(good.size() / 2)},
        {"the embedded picture without its last chunk", embedded.first(embedded.size() - 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources(), c.png);
        EXPECT_FALSE(canvas.hasBackground());
        const TestImage page = drawPage(canvas, 1.0, [](Canvas& k) {
            // Drawing without a picture must be a no-op: the circle is then the only ink, from 580
            // - 30 = 550 to 580 + 30 = 610.
            k.drawBackground(kWholePage, kWholePage, 1.0f);
            k.fillCircle(580, 376, 30, kWhite);
        });
        const auto ink = designInk(page);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->left, 550, 1.0);
        EXPECT_NEAR(ink->right, 610, 1.0);
    }
}

} // namespace
} // namespace kv::test
