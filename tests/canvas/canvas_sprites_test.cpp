// Frames drawn again and again on one canvas, where repeated primitives come from sprites and
// groups of them, must look like the same frame drawn once on a fresh canvas.
#include "tests/canvas/canvas_test_pages.h"

#include <numbers>
#include <vector>

namespace kv::test {
namespace {

using Scene = std::function<void(Canvas&, int frame)>;

void knobLike(Canvas& c, float cx, float cy, float r) {
    for (int n = 6; n >= 1; --n) c.fillCircle(cx + 1, cy + 3, r * (1 + 0.02f * n), 0x01030A, 0.2f);
    c.fillGradient({cx - r, cy - r, 2 * r, 2 * r}, 0xA0ACC6, 0x161C32, 0, false, 1, 1, true);
    const GradientStop stops[] = {{0.0f, 0x818DA9, 1.0f}, {0.7f, 0x434F6C, 1.0f}, {1.0f, 0x232C43, 1.0f}};
    c.fillRadialDisc(cx, cy, r - 1.3f, -0.3f * r, -0.5f * r, stops);
    c.arc(cx, cy, r - 2, -1.38f, 0.52f, 0xD9E6FF, 1.2f, 0.33f);
    for (int i = 0; i < 19; ++i) {
        const float a = 4.71f * i / 18 - 2.355f;
        const float x = cx + (r + 8) * std::sin(a);
        const float y = cy - (r + 8) * std::cos(a);
        c.fillCircle(x, y, 3.5f, 0x060810, 0.86f);
        c.fillCircle(x, y, 1.9f, i < 7 ? 0x89FFDA : 0x63718B, 0.9f);
    }
    c.segment(cx, cy, cx + 0.8f * r, cy - 0.3f * r, 0xF4F8FF, 4.2f);
    c.text("Humanize", {cx - 55, cy - r - 40, 110, 22}, 14, 0xF1F4F6, 650, kAlignCentre);
    c.strokeRoundRect({cx - r - 14, cy - r - 44, 2 * r + 28, 2 * r + 70}, 0x333B51, 8, 1, 1);
}

void staticPage(Canvas& c) {
    c.fillRoundRect({20, 20, 500, 300}, 0x191E2C, 14);
    knobLike(c, 150, 170, 40);
    knobLike(c, 330, 170, 28);
    for (int i = 0; i < 6; ++i) c.chevron(450, 60 + 12.0f * i, i % 3 - 1, 0xA1AFB9);
    c.text("Ayar ığüş ⇄ ★", {40, 280, 300, 24}, 16, 0x81FFDA, 600, kAlignLeft, 1.0f, Face::display);
}

struct SceneCase {
    const char* name;
    Scene draw;
    std::vector<double> zooms;   // of the frames in turn
};

TEST(CanvasSprites, EveryFrameLooksAsIfDrawnOnAFreshCanvas) {
    const std::vector<SceneCase> cases = {
        {"a page that stays the same", [](Canvas& c, int) { staticPage(c); }, {1, 1, 1, 1, 1, 1}},
        {"the same at 2x", [](Canvas& c, int) { staticPage(c); }, {2, 2, 2, 2, 2}},
        {"a zoom change in between", [](Canvas& c, int) { staticPage(c); }, {1, 1, 1, 2, 2, 2, 1, 1}},
        {"something moving between still layers",
         [](Canvas& c, int frame) {
             c.fillCircle(300, 300, 50, 0xD04040);
             c.line(200 + 0.37f * frame, 280, 400, 330 - 0.21f * frame, 0x40D040, 9.0f, 0.8f);
             c.fillCircle(300, 300, 20, 0x4040D0);
             c.text(frame % 2 ? "odd" : "even", {250, 360, 100, 20}, 14, 0xF1F4F6, 600, kAlignCentre);
             c.fillCircle(320, 370, 12, 0xE0E040, 0.5f);
         },
         {1, 1, 1, 1, 1, 1, 1}},
        {"a layer that changes once",
         [](Canvas& c, int frame) {
             staticPage(c);
             c.fillCircle(frame < 4 ? 150.0f : 330.0f, 170, 12, 0xFF5C4D);
             c.text(frame < 4 ? "before" : "after", {100, 330, 200, 20}, 14, 0xF1F4F6, 600, kAlignLeft);
         },
         {1, 1, 1, 1, 1, 1, 1}},
        {"the same shapes in another colour, opacity and alignment",
         [](Canvas& c, int frame) {
             const bool later = frame >= 4;
             c.fillCircle(200, 200, 30, later ? 0x81FFDA : 0xB8A4FF);
             c.fillRoundRect({300, 170, 80, 60}, 0xF3F6FF, 8, later ? 0.3f : 0.9f);
             c.arc(500, 200, 30, -1.0f, 1.0f, 0xF3F6FF, later ? 6.0f : 2.0f);
             c.text("Retune", {150, 260, 400, 24}, 16, 0xF1F4F6, 600, later ? kAlignRight : kAlignLeft);
         },
         {1, 1, 1, 1, 1, 1, 1}},
        {"a moving box clip",
         [](Canvas& c, int frame) {
             c.pushClip({100.0f + 10 * frame, 100, 200, 150});
             staticPage(c);
             c.popClip();
             knobLike(c, 700, 400, 30);
         },
         {1, 1, 1, 1, 1, 1}},
        {"a rounded clip and a clip between pixels",
         [](Canvas& c, int frame) {
             c.pushClip({60, 60, 300, 200}, 40);
             staticPage(c);
             c.popClip();
             c.pushClip({400.5f, 100.25f, 123.3f, 77.7f + frame});
             knobLike(c, 450, 150, 30);
             c.popClip();
         },
         {1, 1, 1, 1, 1, 1}},
    };
    for (const SceneCase& scene : cases) {
        SCOPED_TRACE(scene.name);
        Canvas canvas(bundleResources());
        // Two sets of pixels in turn, as a window with two buffers hands them out.
        std::vector<TestImage> buffers(2);
        for (std::size_t frame = 0; frame < scene.zooms.size(); ++frame) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame << " at " << scene.zooms[frame] << "x");
            const double zoom = scene.zooms[frame];
            TestImage& page = buffers[frame % 2];
            if (page.width() != std::lround(kDesignWidth * zoom)) {
                page = TestImage(static_cast<int>(std::lround(kDesignWidth * zoom)),
                                 static_cast<int>(std::lround(kDesignHeight * zoom)));
            }
            ASSERT_TRUE(canvas.beginFrame(page.surface()));
            scene.draw(canvas, static_cast<int>(frame));
            canvas.endFrame();

            Canvas fresh(bundleResources());
            const TestImage expected =
                drawPage(fresh, zoom, [&](Canvas& c) { scene.draw(c, static_cast<int>(frame)); });
            // Sprites hold premultiplied colours, so stacked layers round a little differently;
            // and Cairo itself anti-aliases a few edge pixels differently under different clips
            // (by up to 7 levels), which the fresh drawing shows and the cached one does not. A
            // misplaced, stale or misordered sprite changes hundreds of pixels by far more.
            const ImageDifference difference = compareImages(page, expected, 3);
            EXPECT_LT(difference.differingShare, 1e-4) << difference;
            EXPECT_LE(difference.largestDifference, 8) << difference;
        }
    }
}

} // namespace
} // namespace kv::test
