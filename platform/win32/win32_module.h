// Small Win32 pieces that the window, the dialogs and the canvas share.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kv::platform {

// The module (DLL or program) whose code holds `address`: window classes and resources belong
// to it. Null if the loader cannot tell.
inline HMODULE moduleHolding(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

// A top-down 32-bit DIB section (rows in PixelSurface order, 0x00RRGGBB) selected into a memory
// device context of its own.
struct DibSection {
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    // Replaces what is held by a section of the given size; false (and nothing held) on failure.
    bool create(int newWidth, int newHeight) {
        release();
        if (newWidth <= 0 || newHeight <= 0) return false;
        context = CreateCompatibleDC(nullptr);
        if (context == nullptr) return false;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = newWidth;
        info.bmiHeader.biHeight = -newHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr) {
            release();
            return false;
        }
        previous = SelectObject(context, bitmap);
        pixels = static_cast<std::uint32_t*>(bits);
        width = newWidth;
        height = newHeight;
        return true;
    }

    void release() {
        if (context != nullptr && previous != nullptr) SelectObject(context, previous);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (context != nullptr) DeleteDC(context);
        *this = {};
    }
};

} // namespace kv::platform
