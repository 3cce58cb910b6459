// The canvas's text: placement, zoom, the format cache and the bundled fonts.
#include "editor/canvas_fonts.h"
#include "tests/canvas/canvas_test_pages.h"

#include <filesystem>

namespace kv::test {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Rect kLine{300, 300, 560, 40};

TEST(CanvasText, WidthInDesignUnitsIsTheSameAtEveryZoom) {
    const struct {
        Face face;
        int weight;
        float size;
        const char* text;
    } cases[] = {
        {Face::ui, 650, 14.0f, "Retune speed and humanize"},
        {Face::ui, 500, 12.0f, "Drag to adjust, double-click to type a value"},
        // Forty narrow glyphs: rounding each advance to whole pixels would add up.
        {Face::ui, 500, 12.0f, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
        {Face::ui, 600, 14.0f, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
        {Face::display, 700, 28.0f, "KELVORA 1.0"},
        {Face::display, 600, 46.0f, "A#4 +12"},
        {Face::mono, 550, 12.0f, "-60 dB  440.0 Hz"},
    };
    constexpr double kZooms[] = {2.0, 1.25, 1.5, 2.5, 0.6};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto draw = [&](Canvas& k) { k.text(c.text, kLine, c.size, kWhite, c.weight, kAlignLeft, 1.0f, c.face); };
        Canvas canvas(bundleResources());
        const auto atDesignSize = designInk(drawPage(canvas, 1.0, draw));
        ASSERT_TRUE(atDesignSize);
        for (const double zoom : kZooms) {
            SCOPED_TRACE(::testing::Message() << zoom << "x");
            const auto zoomed = designInk(drawPage(canvas, zoom, draw));
            ASSERT_TRUE(zoomed);
            // Each ink measurement is good to a pixel of its own image, and Cairo puts each glyph
            // on a whole pixel, which moves the first and last by up to half a pixel more.
            const double tolerance = 1.5 * (1.0 + 1.0 / zoom);
            EXPECT_NEAR(zoomed->right - zoomed->left, atDesignSize->right - atDesignSize->left, tolerance);
            EXPECT_NEAR(zoomed->left, atDesignSize->left, tolerance);
        }
    }
}

TEST(CanvasText, SitsAlignedInItsRectangleAndCentredVertically) {
    const struct {
        int align;
        const char* name;
    } cases[] = {{kAlignLeft, "left"}, {kAlignCentre, "centre"}, {kAlignRight, "right"}, {-7, "any negative"},
                 {3, "any positive"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources());
        const auto ink = designInk(
            drawPage(canvas, 2.0, [&](Canvas& k) { k.text("HOLD", kLine, 20.0f, kWhite, 600, c.align); }));
        ASSERT_TRUE(ink);
        // "HOLD" has straight sides: its ink starts or ends within a side bearing of the edge.
        constexpr double kBearing = 2.5;
        if (c.align < 0) {
            EXPECT_NEAR(ink->left, kLine.x, kBearing);
        } else if (c.align == 0) {
            EXPECT_NEAR(0.5 * (ink->left + ink->right), kLine.x + 0.5 * kLine.w, 0.5);
        } else {
            EXPECT_NEAR(ink->right, kLine.x + kLine.w, kBearing);
        }
        // Capitals sit in the middle of the line box, which is centred in the rectangle.
        EXPECT_NEAR(0.5 * (ink->top + ink->bottom), kLine.y + 0.5 * kLine.h, 1.5);
    }
}

TEST(CanvasText, IsClippedToItsRectangleAndNeverWrapped) {
    constexpr Rect kNarrow{500, 300, 120, 30};
    const struct {
        const char* name;
        int align;
        const char* text;
    } cases[] = {
        {"long text, left", kAlignLeft, "A far longer text than the box can hold in one line"},
        {"long text, right", kAlignRight, "A far longer text than the box can hold in one line"},
        {"long text, centred", kAlignCentre, "A far longer text than the box can hold in one line"},
        {"line break", kAlignLeft, "first line\nsecond line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(bundleResources());
        const auto ink =
            designInk(drawPage(canvas, 2.0, [&](Canvas& k) { k.text(c.text, kNarrow, 16.0f, kWhite, 600, c.align); }));
        ASSERT_TRUE(ink);
        EXPECT_GE(ink->left, kNarrow.x);
        EXPECT_LE(ink->right, kNarrow.x + kNarrow.w);
        EXPECT_GE(ink->top, kNarrow.y);
        EXPECT_LE(ink->bottom, kNarrow.y + kNarrow.h);
        // One line of 16-unit text fills most of the box's width and less than its height.
        EXPECT_GT(ink->right - ink->left, 0.8 * kNarrow.w);
        EXPECT_LT(ink->bottom - ink->top, 20.0);
    }
}

TEST(CanvasText, FormatsAreSharedAcrossAlignmentsAndStopGrowingAfterTheFirstFrame) {
    Canvas canvas(bundleResources());
    const auto page = [](Canvas& c) {
        for (const int align : {kAlignLeft, kAlignCentre, kAlignRight}) {
            // 13.8 and 14.2 round to the same 14-unit format.
            c.text("Retune", {100, 100, 200, 30}, 14.0f, kWhite, 650, align);
            c.text("Retune", {100, 140, 200, 30}, 13.8f, kWhite, 650, align);
            c.text("Retune", {100, 180, 200, 30}, 14.2f, kWhite, 650, align);
        }
        c.text("Retune", {100, 220, 200, 30}, 14.0f, kWhite, 700, kAlignLeft);
        c.text("0.50", {100, 260, 200, 30}, 14.0f, kWhite, 650, kAlignLeft, 1.0f, Face::display);
        c.text("C#4", {100, 300, 200, 30}, 15.0f, kWhite, 650, kAlignLeft, 1.0f, Face::mono);
    };
    drawPage(canvas, 1.0, page);
    // 14/650/ui, 14/700/ui, 14/650/display, 15/650/mono.
    EXPECT_EQ(canvas.textFormatCount(), 4);
    for (int frame = 0; frame < 3; ++frame) drawPage(canvas, frame == 1 ? 2.0 : 1.0, page);
    EXPECT_EQ(canvas.textFormatCount(), 4);
}

// The characters the editor's texts use beyond plain ASCII.
constexpr const char* kTurkish = "çğıİöşüâÇÖŞÜĞ";
constexpr const char* kSymbols[] = {"⇄", "│", "★", "●", "■", "‹", "›", "→", "·", "…", "−"};

TEST(CanvasFonts, EveryFaceComesFromTheBundleAndHasTheTurkishLettersAndSymbols) {
    const std::string fonts = bundleResources() + "/fonts";
    const FontLibrary library(fonts);
    EXPECT_GE(library.loadedFileCount(), 4);
    for (const Face face : {Face::ui, Face::display, Face::mono}) {
        for (const int weight : {500, 550, 600, 650, 680, 700}) {
            SCOPED_TRACE(::testing::Message() << "face " << static_cast<int>(face) << ", weight " << weight);
            std::vector<std::string> texts(std::begin(kSymbols), std::end(kSymbols));
            texts.emplace_back(kTurkish);
            for (const std::string& text : texts) {
                const FontCoverage coverage = library.coverage(text, face, weight);
                EXPECT_EQ(coverage.missingGlyphs, 0) << text;
                ASSERT_FALSE(coverage.files.empty()) << text;
                for (const std::string& file : coverage.files) {
                    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(fonts)) << text;
                }
            }
        }
    }
}

TEST(CanvasFonts, EachFaceAndWeightPicksItsOwnFileAndDejaVuSansForTheMissingSymbols) {
    const std::string fonts = bundleResources() + "/fonts";
    const FontLibrary library(fonts);
    const struct {
        Face face;
        int weight;
        const char* text;
        const char* file;
    } cases[] = {
        {Face::ui, 500, "Tuning ğüş", "Inter-Medium.otf"},
        {Face::ui, 600, "Tuning ğüş", "Inter-SemiBold.otf"},
        {Face::ui, 700, "Tuning ğüş", "Inter-Bold.otf"},
        {Face::display, 500, "Tuning ğüş", "LeagueSpartan-Medium.otf"},
        {Face::display, 700, "Tuning ğüş", "LeagueSpartan-Bold.otf"},
        {Face::mono, 600, "Tuning ğüş", "JetBrainsMono-SemiBold.ttf"},
        // Other shipped faces have some of these too; the fallback is DejaVu Sans all the same.
        {Face::ui, 500, "⇄│", "DejaVuSans.ttf"},
        {Face::display, 700, "★●■→", "DejaVuSans-Bold.ttf"},
        {Face::mono, 500, "★", "DejaVuSans.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " in " << c.file);
        const FontCoverage coverage = library.coverage(c.text, c.face, c.weight);
        ASSERT_EQ(coverage.files.size(), 1u);
        EXPECT_EQ(std::filesystem::path(coverage.files.front()).filename(), c.file);
    }
}

TEST(CanvasFonts, TurkishTextAndEverySymbolDrawInk) {
    Canvas canvas(bundleResources());
    std::vector<std::string> texts(std::begin(kSymbols), std::end(kSymbols));
    texts.emplace_back(kTurkish);
    for (const std::string& text : texts) {
        for (const Face face : {Face::ui, Face::display, Face::mono}) {
            SCOPED_TRACE(::testing::Message() << text << " in face " << static_cast<int>(face));
            bool drawn = false;
            const TestImage page = drawPage(canvas, 1.0, [&](Canvas& k) {
                drawn = k.text(text, kLine, 16.0f, kWhite, 600, kAlignLeft, 1.0f, face);
            });
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(inkBounds(page, kPageColour, kInkTolerance));
        }
    }
}

TEST(CanvasFonts, AMissingFontFolderStillGivesAWorkingCanvas) {
    const std::string nowhere = std::filesystem::temp_directory_path() / "kelvora-no-such-folder";
    EXPECT_EQ(FontLibrary(nowhere + "/fonts").loadedFileCount(), 0);
    Canvas canvas(nowhere);
    bool drawn = true;
    const TestImage page = drawPage(canvas, 1.0, [&](Canvas& c) {
        drawn = c.text("Retune ığüş ⇄", kLine, 14.0f, kWhite, 650, kAlignCentre);
        c.fillRoundRect({100, 100, 50, 50}, kWhite, 4.0f);
    });
    // No face, so no text format and no text; everything else draws.
    EXPECT_FALSE(drawn);
    EXPECT_EQ(canvas.textFormatCount(), 0);
    const auto ink = designInk(page);
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->left, 100, 0.01);
    EXPECT_NEAR(ink->top, 100, 0.01);
    EXPECT_NEAR(ink->right, 150, 0.01);
    EXPECT_NEAR(ink->bottom, 150, 0.01);
}

} // namespace
} // namespace kv::test
