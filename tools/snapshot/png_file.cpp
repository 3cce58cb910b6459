/*
 * Encodes the screenshot in memory with Cairo, then hands the finished bytes to the atomic file
 * writer, so an encoding error is found before the target path is touched.
 */
#include "snapshot/png_file.h"

#include "common/tool_error.h"

#include "component/atomic_file.h"

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kv::snapshot {

namespace {

cairo_status_t appendBytes(void* target, const unsigned char* data, unsigned int length) {
    // Cairo delivers the PNG in pieces, in order; target is the vector given to
    // cairo_surface_write_to_png_stream.
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(target);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void writePng(const host::Screenshot& screenshot, const std::string& path) {
    // Cairo's RGB24 is the screenshot's 0x00RRGGBB word per pixel; the stride is the width's.
    std::vector<std::uint32_t> pixels = screenshot.pixels;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, screenshot.width);
    // Rows must be packed without padding, as the pixel vector is: a width of 1160 needs a stride
    // of 4640.
    if (screenshot.width <= 0 || screenshot.height <= 0 || stride != screenshot.width * 4)
        throw tools::ToolError(path + ": no picture to write");
    // The surface borrows the pixels without copying them, so the vector must outlive it.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_RGB24, screenshot.width, screenshot.height, stride);
    std::vector<std::uint8_t> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    // Destroyed before the status is looked at, so that the throw below doesn't leak it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw tools::ToolError(path + ": cannot encode the PNG (" + cairo_status_to_string(status) + ")");
    if (!writeFileAtomically(std::filesystem::path(path), png)) throw tools::ToolError(path + ": cannot write the file");
}

} // namespace kv::snapshot
