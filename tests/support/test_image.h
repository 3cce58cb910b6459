// Images for the editor's drawing tests: a pixel buffer the test owns and hands to the canvas as
// a PixelSurface, PNG files and bytes, where the ink lies, and a comparison of two images with a
// per-pixel tolerance. Pixels are 0x00RRGGBB, the format the canvas draws.
#pragma once

#include "platform/pixel_surface.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kv::test {

// Pixel rectangle: left and top inclusive, right and bottom exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class TestImage {
public:
    TestImage() = default;
    TestImage(int width, int height, std::uint32_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    // Valid while the image lives; rows are 4 * width bytes apart.
    PixelSurface surface();
    // 0xRRGGBB: the unused top byte (Cairo fills it) is left out.
    std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF; }
    void setPixel(int x, int y, std::uint32_t rgb) { pixels_[static_cast<std::size_t>(y) * width_ + x] = rgb; }

    // The pixels inside `box` (clipped to the image) as an image of their own.
    TestImage crop(const PixelBox& box) const;

    bool writePng(const std::string& path) const;
    std::vector<std::uint8_t> encodePng() const;
    // A picture with transparency is read as composited onto black; nothing when the file cannot
    // be decoded.
    static std::optional<TestImage> readPng(const std::string& path);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// The largest difference of the red, green and blue channels of two pixels (0..255).
int channelDifference(std::uint32_t a, std::uint32_t b);

// The smallest box holding every pixel that differs from `background` by more than `tolerance`
// (inside `within`, the whole image by default); nothing when there is no such pixel.
std::optional<PixelBox> inkBounds(const TestImage& image, std::uint32_t background, int tolerance,
                                  std::optional<PixelBox> within = std::nullopt);

struct ImageDifference {
    bool sameSize = true;
    int differingPixels = 0;
    double differingShare = 0.0;   // of all pixels, 0..1
    int largestDifference = 0;     // channel difference of the worst pixel, 0..255
};
std::ostream& operator<<(std::ostream& out, const ImageDifference& difference);

// Pixels differ when a channel is more than `tolerance` apart. With `differencePath` a picture
// of the differences is written: differing pixels in red, brighter the larger the difference,
// the others a dim copy of `expected`.
ImageDifference compareImages(const TestImage& actual, const TestImage& expected, int tolerance,
                              const std::string& differencePath = {});

} // namespace kv::test
