// The canvas's shapes, measured in offscreen pixels.
#include "tests/canvas/canvas_test_pages.h"

#include <numbers>
#include <vector>

namespace kv::test {
namespace {

// Draws shapes into offscreen pages and checks where ink lands, in design units that stay the same
// at every zoom. Most tests go through drawPage, which hands an open canvas to a lambda and
// returns the finished image; the frame tests call beginFrame and endFrame themselves. Bounds are
// compared with geometry worked out by hand, and single probes check spots that bounds cannot tell
// apart, such as a hollow corner or the gap in an arc.
constexpr Colour kWhite = 0xFFFFFF;
constexpr double kPi = std::numbers::pi;

TEST(CanvasFrame, SurfacesWithoutPixelsAreRefusedAndLeaveTheLastPageAlone) {
    Canvas canvas(bundleResources());
    // Stays alive through the whole test as a witness: a canvas still holding on to this surface
    // would paint white into it below.
    TestImage page(116, 75);
    ASSERT_TRUE(canvas.beginFrame(page.surface()));
    canvas.endFrame();
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) ASSERT_EQ(page.pixel(x, y), kPageColour) << x << ", " << y;
    }

    // One pixel is enough backing for the refused surfaces because none of them may be written to.
    std::uint32_t pixel = 0;
    const struct {
        const char* name;
        PixelSurface surface;
    } refused[] = {
        {"no pixels", {nullptr, 100, 100, 400}},
        {"no width", {&pixel, 0, 1, 4}},
        {"no height", {&pixel, 1, 0, 4}},
        {"negative size", {&pixel, -1, -1, 4}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(canvas.beginFrame(c.surface));
        // No frame is open, so nothing reaches the surface of the previous frame.
        canvas.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, kWhite, 0.0f);
        // Ending a frame that never began must be harmless too, since callers may pair the two
        // calls regardless of the result.
        canvas.endFrame();
        // Tolerance 0, so even the faintest change to the earlier page counts as ink.
        EXPECT_FALSE(inkBounds(page, kPageColour, 0));
    }
}

TEST(CanvasFrame, EveryFrameStartsFromAClearedPageOnWhicheverPixelsItGets) {
    Canvas canvas(bundleResources());
    // Both fills differ from white and from the page colour, so pixels that were not cleared would
    // show up in the probes.
    TestImage first(290, 188, 0xABCDEF);
    TestImage second(290, 188, 0x123456);
    // The first image comes round again after the second, so the canvas must also switch back to
    // pixels it has used before.
    for (TestImage* page : {&first, &second, &first}) {
        ASSERT_TRUE(canvas.beginFrame(page->surface()));
        // On a page 290 pixels wide the edge at 580 design units falls at pixel 145, well away
        // from both probes.
        canvas.fillRoundRect({0, 0, 580, 752}, kWhite, 0.0f);
        canvas.endFrame();
        // The left half is the rectangle, the right half the cleared page.
        EXPECT_EQ(page->pixel(10, 10), kWhite);
        EXPECT_EQ(page->pixel(280, 180), kPageColour);
    }
}

// One shape with the box it should fill. The expected values are edges, not a size: the Rect {100,
// 200, 300, 40} becomes left 100, top 200, right 400, bottom 240.
struct ShapeCase {
    const char* name;
    std::function<void(Canvas&)> draw;
    DesignBox expected;   // the ink's design bounds, worked out from the shape's geometry
};

TEST(CanvasShapes, LandOnTheSameDesignCoordinatesAtEveryZoom) {
    // Strokes reach half their width beyond the path: the circle outline of radius 50 and width 6
    // ends at 53, hence 527 to 633. The arc's outer radius is 105, and its bottom, 381, comes from
    // the end dots reaching 5 below the centre line.
    const std::vector<ShapeCase> cases = {
        {"rounded rectangle", [](Canvas& c) { c.fillRoundRect({100, 200, 300, 40}, kWhite, 8.0f); },
         {100, 200, 400, 240}},
        {"outlined rectangle: the stroke straddles the edge",
         [](Canvas& c) { c.strokeRoundRect({100, 100, 200, 100}, kWhite, 10.0f, 1.0f, 4.0f); }, {98, 98, 302, 202}},
        {"circle", [](Canvas& c) { c.fillCircle(580, 376, 50, kWhite); }, {530, 326, 630, 426}},
        {"circle outline", [](Canvas& c) { c.strokeCircle(580, 376, 50, kWhite, 6.0f); }, {527, 323, 633, 429}},
        {"line with flat ends", [](Canvas& c) { c.line(100, 50, 500, 50, kWhite, 4.0f); }, {100, 48, 500, 52}},
        {"segment with round ends", [](Canvas& c) { c.segment(200, 100, 400, 150, kWhite, 6.0f); },
         {197, 97, 403, 153}},
        // From 9 o'clock over 12 to 3 o'clock: the top half of the ring plus the end dots.
        {"arc", [](Canvas& c) { c.arc(580, 376, 100, -0.5f * kPi, 0.5f * kPi, kWhite, 10.0f); },
         {475, 271, 685, 381}},
        {"gradient ellipse",
         [](Canvas& c) { c.fillGradient({600, 100, 200, 100}, kWhite, kWhite, 0.0f, false, 1.0f, 1.0f, true); },
         {600, 100, 800, 200}},
    };
    // The fractional zooms put edges between pixels: the flat line's top at 48 falls on pixel 28.8
    // at 0.6x.
    constexpr double kZooms[] = {1.0, 2.0, 0.6, 2.5};
    for (const ShapeCase& shape : cases) {
        for (const double zoom : kZooms) {
            SCOPED_TRACE(::testing::Message() << shape.name << " at " << zoom << "x");
            Canvas canvas(bundleResources());
            const auto ink = designInk(drawPage(canvas, zoom, shape.draw));
            ASSERT_TRUE(ink);
            // One pixel of anti-aliasing either way.
            const double tolerance = 1.0 / zoom + 0.01;
            EXPECT_NEAR(ink->left, shape.expected.left, tolerance);
            EXPECT_NEAR(ink->top, shape.expected.top, tolerance);
            EXPECT_NEAR(ink->right, shape.expected.right, tolerance);
            EXPECT_NEAR(ink->bottom, shape.expected.bottom, tolerance);
        }
    }
}

TEST(CanvasShapes, ChevronPointsTheWayItIsTold) {
    // The tip lies 2 units to the pointing side of (300, 300), the open ends 2 units to the other.
    const struct {
        const char* name;
        // The sign gives left or right; zero means down.
        int direction;
        // Probes sit 1.5 units from the centre, half a unit short of the tip, so that they land on
        // the stroke itself. The open side is empty at the same distance because the two arms are
        // apart there.
        double tipX, tipY, openX, openY;
    } cases[] = {
        {"right", +1, 301.5, 300.0, 298.5, 300.0},
        {"left", -1, 298.5, 300.0, 301.5, 300.0},
        {"down", 0, 300.0, 301.5, 300.0, 298.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources());
        const TestImage page = drawPage(canvas, 4.0, [&](Canvas& k) { k.chevron(300, 300, c.direction, kWhite); });
        EXPECT_TRUE(isInk(page, c.tipX, c.tipY));
        EXPECT_FALSE(isInk(page, c.openX, c.openY));
        // Stricter than isInk: exact white needs full coverage. At 4x the right-hand tip is read
        // at pixel 1206, 1200.
        EXPECT_EQ(page.pixel(static_cast<int>(c.tipX * 4), static_cast<int>(c.tipY * 4)), kWhite) << "opaque";
    }
}

TEST(CanvasArc, TwoAnglesCloserThanTheThresholdDrawNothingNotEvenTheEndDots) {
    // The gaps of 0.0004 and 0.0006 rad bracket the threshold, and the swapped pair shows that the
    // order of the angles does not matter.
    const struct {
        float angle0;
        float angle1;
        bool drawn;
    } cases[] = {
        {1.0f, 1.0f, false},
        {1.0f, 1.0004f, false},
        {1.0004f, 1.0f, false},
        {1.0f, 1.0006f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.angle0 << " to " << c.angle1);
        Canvas canvas(bundleResources());
        const TestImage page =
            drawPage(canvas, 1.0, [&](Canvas& k) { k.arc(580, 376, 100, c.angle0, c.angle1, kWhite, 8.0f); });
        // Tolerance 0 catches a lone end dot, which a width of 8 would otherwise leave even for an
        // arc of no length.
        EXPECT_EQ(inkBounds(page, kPageColour, 0).has_value(), c.drawn);
    }
}

TEST(CanvasArc, RunsClockwiseFromTheSmallerAngleTheLongWayWhenItSpansMoreThanPi) {
    // Angles are clockwise from 12 o'clock; a probe at angle a sits at (cx + r sin a, cy - r cos a).
    const struct {
        const char* name;
        float angle0;
        float angle1;
        // Empty probes lie on the same circle, in the part the arc must not cover. From -2 to 2
        // the sweep is 4 rad over 12 o'clock; taking the shorter way instead would cover pi, 2.6
        // and -2.6.
        std::vector<double> inked;
        std::vector<double> empty;
    } cases[] = {
        {"quarter from 12 to 3 o'clock", 0.0f, 0.5f * kPi, {0.25 * kPi}, {-0.25 * kPi, 0.75 * kPi, kPi}},
        {"over 12 o'clock, 4 rad", -2.0f, 2.0f, {-1.5, 0.0, 1.5}, {kPi, 2.6, -2.6}},
        {"the same with the angles swapped", 2.0f, -2.0f, {-1.5, 0.0, 1.5}, {kPi, 2.6, -2.6}},
        {"over 6 o'clock, 4 rad", 0.5f, 4.5f, {1.5, kPi, 4.0}, {0.0, -0.5, 5.5}},
        {"short way, 2 rad", 1.0f, 3.0f, {2.0}, {0.0, 4.0, 5.0}},
    };
    constexpr double kCx = 580.0;
    constexpr double kCy = 376.0;
    constexpr double kRadius = 150.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources());
        const TestImage page =
            drawPage(canvas, 1.0, [&](Canvas& k) { k.arc(kCx, kCy, kRadius, c.angle0, c.angle1, kWhite, 6.0f); });
        for (const double a : c.inked) {
            // At a = pi / 2 this probes (730, 376), which is 3 o'clock.
            EXPECT_TRUE(isInk(page, kCx + kRadius * std::sin(a), kCy - kRadius * std::cos(a))) << "at " << a;
        }
        for (const double a : c.empty) {
            EXPECT_FALSE(isInk(page, kCx + kRadius * std::sin(a), kCy - kRadius * std::cos(a))) << "at " << a;
        }
    }
}

TEST(CanvasArc, BothEndsAreRoundedByDotsOfHalfTheWidth) {
    // A quarter from 12 to 3 o'clock, 8 wide: each end dot reaches 4 units past its end, where a
    // flat end would leave nothing.
    Canvas canvas(bundleResources());
    const TestImage page =
        drawPage(canvas, 2.0, [](Canvas& c) { c.arc(580, 376, 100, 0.0f, 0.5f * kPi, kWhite, 8.0f); });
    // The ends are at (580, 276) and (680, 376). Probes 2.5 units past them fall inside a dot of
    // radius 4, those 5 units past fall outside.
    EXPECT_TRUE(isInk(page, 580 - 2.5, 276));
    EXPECT_TRUE(isInk(page, 680, 376 + 2.5));
    EXPECT_FALSE(isInk(page, 580 - 5, 276));
    EXPECT_FALSE(isInk(page, 680, 376 + 5));
}

TEST(CanvasRoundRect, CornerRadiusIsClampedToHalfTheShorterSide) {
    const struct {
        const char* name;
        Rect r;
        std::function<void(Canvas&, Rect, float)> draw;
    } cases[] = {
        {"wide fill", {100, 100, 300, 40}, [](Canvas& c, Rect r, float radius) { c.fillRoundRect(r, kWhite, radius); }},
        {"tall fill", {100, 100, 40, 300}, [](Canvas& c, Rect r, float radius) { c.fillRoundRect(r, kWhite, radius); }},
        {"square fill", {100, 100, 120, 120},
         [](Canvas& c, Rect r, float radius) { c.fillRoundRect(r, kWhite, radius); }},
        {"outline", {100, 100, 300, 40},
         [](Canvas& c, Rect r, float radius) { c.strokeRoundRect(r, kWhite, radius, 1.0f, 2.0f); }},
        {"gradient", {100, 100, 300, 40},
         [](Canvas& c, Rect r, float radius) { c.fillGradient(r, kWhite, kWhite, radius, true, 1.0f, 1.0f, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The largest radius that fits: 20 for the 300 by 40 boxes, 60 for the square.
        const float half = 0.5f * std::min(c.r.w, c.r.h);
        Canvas canvas(bundleResources());
        const TestImage huge = drawPage(canvas, 1.0, [&](Canvas& k) { c.draw(k, c.r, 1000.0f); });
        const TestImage exact = drawPage(canvas, 1.0, [&](Canvas& k) { c.draw(k, c.r, half); });
        // Clamping has to give the identical picture, not just a similar one, so no pixel may
        // differ at all.
        EXPECT_EQ(compareImages(huge, exact, 0).differingPixels, 0) << compareImages(huge, exact, 0);

        // A pill: the corner stays empty while the middle of each side is drawn, and nothing
        // spills outside the rectangle.
        EXPECT_FALSE(isInk(huge, c.r.x + 2, c.r.y + 2));
        // The offset of 3 mirrors the 2 at the other corner, as a probe reads the pixel to its
        // right and below: 102 to 103 matches 397 to 398 between 100 and 400.
        EXPECT_FALSE(isInk(huge, c.r.x + c.r.w - 3, c.r.y + c.r.h - 3));
        EXPECT_TRUE(isInk(huge, c.r.x + 0.5, c.r.y + 0.5 * c.r.h));
        EXPECT_TRUE(isInk(huge, c.r.x + 0.5 * c.r.w, c.r.y + 0.5));
        const auto ink = designInk(huge);
        ASSERT_TRUE(ink);
        // The outline needs this allowance: half of its 2-unit stroke lies outside the rectangle.
        EXPECT_GE(ink->left, c.r.x - 1.01);
        EXPECT_LE(ink->right, c.r.x + c.r.w + 1.01);
    }
}

TEST(CanvasGradient, RunsFromTheTopLeftCornerToTheRightOrDownwards) {
    constexpr Rect kBox{200, 200, 400, 200};
    const struct {
        const char* name;
        bool horizontal;
        // Each probe is 5 units from an end. Across 400 units that gives a level near 3 or 252,
        // down 200 units near 6 or 249, inside the limits of 16 and 240.
        double darkX, darkY, brightX, brightY;   // probes near the two ends
    } cases[] = {
        {"horizontal", true, 205, 300, 595, 300},
        {"vertical", false, 400, 205, 400, 395},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources());
        const TestImage page = drawPage(canvas, 1.0, [&](Canvas& k) {
            k.fillGradient(kBox, 0x000000, kWhite, 0.0f, c.horizontal, 1.0f, 1.0f, false);
        });
        // Black to white is grey throughout, so the lowest channel stands for all three.
        const auto level = [&](double x, double y) {
            return page.pixel(static_cast<int>(x), static_cast<int>(y)) & 0xFF;
        };
        EXPECT_LT(level(c.darkX, c.darkY), 16u);
        EXPECT_GT(level(c.brightX, c.brightY), 240u);
        // Halfway is half way.
        EXPECT_NEAR(static_cast<double>(level(0.5 * (c.darkX + c.brightX), 0.5 * (c.darkY + c.brightY))), 128.0, 8.0);
    }
}

TEST(CanvasGradient, RadialDiscIsBrightestAtItsOffsetOriginAndNeedsStops) {
    const GradientStop stops[] = {{0.0f, kWhite, 1.0f}, {1.0f, 0x000000, 1.0f}};
    Canvas canvas(bundleResources());
    // Starts as the opposite of the expected result, so a callback that never ran would fail the
    // test; madeWithoutStops does the same the other way round.
    bool made = false;
    // The offset puts the bright origin at (580 - 40, 376 - 50) = (540, 326), about 64 units from
    // the centre and so still inside the disc.
    const TestImage page =
        drawPage(canvas, 1.0, [&](Canvas& k) { made = k.fillRadialDisc(580, 376, 100, -40, -50, stops); });
    ASSERT_TRUE(made);
    const auto level = [&](int x, int y) { return page.pixel(x, y) & 0xFF; };
    EXPECT_GT(level(540, 326), 240u);
    EXPECT_GT(level(540, 326), level(580, 376));
    // Brightness falls with distance from the origin, not from the centre: (640, 440) is inside
    // the disc at about 88 units from the centre, but about 152 from the origin.
    EXPECT_GT(level(580, 376), level(640, 440));
    EXPECT_FALSE(isInk(page, 580, 270));   // outside the disc

    bool madeWithoutStops = true;
    const TestImage none = drawPage(canvas, 1.0, [&](Canvas& k) {
        madeWithoutStops = k.fillRadialDisc(580, 376, 100, 0, 0, std::span<const GradientStop>{});
    });
    // With no stops the call reports false and must leave the page untouched.
    EXPECT_FALSE(madeWithoutStops);
    EXPECT_FALSE(inkBounds(none, kPageColour, 0));
}

TEST(CanvasClip, PushedClipsNestAndEndAtTheirPop) {
    Canvas canvas(bundleResources());
    const TestImage page = drawPage(canvas, 1.0, [](Canvas& c) {
        c.pushClip({100, 100, 400, 300});
        // The clips intersect rather than replace each other: 100 to 500 by 100 to 400 and 300 to
        // 700 by 50 to 250 leave 300 to 500 by 100 to 250.
        c.pushClip({300, 50, 400, 200});
        c.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, kWhite, 0.0f);
        c.popClip();
        c.popClip();
        // Outside both clips, so it appears only if the two pops have undone both pushes.
        c.fillCircle(900, 600, 20, kWhite);
    });
    // Measures only the part left of 800 and above 500, which keeps the circle out of the clipped
    // fill's bounds.
    const auto clipped = designInk(page, PixelBox{0, 0, 800, 500});
    ASSERT_TRUE(clipped);
    // Clip edges lie on whole pixels at 1x, so no allowance for anti-aliasing is needed.
    EXPECT_NEAR(clipped->left, 300, 0.01);
    EXPECT_NEAR(clipped->top, 100, 0.01);
    EXPECT_NEAR(clipped->right, 500, 0.01);
    EXPECT_NEAR(clipped->bottom, 250, 0.01);
    EXPECT_TRUE(isInk(page, 900, 600));
}

} // namespace
} // namespace kv::test
