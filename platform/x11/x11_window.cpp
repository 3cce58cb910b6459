#include "platform/x11/x11_window.h"

#include "platform/linux/run_loop_callbacks.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_keys.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

using namespace Steinberg;
using Steinberg::Linux::IRunLoop;

namespace {

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;
constexpr long kEventMask = ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask | FocusChangeMask | StructureNotifyMask;

// Bits of the buttons that take part in capture.
constexpr unsigned kLeftHeld = 1;
constexpr unsigned kRightHeld = 2;

struct CursorName {
    const char* themeName;
    unsigned coreShape;
};
// Indexed by PointerShape.
constexpr std::array<CursorName, 4> kCursorNames{{
    {"default", XC_left_ptr},
    {"pointer", XC_hand2},
    {"ns-resize", XC_sb_v_double_arrow},
    {"ew-resize", XC_sb_h_double_arrow},
}};

std::optional<PointerButton> pointerButtonOf(unsigned xButton) {
    if (xButton == Button1) return PointerButton::left;
    if (xButton == Button3) return PointerButton::right;
    return std::nullopt;
}

unsigned heldBitOf(PointerButton button) { return button == PointerButton::left ? kLeftHeld : kRightHeld; }

// The X button masks of the buttons we hold, for spotting a release that went to someone else.
unsigned xMaskOfHeld(unsigned held) {
    return ((held & kLeftHeld) != 0 ? Button1Mask : 0u) | ((held & kRightHeld) != 0 ? Button3Mask : 0u);
}

// Frames are drawn as 0x00RRGGBB words, which only a 24-bit TrueColor visual shows unchanged.
bool showsPixelsUnchanged(const Visual* visual, int depth) {
    return (depth == 24 || depth == 32) && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

// The run loop may keep its references to these after the window has gone; a detached handler
// does nothing.

} // namespace

struct X11Window::Impl {
    Impl(WindowEvents& events, IRunLoop& runLoop) : events(events), runLoop(runLoop) {}
    ~Impl();

    bool open(unsigned long parent, int width, int height, int timerMs, X11WindowOptions options);
    void openInputMethod();

    // Run-loop callbacks.
    void onConnectionReadable();
    void onTimer();
    void drainEvents();
    void handle(XEvent& event);
    void onButtonPress(const XButtonEvent& press);
    void onButtonRelease(const XButtonEvent& release);
    void onCrossing(const XCrossingEvent& crossing);
    void onKeyPress(XKeyEvent& key);
    void loseCapture();
    bool viewable();

    void paintIfDirty();
    bool ensureImage();
    bool attachSharedImage();
    bool createClientImage();
    void destroyImage();

    void setTimer(int timerMs);
    Cursor cursorFor(PointerShape shape);

    WindowEvents& events;
    IRunLoop& runLoop;
    X11ErrorTrap errorTrap;
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;
    bool mapped = false;
    bool windowGone = false;   // destroyed with its parent
    bool dirty = true;
    bool focused = false;

    bool sharedMemoryAvailable = false;
    int shmCompletionType = -1;
    int shmPutsInFlight = 0;   // the segment is not drawn into while the server still reads it
    bool presentedThroughSharedMemory = false;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool segmentAttached = false;
    std::vector<std::uint32_t> clientPixels;

    XIM inputMethod = nullptr;
    XIC inputContext = nullptr;
    std::string keyText;

    unsigned heldButtons = 0;
    struct Press {
        unsigned button = 0;
        Time time = 0;
        int x = 0;
        int y = 0;
        bool wasDoubleClick = false;
    };
    std::optional<Press> lastPress;

    std::array<Cursor, kCursorNames.size()> cursors{};
    std::optional<PointerShape> cursorShape;

    IPtr<DescriptorCallback> connectionHandler;
    IPtr<TimerCallback> timerHandler;
    bool connectionRegistered = false;
    bool timerRegistered = false;
};

bool X11Window::Impl::open(unsigned long parent, int initialWidth, int initialHeight, int timerMs, X11WindowOptions options) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr || !errorTrap.enrol(display)) return false;
    const int screen = DefaultScreen(display);
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);
    if (!showsPixelsUnchanged(visual, depth)) return false;

    width = initialWidth;
    height = initialHeight;
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormap(display, screen);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    const unsigned errorsBefore = errorTrap.errorCount();
    window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, depth,
                           InputOutput, visual, CWColormap | CWBorderPixel | CWBackPixmap | CWBitGravity | CWEventMask,
                           &attributes);
    XSync(display, False);
    // A parent that does not exist (or is of another screen) shows up as an error here.
    if (window == 0 || errorTrap.errorCount() != errorsBefore) {
        window = 0;
        return false;
    }
    gc = XCreateGC(display, window, 0, nullptr);
    openInputMethod();
    if (options.sharedMemory && XShmQueryExtension(display)) {
        sharedMemoryAvailable = true;
        shmCompletionType = XShmGetEventBase(display) + ShmCompletion;
    }
    XMapWindow(display, window);

    connectionHandler = owned(new DescriptorCallback([this] { onConnectionReadable(); }));
    if (runLoop.registerEventHandler(connectionHandler, ConnectionNumber(display)) != kResultOk) return false;
    connectionRegistered = true;
    timerHandler = owned(new TimerCallback([this] { onTimer(); }));
    setTimer(timerMs);
    if (!timerRegistered) return false;
    XFlush(display);
    return true;
}

// Without an input method (no locale support, no server) keys are still read through the
// keyboard map, only without composition.
void X11Window::Impl::openInputMethod() {
    inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
    if (inputMethod == nullptr) return;
    inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                             XNFocusWindow, window, nullptr);
    if (inputContext == nullptr) {
        XCloseIM(inputMethod);
        inputMethod = nullptr;
        return;
    }
    long filterMask = 0;
    if (XGetICValues(inputContext, XNFilterEvents, &filterMask, nullptr) == nullptr)
        XSelectInput(display, window, kEventMask | filterMask);
}

X11Window::Impl::~Impl() {
    if (connectionRegistered) runLoop.unregisterEventHandler(connectionHandler);
    if (timerRegistered) runLoop.unregisterTimer(timerHandler);
    if (connectionHandler) connectionHandler->detach();
    if (timerHandler) timerHandler->detach();
    if (display != nullptr) {
        destroyImage();
        for (Cursor& cursor : cursors) {
            if (cursor != 0) XFreeCursor(display, cursor);
        }
        if (inputContext != nullptr) XDestroyIC(inputContext);
        if (inputMethod != nullptr) XCloseIM(inputMethod);
        if (gc != nullptr) XFreeGC(display, gc);
        if (window != 0 && !windowGone) XDestroyWindow(display, window);
        // Errors of the last requests (a parent already gone) arrive during the close, while the
        // trap still swallows them.
        XCloseDisplay(display);
    }
    errorTrap.leave();
}

void X11Window::Impl::setTimer(int timerMs) {
    if (timerRegistered) runLoop.unregisterTimer(timerHandler);
    timerRegistered = runLoop.registerTimer(timerHandler, static_cast<Linux::TimerInterval>(timerMs)) == kResultOk;
}

void X11Window::Impl::onConnectionReadable() {
    drainEvents();
    paintIfDirty();
    XFlush(display);
}

void X11Window::Impl::onTimer() {
    drainEvents();
    events.onTimer();
    paintIfDirty();
    XFlush(display);
}

// XPending also reads what the socket holds; Xlib may have queued events during a round trip
// without the descriptor becoming readable again, which is why the timer drains too.
void X11Window::Impl::drainEvents() {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (inputContext != nullptr && XFilterEvent(&event, None)) continue;
        handle(event);
    }
}

void X11Window::Impl::handle(XEvent& event) {
    switch (event.type) {
    case Expose: dirty = true; break;
    case ConfigureNotify:
        if (event.xconfigure.window == window && (event.xconfigure.width != width || event.xconfigure.height != height)) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
            dirty = true;
        }
        break;
    case MapNotify:
        if (event.xmap.window == window) mapped = true;
        break;
    case UnmapNotify:
        if (event.xunmap.window == window) {
            mapped = false;
            loseCapture();
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window) {
            windowGone = true;
            mapped = false;
            loseCapture();
        }
        break;
    case MotionNotify:
        if (heldButtons != 0 && (event.xmotion.state & xMaskOfHeld(heldButtons)) != xMaskOfHeld(heldButtons)) loseCapture();
        events.onPointerMove(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y),
                             (event.xmotion.state & ShiftMask) != 0);
        break;
    case ButtonPress: onButtonPress(event.xbutton); break;
    case ButtonRelease: onButtonRelease(event.xbutton); break;
    case EnterNotify:
    case LeaveNotify: onCrossing(event.xcrossing); break;
    case KeyPress: onKeyPress(event.xkey); break;
    case FocusIn:
        if (event.xfocus.detail != NotifyPointer) {
            focused = true;
            if (inputContext != nullptr) XSetICFocus(inputContext);
        }
        break;
    case FocusOut:
        if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior && focused) {
            focused = false;
            if (inputContext != nullptr) XUnsetICFocus(inputContext);
            loseCapture();
            events.onFocusLost();
        }
        break;
    case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
    default:
        if (event.type == shmCompletionType && shmPutsInFlight > 0) --shmPutsInFlight;
        break;
    }
}

void X11Window::Impl::onButtonPress(const XButtonEvent& press) {
    const bool shift = (press.state & ShiftMask) != 0;
    const auto x = static_cast<float>(press.x);
    const auto y = static_cast<float>(press.y);
    if (press.button == Button4 || press.button == Button5) {
        events.onWheel(x, y, press.button == Button4 ? 1 : -1, shift);
        return;
    }
    const std::optional<PointerButton> button = pointerButtonOf(press.button);
    if (!button) return;
    // Server times are milliseconds that wrap around; the unsigned difference stays right.
    const bool doubleClick = lastPress && !lastPress->wasDoubleClick && lastPress->button == press.button &&
                             press.time - lastPress->time <= kDoubleClickMs &&
                             std::abs(press.x - lastPress->x) <= kDoubleClickPixels &&
                             std::abs(press.y - lastPress->y) <= kDoubleClickPixels;
    lastPress = Press{press.button, press.time, press.x, press.y, doubleClick};
    heldButtons |= heldBitOf(*button);
    events.onButtonPress(*button, x, y, doubleClick, shift);
}

void X11Window::Impl::onButtonRelease(const XButtonEvent& release) {
    const std::optional<PointerButton> button = pointerButtonOf(release.button);
    // A release after the capture was reported lost belongs to a gesture already ended.
    if (!button || (heldButtons & heldBitOf(*button)) == 0) return;
    heldButtons &= ~heldBitOf(*button);
    events.onButtonRelease(*button, static_cast<float>(release.x), static_cast<float>(release.y));
}

// Our own press grabs implicitly and produces no crossing of its own; a crossing caused by a
// grab starting or ending elsewhere while a button is held means the release will go elsewhere.
void X11Window::Impl::onCrossing(const XCrossingEvent& crossing) {
    if (crossing.mode != NotifyNormal) loseCapture();
    // A host hiding its window mid-drag makes ours unviewable, which ends the grab with an
    // ordinary crossing; a drag that merely leaves the window keeps a viewable one.
    if (crossing.type == LeaveNotify && heldButtons != 0 && !viewable()) loseCapture();
    if (crossing.type == LeaveNotify) events.onPointerLeave();
}

void X11Window::Impl::onKeyPress(XKeyEvent& key) {
    KeySym keysym = NoSymbol;
    keyText.clear();
    if (inputContext != nullptr) {
        keyText.resize(64);
        Status status = 0;
        int length = Xutf8LookupString(inputContext, &key, keyText.data(), static_cast<int>(keyText.size()), &keysym, &status);
        if (status == XBufferOverflow) {
            keyText.resize(static_cast<std::size_t>(length));
            length = Xutf8LookupString(inputContext, &key, keyText.data(), length, &keysym, &status);
        }
        keyText.resize(status == XLookupChars || status == XLookupBoth ? static_cast<std::size_t>(std::max(length, 0)) : 0);
        if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
    } else {
        XLookupString(&key, nullptr, 0, &keysym, nullptr);
    }
    for (const char32_t character : charactersOfKey(keysym, keyText)) events.onCharacter(character);
}

bool X11Window::Impl::viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void X11Window::Impl::loseCapture() {
    if (heldButtons == 0) return;
    heldButtons = 0;
    events.onCaptureLost();
}

void X11Window::Impl::paintIfDirty() {
    if (!dirty || !mapped || windowGone || shmPutsInFlight > 0) return;
    if (!ensureImage()) return;
    dirty = false;
    PixelSurface surface;
    surface.pixels = reinterpret_cast<std::uint32_t*>(image->data);
    surface.width = width;
    surface.height = height;
    surface.strideBytes = image->bytes_per_line;
    events.onPaint(surface);
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    if (segmentAttached) {
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, w, h, True);
        ++shmPutsInFlight;
        presentedThroughSharedMemory = true;
    } else {
        XPutImage(display, window, gc, image, 0, 0, 0, 0, w, h);
        presentedThroughSharedMemory = false;
    }
}

bool X11Window::Impl::ensureImage() {
    if (image != nullptr && image->width == width && image->height == height) return true;
    destroyImage();
    if (width <= 0 || height <= 0) return false;
    if (sharedMemoryAvailable && attachSharedImage()) return true;
    // One failure (a remote server, a refused segment) is enough to stop trying.
    sharedMemoryAvailable = false;
    return createClientImage();
}

bool X11Window::Impl::attachSharedImage() {
    image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = image->bits_per_pixel == 32 ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
    void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address != reinterpret_cast<void*>(-1)) {
        segment.shmaddr = image->data = static_cast<char*>(address);
        segment.readOnly = False;
        const unsigned errorsBefore = errorTrap.errorCount();
        XShmAttach(display, &segment);
        XSync(display, False);
        segmentAttached = errorTrap.errorCount() == errorsBefore;
    }
    // Marked for removal now, so that the segment goes with the last detach even if we crash.
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segmentAttached) return true;
    if (address != reinterpret_cast<void*>(-1)) shmdt(address);
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    return false;
}

bool X11Window::Impl::createClientImage() {
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    clientPixels.assign(static_cast<std::size_t>(image->bytes_per_line / 4) * static_cast<std::size_t>(height), 0);
    image->data = reinterpret_cast<char*>(clientPixels.data());
    return true;
}

void X11Window::Impl::destroyImage() {
    if (image == nullptr) return;
    if (segmentAttached) {
        // The server finishes any put still queued before it handles the detach.
        XShmDetach(display, &segment);
        shmdt(segment.shmaddr);
        segmentAttached = false;
    }
    // The pixels are ours (shared segment or vector), not Xlib's to free.
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    clientPixels.clear();
}

Cursor X11Window::Impl::cursorFor(PointerShape shape) {
    const auto index = static_cast<std::size_t>(shape);
    Cursor& cursor = cursors[index];
    if (cursor == 0) cursor = XcursorLibraryLoadCursor(display, kCursorNames[index].themeName);
    if (cursor == 0) cursor = XCreateFontCursor(display, kCursorNames[index].coreShape);
    return cursor;
}

std::unique_ptr<X11Window> X11Window::create(unsigned long parent, int width, int height, WindowEvents& events,
                                             IRunLoop& runLoop, int timerMs, X11WindowOptions options) {
    if (parent == 0 || width <= 0 || height <= 0 || timerMs <= 0) return nullptr;
    auto impl = std::make_unique<Impl>(events, runLoop);
    if (!impl->open(parent, width, height, timerMs, options)) return nullptr;
    return std::unique_ptr<X11Window>(new X11Window(std::move(impl)));
}

X11Window::X11Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Window::~X11Window() = default;

unsigned long X11Window::windowId() const { return impl_->window; }
int X11Window::width() const { return impl_->width; }
int X11Window::height() const { return impl_->height; }

void X11Window::resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    impl_->width = width;
    impl_->height = height;
    impl_->dirty = true;
    if (impl_->windowGone) return;
    XMoveResizeWindow(impl_->display, impl_->window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(impl_->display);
}

void X11Window::invalidate() { impl_->dirty = true; }

void X11Window::setTimerPeriod(int timerMs) {
    if (timerMs > 0) impl_->setTimer(timerMs);
}

void X11Window::setCursor(PointerShape shape) {
    if (impl_->cursorShape == shape || impl_->windowGone) return;
    XDefineCursor(impl_->display, impl_->window, impl_->cursorFor(shape));
    XFlush(impl_->display);
    impl_->cursorShape = shape;
}

// Focus on a window that is not viewable is an error; the trap would swallow it, but there is
// no point asking.
void X11Window::takeFocus() {
    if (!impl_->mapped || impl_->windowGone) return;
    XSetInputFocus(impl_->display, impl_->window, RevertToParent, CurrentTime);
    XFlush(impl_->display);
}

bool X11Window::hasFocus() const { return impl_->focused; }

void X11Window::releaseCapture() {
    if (impl_->heldButtons == 0) return;
    impl_->heldButtons = 0;
    XUngrabPointer(impl_->display, CurrentTime);
    XFlush(impl_->display);
}

bool X11Window::presentsThroughSharedMemory() const { return impl_->presentedThroughSharedMemory; }

} // namespace kv::platform
