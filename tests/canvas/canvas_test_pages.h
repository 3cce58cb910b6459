// What the canvas tests share: the bundle's resources and a page drawn offscreen at a zoom.
#pragma once

#include "tests/support/bundle_resources.h"

#include "editor/canvas.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace kv::test {

inline constexpr std::uint32_t kPageColour = 0x111218;
// A pixel counts as ink when a channel moved this far from the page colour: more than about a
// sixth covered by a white shape.
inline constexpr int kInkTolerance = 40;


// The whole design page at `zoom` times its design size, drawn by `draw` between the frame calls.
inline TestImage drawPage(Canvas& canvas, double zoom, const std::function<void(Canvas&)>& draw) {
    TestImage image(static_cast<int>(std::lround(kDesignWidth * zoom)),
                    static_cast<int>(std::lround(kDesignHeight * zoom)));
    EXPECT_TRUE(canvas.beginFrame(image.surface()));
    draw(canvas);
    canvas.endFrame();
    return image;
}

// Ink bounds in design units, mapped back through the image's own scale.
struct DesignBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

inline double pixelsPerUnitX(const TestImage& image) { return image.width() / kDesignWidth; }
inline double pixelsPerUnitY(const TestImage& image) { return image.height() / kDesignHeight; }

inline std::optional<DesignBox> designInk(const TestImage& image, std::optional<PixelBox> within = std::nullopt) {
    const auto box = inkBounds(image, kPageColour, kInkTolerance, within);
    if (!box) return std::nullopt;
    const double sx = pixelsPerUnitX(image);
    const double sy = pixelsPerUnitY(image);
    return DesignBox{box->left / sx, box->top / sy, box->right / sx, box->bottom / sy};
}

// Whether the pixel under the design point is ink.
inline bool isInk(const TestImage& image, double designX, double designY) {
    const int x = static_cast<int>(std::floor(designX * pixelsPerUnitX(image)));
    const int y = static_cast<int>(std::floor(designY * pixelsPerUnitY(image)));
    return channelDifference(image.pixel(x, y), kPageColour) > kInkTolerance;
}

} // namespace kv::test
