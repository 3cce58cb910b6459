/*
 * Pixels sit in one vector, row after row with no padding, and Cairo is lent that memory for its
 * PNG work instead of getting a copy. Reading a PNG decodes it with Cairo and paints it into a
 * fresh image, so the result has the same pixel layout whatever the file held. The ink search and
 * the comparison both judge pixels by channelDifference, which leaves the top byte out. A
 * comparison can also build a second image showing where the two differ and save it through
 * writePng.
 */
#include "tests/support/test_image.h"

#include "editor/canvas_cairo_handles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kv::test {
namespace {

// The surface borrows `pixels`, so the image must stay alive and keep its buffer until the handle
// is gone. RGB24 takes 32 bits per pixel, which makes width * 4 the exact row length.
CairoPtr<cairo_surface_t> wrap(const TestImage& image, std::uint32_t* pixels) {
    return CairoPtr<cairo_surface_t>(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, image.width(), image.height(),
        image.width() * 4));
}

// Cairo hands over the PNG in pieces; `closure` is the vector encodePng passed in, and the pieces
// are joined in the order they come.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(closure);
    bytes.insert(bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

TestImage::TestImage(int width, int height, std::uint32_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

PixelSurface TestImage::surface() { return {pixels_.data(), width_, height_, width_ * 4}; }

// Right and bottom are clamped from left and top upward, so the size cannot go negative. In an
// image 10 wide, a box from 12 to 15 becomes 10 to 10 and yields an empty image.
TestImage TestImage::crop(const PixelBox& box) const {
    const int left = std::clamp(box.left, 0, width_);
    const int top = std::clamp(box.top, 0, height_);
    const int right = std::clamp(box.right, left, width_);
    const int bottom = std::clamp(box.bottom, top, height_);
    TestImage part(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) part.setPixel(x - left, y - top, pixel(x, y));
    return part;
}

bool TestImage::writePng(const std::string& path) const {
    // Cairo only reads the pixels while writing.
    const auto surface = wrap(*this, const_cast<std::uint32_t*>(pixels_.data()));
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> TestImage::encodePng() const {
    const auto surface = wrap(*this, const_cast<std::uint32_t*>(pixels_.data()));
    std::vector<std::uint8_t> bytes;
    // A failure part way may have left bytes behind; an empty result keeps a cut-off PNG from
    // passing as a whole one.
    if (cairo_surface_write_to_png_stream(surface.get(), &appendBytes, &bytes) != CAIRO_STATUS_SUCCESS) return {};
    return bytes;
}

std::optional<TestImage> TestImage::readPng(const std::string& path) {
    const CairoPtr<cairo_surface_t> picture(cairo_image_surface_create_from_png(path.c_str()));
    // Cairo does not return null for a missing or broken file but a surface in an error state, so
    // the status is what has to be checked.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    TestImage image(cairo_image_surface_get_width(picture.get()), cairo_image_surface_get_height(picture.get()));
    const auto target = wrap(image, image.pixels_.data());
    const CairoPtr<cairo_t> painter(cairo_create(target.get()));
    // The image starts as zeros and painting uses Cairo's default "over" operator; together they
    // put black behind transparent parts.
    cairo_set_source_surface(painter.get(), picture.get(), 0.0, 0.0);
    cairo_paint(painter.get());
    // Cairo may hold drawing back; the flush makes sure it has reached the image's own memory
    // before that is returned.
    cairo_surface_flush(target.get());
    return image;
}

// Shifts 0, 8 and 16 pick blue, green and red. For 0x102030 and 0x142010 the differences are 32, 0
// and 4, so the result is 32.
int channelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int channelA = static_cast<int>((a >> shift) & 0xFF);
        const int channelB = static_cast<int>((b >> shift) & 0xFF);
        largest = std::max(largest, std::abs(channelA - channelB));
    }
    return largest;
}

std::optional<PixelBox> inkBounds(const TestImage& image, std::uint32_t background, int tolerance,
                                  std::optional<PixelBox> within) {
    // `within` may reach past the image: the loops clip it, and an area with nothing left gives no
    // bounds.
    const PixelBox area = within.value_or(PixelBox{0, 0, image.width(), image.height()});
    std::optional<PixelBox> bounds;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height()); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.right, image.width()); ++x) {
            if (channelDifference(image.pixel(x, y), background) <= tolerance) continue;
            if (!bounds) {
                // Right and bottom are one past the pixel, as PixelBox wants: ink at x 3 and x 7
                // ends as left 3, right 8.
                bounds = PixelBox{x, y, x + 1, y + 1};
                continue;
            }
            bounds->left = std::min(bounds->left, x);
            bounds->top = std::min(bounds->top, y);
            bounds->right = std::max(bounds->right, x + 1);
            bounds->bottom = std::max(bounds->bottom, y + 1);
        }
    }
    return bounds;
}

std::ostream& operator<<(std::ostream& out, const ImageDifference& difference) {
    if (!difference.sameSize) return out << "images of different sizes";
    return out << difference.differingPixels << " pixels differ (" << 100.0 * difference.differingShare
               << "%), largest channel difference " << difference.largestDifference;
}

ImageDifference compareImages(const TestImage& actual, const TestImage& expected, int tolerance,
                              const std::string& differencePath) {
    ImageDifference result;
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        // The counts stay 0 here, so a caller that looks at differingShare alone would take images
        // of different sizes for equal; sameSize has to be checked too.
        result.sameSize = false;
        return result;
    }
    TestImage picture(expected.width(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int difference = channelDifference(actual.pixel(x, y), expected.pixel(x, y));
            if (difference > tolerance) {
                ++result.differingPixels;
                // Updated for pixels beyond the tolerance alone: with tolerance 40, a worst
                // difference of 30 is reported as 0.
                result.largestDifference = std::max(result.largestDifference, difference);
                // Starting at 96 keeps small differences visible: a difference of 41 gives red
                // 137, and from 159 up it is full red.
                picture.setPixel(x, y, static_cast<std::uint32_t>(std::min(255, 96 + difference)) << 16);
            } else {
                // The shift quarters the channels, and the mask removes the bits that slid in from
                // the neighbouring channel: 0xFF8040 becomes 0x3F2010.
                picture.setPixel(x, y, (expected.pixel(x, y) >> 2) & 0x3F3F3F);
            }
        }
    }
    const int total = expected.width() * expected.height();
    result.differingShare = total > 0 ? static_cast<double>(result.differingPixels) / total : 0.0;
    if (!differencePath.empty()) picture.writePng(differencePath);
    return result;
}

} // namespace kv::test
