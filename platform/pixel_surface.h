// A block of pixels the editor draws into and the window shows: 32 bits per pixel, native
// byte order 0x00RRGGBB (X11's 24-bit TrueColor ZPixmap, Cairo's RGB24 and a top-down 32-bit
// Windows DIB share it). The memory belongs to whoever made the surface; it stays valid for one
// paint.
#pragma once

#include <cstdint>

namespace kv {

struct PixelSurface {
    std::uint32_t* pixels = nullptr;
    int width = 0;         // pixels
    int height = 0;        // pixels
    int strideBytes = 0;   // bytes from one row to the next, at least 4 * width
    // Windows: the memory device context the pixels are selected into, for a renderer that
    // draws through one (an HDC); null elsewhere.
    void* deviceContext = nullptr;
};

} // namespace kv
