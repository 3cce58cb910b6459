#include "platform/win32/win32_window.h"

#include "platform/win32/win32_module.h"

#include <windows.h>
#include <windowsx.h>

#include <array>
#include <cwchar>
#include <optional>

namespace kv::platform {

namespace {

constexpr UINT_PTR kTimerId = 1;

// Bits of the buttons that take part in capture.
constexpr unsigned kLeftHeld = 1;
constexpr unsigned kRightHeld = 2;

// Indexed by PointerShape.
const std::array<LPCWSTR, 4> kCursorNames{IDC_ARROW, IDC_HAND, IDC_SIZENS, IDC_SIZEWE};

HINSTANCE thisModule() {
    static const HINSTANCE instance = moduleHolding(reinterpret_cast<const void*>(&thisModule));
    return instance;
}

unsigned heldBitOf(PointerButton button) { return button == PointerButton::left ? kLeftHeld : kRightHeld; }

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace

struct Win32Window::Impl {
    Impl(WindowEvents& events) : events(&events) {}
    ~Impl();

    bool open(HWND parent, int width, int height, int timerMs);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paintInto(HDC target);
    bool ensurePixels(int width, int height);
    void press(PointerButton button, LPARAM lParam, WPARAM wParam, bool doubleClick);
    void release(PointerButton button, LPARAM lParam);
    void loseCapture();
    void character(wchar_t unit);

    // Null while the window is being destroyed: nothing more reaches the editor then.
    WindowEvents* events;
    HWND window = nullptr;
    std::array<wchar_t, 80> className{};
    bool classRegistered = false;

    DibSection pixels;

    unsigned heldButtons = 0;
    bool trackingLeave = false;
    int wheelRemainder = 0;
    std::optional<wchar_t> pendingHighSurrogate;
    PointerShape cursorShape = PointerShape::arrow;
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* impl = static_cast<Win32Window::Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        impl->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    }
    auto* impl = reinterpret_cast<Win32Window::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (impl == nullptr || impl->events == nullptr) {
        if (impl != nullptr && message == WM_NCDESTROY) {
            impl->window = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return impl->handle(message, wParam, lParam);
}

} // namespace

bool Win32Window::Impl::open(HWND parent, int width, int height, int timerMs) {
    std::swprintf(className.data(), className.size(), L"Kelvora.Vocal.%p", static_cast<void*>(events));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = thisModule();
    windowClass.lpszClassName = className.data();
    // A failed registration shows up as a failed creation below.
    classRegistered = RegisterClassExW(&windowClass) != 0;
    CreateWindowExW(0, className.data(), L"Kelvora", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                    parent, nullptr, thisModule(), this);
    if (window == nullptr) return false;
    return SetTimer(window, kTimerId, static_cast<UINT>(timerMs), nullptr) != 0;
}

Win32Window::Impl::~Impl() {
    events = nullptr;
    if (window != nullptr) DestroyWindow(window);
    pixels.release();
    if (classRegistered) UnregisterClassW(className.data(), thisModule());
}

LRESULT Win32Window::Impl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND self = window;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC target = BeginPaint(self, &paint);
        if (target != nullptr) paintInto(target);
        EndPaint(self, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintInto(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
        if (wParam == kTimerId) events->onTimer();
        return 0;
    case WM_NCDESTROY:
        KillTimer(self, kTimerId);
        loseCapture();
        window = nullptr;
        SetWindowLongPtrW(self, GWLP_USERDATA, 0);
        return DefWindowProcW(self, message, wParam, lParam);
    case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) return DefWindowProcW(self, message, wParam, lParam);
        SetCursor(LoadCursorW(nullptr, kCursorNames[static_cast<std::size_t>(cursorShape)]));
        return TRUE;
    case WM_GETDLGCODE: return GetFocus() == self ? DLGC_WANTALLKEYS | DLGC_WANTCHARS : 0;
    case WM_KILLFOCUS: events->onFocusLost(); break;
    case WM_CHAR: character(static_cast<wchar_t>(wParam)); break;
    case WM_MOUSEMOVE:
        if (!trackingLeave) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, self, 0};
            trackingLeave = TrackMouseEvent(&track) != 0;
        }
        events->onPointerMove(static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam)),
                              (wParam & MK_SHIFT) != 0);
        break;
    case WM_LBUTTONDOWN: press(PointerButton::left, lParam, wParam, false); break;
    case WM_LBUTTONDBLCLK: press(PointerButton::left, lParam, wParam, true); break;
    // With double-click messages on, the second of two quick right presses arrives as one.
    case WM_RBUTTONDOWN: press(PointerButton::right, lParam, wParam, false); break;
    case WM_RBUTTONDBLCLK: press(PointerButton::right, lParam, wParam, true); break;
    case WM_LBUTTONUP: release(PointerButton::left, lParam); break;
    case WM_RBUTTONUP: release(PointerButton::right, lParam); break;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != self) loseCapture();
        break;
    case WM_MOUSEWHEEL: {
        // High-resolution wheels send parts of a notch; they add up to whole ones.
        wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
        const int notches = wheelRemainder / WHEEL_DELTA;
        wheelRemainder -= notches * WHEEL_DELTA;
        if (notches != 0) {
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(self, &point);
            events->onWheel(static_cast<float>(point.x), static_cast<float>(point.y), notches,
                            (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
        }
        break;
    }
    case WM_MOUSELEAVE:
        trackingLeave = false;
        events->onPointerLeave();
        break;
    default: return DefWindowProcW(self, message, wParam, lParam);
    }
    // What the input changed shows at the next paint; the background is never erased.
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
    return 0;
}

void Win32Window::Impl::paintInto(HDC target) {
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client)) return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (!ensurePixels(width, height)) return;
    PixelSurface surface;
    surface.pixels = pixels.pixels;
    surface.width = width;
    surface.height = height;
    surface.strideBytes = 4 * width;
    surface.deviceContext = pixels.context;
    events->onPaint(surface);
    GdiFlush();
    BitBlt(target, 0, 0, width, height, pixels.context, 0, 0, SRCCOPY);
}

bool Win32Window::Impl::ensurePixels(int width, int height) {
    if (pixels.bitmap != nullptr && width == pixels.width && height == pixels.height) return true;
    return pixels.create(width, height);
}

void Win32Window::Impl::press(PointerButton button, LPARAM lParam, WPARAM wParam, bool doubleClick) {
    if (heldButtons == 0) SetCapture(window);
    heldButtons |= heldBitOf(button);
    events->onButtonPress(button, static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam)),
                          doubleClick, (wParam & MK_SHIFT) != 0);
}

void Win32Window::Impl::release(PointerButton button, LPARAM lParam) {
    // A release after the capture was reported lost belongs to a gesture already ended.
    if ((heldButtons & heldBitOf(button)) == 0) return;
    heldButtons &= ~heldBitOf(button);
    // Our own release of the capture reports nothing: no button is held any more.
    if (heldButtons == 0) ReleaseCapture();
    events->onButtonRelease(button, static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam)));
}

void Win32Window::Impl::loseCapture() {
    if (heldButtons == 0) return;
    heldButtons = 0;
    if (events != nullptr) events->onCaptureLost();
}

// Characters outside the basic plane come as two UTF-16 units in two messages.
void Win32Window::Impl::character(wchar_t unit) {
    if (isHighSurrogate(unit)) {
        pendingHighSurrogate = unit;
        return;
    }
    char32_t character = unit;
    if (isLowSurrogate(unit)) {
        if (!pendingHighSurrogate) return;
        character = 0x10000 + ((static_cast<char32_t>(*pendingHighSurrogate) - 0xD800) << 10) +
                    (static_cast<char32_t>(unit) - 0xDC00);
    }
    pendingHighSurrogate.reset();
    const bool control = character < 0x20 || character == 0x7F;
    if (control && character != kCharBackspace && character != kCharEnter && character != kCharEscape) return;
    events->onCharacter(character);
}

std::unique_ptr<Win32Window> Win32Window::create(void* parent, int width, int height, WindowEvents& events, int timerMs) {
    if (parent == nullptr || width <= 0 || height <= 0 || timerMs <= 0) return nullptr;
    auto impl = std::make_unique<Impl>(events);
    if (!impl->open(static_cast<HWND>(parent), width, height, timerMs)) return nullptr;
    return std::unique_ptr<Win32Window>(new Win32Window(std::move(impl)));
}

Win32Window::Win32Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Win32Window::~Win32Window() = default;

void* Win32Window::nativeHandle() const { return impl_->window; }

int Win32Window::width() const {
    RECT client{};
    return impl_->window != nullptr && GetClientRect(impl_->window, &client) ? client.right - client.left : 0;
}

int Win32Window::height() const {
    RECT client{};
    return impl_->window != nullptr && GetClientRect(impl_->window, &client) ? client.bottom - client.top : 0;
}

void Win32Window::resize(int width, int height) {
    if (impl_->window == nullptr || width <= 0 || height <= 0) return;
    MoveWindow(impl_->window, 0, 0, width, height, TRUE);
}

void Win32Window::invalidate() {
    if (impl_->window != nullptr) InvalidateRect(impl_->window, nullptr, FALSE);
}

void Win32Window::setTimerPeriod(int timerMs) {
    if (impl_->window != nullptr && timerMs > 0) SetTimer(impl_->window, kTimerId, static_cast<UINT>(timerMs), nullptr);
}

void Win32Window::setCursor(PointerShape shape) {
    if (impl_->cursorShape == shape) return;
    impl_->cursorShape = shape;
    // The new shape shows at once when the pointer is over the window, not only at its next move.
    POINT pointer{};
    if (impl_->window != nullptr && GetCursorPos(&pointer) && WindowFromPoint(pointer) == impl_->window)
        SetCursor(LoadCursorW(nullptr, kCursorNames[static_cast<std::size_t>(shape)]));
}

void Win32Window::takeFocus() {
    if (impl_->window != nullptr) SetFocus(impl_->window);
}

bool Win32Window::hasFocus() const { return impl_->window != nullptr && GetFocus() == impl_->window; }

void Win32Window::releaseCapture() {
    if (impl_->heldButtons == 0) return;
    impl_->heldButtons = 0;
    ReleaseCapture();
}

} // namespace kv::platform
