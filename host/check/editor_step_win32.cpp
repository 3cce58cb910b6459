/*
 * Checks that a plug-in view can live in a real Win32 window: it is attached to a parent made
 * here, painted, read back, counted for colours and removed. Messages are pumped on the calling
 * thread, so the view's timers and paints run inside these calls. The pixels read back feed both
 * the colour count and the optional BMP, and failures come back as text in the result. The order
 * matters: the view goes before its parent, and the parent before its window class.
 */
#include "host/check/editor_step.h"

#include "platform/win32/win32_module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <unordered_set>
#include <vector>

namespace kv::hostcheck {

using namespace Steinberg;

namespace {

constexpr wchar_t kParentClass[] = L"KelvoraHostCheck.Parent";
// A few timer ticks. A frame may take far longer than a tick where Direct2D has no hardware
// (wine draws one in about a second), so the time is checked between messages, not only once the
// queue is empty.
constexpr auto kMessageTime = std::chrono::milliseconds(100);

// Runs for the whole duration even when the queue is empty. The deadline is tested before each
// message, so one slow handler can overrun it but a steady stream of messages cannot.
void pumpMessages(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            // Sleeps until input arrives or 5 ms pass, which avoids spinning and still gets back
            // to the deadline test.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
}

// A bottom-up 32-bit BMP of top-down 0x00RRGGBB rows.
bool writeBmp(const std::filesystem::path& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    // Pixels of four bytes need no row padding: 800 x 600 gives 1920000 bytes, and with 54 bytes
    // of headers a file of 1920054.
    const DWORD imageBytes = static_cast<DWORD>(pixels.size() * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;   // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + imageBytes;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    // A positive biHeight means the bottom row comes first, so the rows are written in reverse.
    for (int y = height - 1; y >= 0; --y)
        out.write(reinterpret_cast<const char*>(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)),
                  static_cast<std::streamsize>(width) * 4);
    return static_cast<bool>(out);
}

// The child's client area as it paints it into a device context of ours.
std::vector<std::uint32_t> capture(HWND child, int width, int height) {
    kv::platform::DibSection target;
    if (!target.create(width, height)) return {};
    SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.context), PRF_CLIENT);
    // GDI may batch drawing calls; they must be finished before the pixels are read directly from
    // memory.
    GdiFlush();
    std::vector<std::uint32_t> result(target.pixels, target.pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    target.release();
    return result;
}

} // namespace

EditorStepResult openEditorAndPaint(Vst::IEditController& controller, const std::filesystem::path& picture) {
    // The editor runs on the host's user-interface thread, a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Only a successful CoInitializeEx, S_FALSE included, is balanced. Declared before the view,
    // this is destroyed after it, so the view is released while COM is still up.
    struct ComScope {
        bool initialized;
        ~ComScope() {
            if (initialized) CoUninitialize();
        }
    } comScope{SUCCEEDED(com)};

    IPtr<IPlugView> view = owned(controller.createView(Vst::ViewType::kEditor));
    if (!view) return {false, "createView(\"editor\") gave no view"};
    if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) return {false, "the view refuses \"HWND\""};
    ViewRect size;
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return {false, "the view reports no size"};

    WNDCLASSEXW parentClass{};
    parentClass.cbSize = sizeof(parentClass);
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.hInstance = GetModuleHandleW(nullptr);
    parentClass.lpszClassName = kParentClass;
    RegisterClassExW(&parentClass);
    RECT frame{0, 0, size.getWidth(), size.getHeight()};
    // Grows the rectangle so that the client area matches the view's size; left and top can become
    // negative, hence the subtractions below.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND parent = CreateWindowExW(0, kParentClass, L"kelvora-host-check", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (parent == nullptr) return {false, "no parent window (is there a display?)"};

    EditorStepResult result;
    if (view->attached(parent, kPlatformTypeHWND) != kResultOk) {
        result.detail = "attached(HWND) refused";
    } else if (const HWND child = GetWindow(parent, GW_CHILD); child == nullptr) {
        result.detail = "the view made no child window";
        // The attach succeeded, so it is paired with removed() even on this failure.
        view->removed();
    } else {
        // The window's own paint first (into its memory DC and on to the screen), then the frame
        // again into ours, to be read.
        UpdateWindow(child);
        pumpMessages(kMessageTime);
        const std::vector<std::uint32_t> pixels = capture(child, size.getWidth(), size.getHeight());
        std::unordered_set<std::uint32_t> colours;
        for (const std::uint32_t pixel : pixels) {
            // The unused top byte is masked off: 0xFF102030 and 0x00102030 count as one colour.
            colours.insert(pixel & 0xFFFFFF);
            if (colours.size() > 16) break;
        }
        if (!picture.empty() && !pixels.empty()) writeBmp(picture, pixels, size.getWidth(), size.getHeight());
        // Both are needed: the view reports success and its window is really gone while the parent
        // still exists.
        const bool removed = view->removed() == kResultOk && !IsWindow(child);
        result.ok = colours.size() > 1 && removed;
        result.detail = colours.size() > 1 ? "painted a frame of " + std::to_string(size.getWidth()) + " x " +
                                                 std::to_string(size.getHeight()) + " pixels"
                                           : "the painted frame is a single colour: nothing was drawn";
        if (!removed) result.detail += "; removed() left the child window behind";
    }
    DestroyWindow(parent);
    // Handles messages left over from the teardown before the class is unregistered.
    pumpMessages(std::chrono::milliseconds(50));
    UnregisterClassW(kParentClass, GetModuleHandleW(nullptr));
    return result;
}

} // namespace kv::hostcheck
