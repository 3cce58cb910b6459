/*
 * Hosts a plug-in's X11 editor. The constructor opens the display, maps the parent window and
 * creates a HostFrame, whose calls are forwarded to Impl, where the window, the view and the run
 * loop's registrations are kept. attach() sizes the parent, hands the view its frame and then
 * attaches it; from then on runFor() and runUntil() drive turnOnce(), which waits in poll() and
 * calls the plug-in's handlers and timers. Callbacks may change the registrations or ask for a
 * resize at any point, so entries are looked up afresh and references are held across calls.
 */
#include "host/editor_host.h"

#include "host/module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace kv::host {

using namespace Steinberg;
using Steinberg::Linux::FileDescriptor;
using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::IRunLoop;
using Steinberg::Linux::ITimerHandler;
using Steinberg::Linux::TimerInterval;
using Clock = std::chrono::steady_clock;

namespace {

// Larger than any editor, smaller than what would exhaust the server.
constexpr int32 kMaxWindowSide = 16384;

// One counter for the process, because Xlib has one error handler for all connections; atomic
// because an error is reported on whichever thread is using its connection.
std::atomic<unsigned> gXErrors{0};

// A host never ends on an X error; the plug-in's own handler, installed after this one, passes
// on only errors that are not its own.
int onHostXError(Display*, XErrorEvent*) {
    gXErrors.fetch_add(1, std::memory_order_relaxed);
    // Xlib ignores the value. Returning at all is what matters, since its default handler exits
    // the process.
    return 0;
}

void installHostErrorHandler() {
    // Installed once only: a second EditorHost would otherwise put this handler back on top of one
    // that a plug-in has installed since.
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(onHostXError); });
}

// A plug-in's exception ends at the host's side of the call.
template <typename Call>
tresult guarded(Call&& call) noexcept {
    // A call without a result counts as kResultOk when it returns, a refusal passes through
    // unchanged, and an exception becomes kInternalError, so callers that compare with kResultOk
    // treat a throw like a refusal.
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            call();
            return kResultOk;
        } else {
            return call();
        }
    } catch (...) {
        return kInternalError;
    }
}

} // namespace

// The state behind both EditorHost and the HostFrame. The frame points here without owning it, so
// the link has to be cut before this object dies.
struct EditorHost::Impl {
    tresult resizeView(IPlugView* view, ViewRect* newSize);
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd);
    tresult unregisterEventHandler(IEventHandler* handler);
    tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds);
    tresult unregisterTimer(ITimerHandler* handler);

    void resizeParent(int width, int height);
    void fixApplicationWindowSize();
    void turnOnce(Clock::time_point until);
    void drainOwnEvents();

    std::string displayName;
    Display* display = nullptr;
    ::Window parent = 0;
    // Set by destroyParentWindow() and never cleared. Code that sends a request for `parent` has
    // to test it first, as the window id is no longer valid.
    bool parentDestroyed = false;
    // None unless the parent is an application window (becomeApplicationWindow).
    Atom deleteWindowProtocol = None;
    bool closeRequested = false;
    // The parent's size as last set by the host, not read back from the server; screenshot() uses
    // it as the area to fetch.
    int width = 0;
    int height = 0;

    IPtr<IPlugFrame> frame;   // the HostFrame below
    // This and runLoop are borrowed pointers to the two interfaces of the object that `frame`
    // owns.
    IPlugFrame* plugFrame = nullptr;
    IRunLoop* runLoop = nullptr;
    // Set from just before attached() until remove() has finished its calls; resizeView() accepts
    // requests from this view only.
    IPtr<IPlugView> view;

    // Each registration has a serial so that one removed during a callback is never called.
    struct Descriptor {
        std::uint64_t serial;
        IPtr<IEventHandler> handler;
        // Belongs to the plug-in; the host polls it but does not close it.
        int fd;
        bool polled = true;   // false once the descriptor reported an error
    };
    struct Timer {
        std::uint64_t serial;
        IPtr<ITimerHandler> handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    std::vector<Descriptor> descriptors;
    std::vector<Timer> timers;
    // Shared by descriptors and timers. It starts at 1 because turnOnce() gives 0 to the display
    // connection's slot.
    std::uint64_t nextSerial = 1;
};

namespace {

// The object the plug-in sees: IPlugFrame and IRunLoop in one, reference counted because the
// plug-in may keep it; once the host is gone it refuses everything.
class HostFrame final : public IPlugFrame, public IRunLoop {
public:
    explicit HostFrame(EditorHost::Impl& host) : host_(&host) { FUNKNOWN_CTOR }
    virtual ~HostFrame() { FUNKNOWN_DTOR }
    void detach() { host_ = nullptr; }

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        return host_ != nullptr ? host_->resizeView(view, newSize) : kResultFalse;
    }
    tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) override {
        return host_ != nullptr ? host_->registerEventHandler(handler, fd) : kResultFalse;
    }
    tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) override {
        return host_ != nullptr ? host_->unregisterEventHandler(handler) : kResultFalse;
    }
    tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override {
        return host_ != nullptr ? host_->registerTimer(handler, milliseconds) : kResultFalse;
    }
    tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) override {
        return host_ != nullptr ? host_->unregisterTimer(handler) : kResultFalse;
    }

    DECLARE_FUNKNOWN_METHODS

private:
    // Not owned. Null after detach(), which ~EditorHost calls before Impl goes away.
    EditorHost::Impl* host_;
};

IMPLEMENT_REFCOUNT(HostFrame)

tresult PLUGIN_API HostFrame::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    // FUnknown is answered through IPlugFrame, so a plug-in gets the same pointer whichever of the
    // two interfaces it asks from.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IRunLoop::iid, IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

// Only the size of the request counts: a rectangle from (10, 10) to (810, 610) resizes the parent
// to 800 x 600 and reaches the view as (0, 0, 800, 600). The answer is kResultTrue whatever onSize
// says, because the parent has changed by then.
tresult EditorHost::Impl::resizeView(IPlugView* resized, ViewRect* newSize) {
    if (resized == nullptr || newSize == nullptr || resized != view.get()) return kInvalidArgument;
    const int32 w = newSize->getWidth();
    const int32 h = newSize->getHeight();
    // X rejects a window with a zero side. The upper limit itself is accepted: 16384 passes, 16385
    // does not.
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide) return kInvalidArgument;
    // As hosts do: the parent first, then the view learns its new size.
    resizeParent(w, h);
    ViewRect rect(0, 0, w, h);
    // A second reference keeps the view alive through onSize even if the callback leads to
    // remove().
    IPtr<IPlugView> keep = view;
    guarded([&] { return keep->onSize(&rect); });
    return kResultTrue;
}

tresult EditorHost::Impl::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    // The entry holds a reference to the handler until it is unregistered. One handler may watch
    // several descriptors, each as an entry with its own serial. Growing the vector can move the
    // entries, so turnOnce() keeps no iterator across a callback.
    descriptors.push_back({nextSerial++, IPtr<IEventHandler>(handler), fd, true});
    return kResultOk;
}

tresult EditorHost::Impl::unregisterEventHandler(IEventHandler* handler) {
    // Goes by handler, not by descriptor: a handler registered for 7 and 9 loses both in one call,
    // and a second call answers kInvalidArgument.
    const auto removed = std::erase_if(descriptors, [&](const Descriptor& d) { return d.handler.get() == handler; });
    return removed > 0 ? kResultOk : kInvalidArgument;
}

// The interval is held between 1 ms and one hour, so 0 becomes 1 and 5'000'000 becomes 3'600'000.
// The first tick comes one full interval after registration.
tresult EditorHost::Impl::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    if (handler == nullptr) return kInvalidArgument;
    // A zero interval would spin the loop.
    const auto interval = std::chrono::milliseconds(std::clamp<TimerInterval>(milliseconds, 1, 3'600'000));
    timers.push_back({nextSerial++, IPtr<ITimerHandler>(handler), interval, Clock::now() + interval});
    return kResultOk;
}

tresult EditorHost::Impl::unregisterTimer(ITimerHandler* handler) {
    // Removes each timer of this handler, whatever its interval.
    const auto removed = std::erase_if(timers, [&](const Timer& t) { return t.handler.get() == handler; });
    return removed > 0 ? kResultOk : kInvalidArgument;
}

void EditorHost::Impl::resizeParent(int w, int h) {
    // Stored before the check below, so parentWidth() and parentHeight() still follow the view
    // when the window is gone.
    width = w;
    height = h;
    if (parentDestroyed) return;
    XResizeWindow(display, parent, static_cast<unsigned>(w), static_cast<unsigned>(h));
    fixApplicationWindowSize();
    // Waits until the server has handled the resize. The plug-in draws over a connection of its
    // own, and requests on two connections have no fixed order between them.
    XSync(display, False);
}

// The view decides its size; a window manager that let the user stretch the frame would leave
// the parent larger than the view.
void EditorHost::Impl::fixApplicationWindowSize() {
    if (deleteWindowProtocol == None) return;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    // An equal minimum and maximum pin the size. At 800 x 600 both are 800 x 600, so the hints
    // have to be renewed with each change of size, or they would hold the window to the old one.
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, parent, hints);
    XFree(hints);
}

// Reads the host's connection empty, keeping only a close request. Events left unread would keep
// the socket readable, and poll() in turnOnce() would return at once each time.
void EditorHost::Impl::drainOwnEvents() {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // data.l is the valid member only for format 32. The test against None, which is zero,
        // stops a message with a zero first word from counting as a close request before
        // becomeApplicationWindow().
        if (event.type == ClientMessage && deleteWindowProtocol != None && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindowProtocol)
            closeRequested = true;
    }
}

// One turn: a single wait, then the host's own events, then ready descriptors, then due timers. It
// may return well before `until`, so callers loop.
void EditorHost::Impl::turnOnce(Clock::time_point until) {
    Clock::time_point wake = until;
    for (const Timer& timer : timers) wake = std::min(wake, timer.due);
    // Slot 0 is the display connection, which is there only to end the wait. `serials` runs
    // parallel to `polled`: the descriptor in polled[i] belongs to the registration serials[i].
    std::vector<pollfd> polled{{ConnectionNumber(display), POLLIN, 0}};
    std::vector<std::uint64_t> serials{0};
    for (const Descriptor& d : descriptors) {
        if (!d.polled) continue;
        polled.push_back({d.fd, POLLIN, 0});
        serials.push_back(d.serial);
    }
    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and spin until the
    // time came.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    // A time already past gives 0, which polls without waiting. A wait of 2500 ms is cut to 1000
    // and goes on in the caller's next turn.
    const int timeoutMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 1000));
    const int ready = poll(polled.data(), polled.size(), timeoutMs);
    // Done even when poll() reports nothing, because Xlib may have read events into its own queue
    // earlier, where poll() cannot see them.
    drainOwnEvents();
    // A timeout or an interrupted poll() skips the descriptors, but the timers below still run.
    if (ready > 0) {
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            // Looked up anew for each slot, since an earlier handler in this loop may have changed
            // the list. If A, B and C are ready and A unregisters B, B's serial is not found and C
            // is still called.
            const auto entry = std::find_if(descriptors.begin(), descriptors.end(),
                                            [&](const Descriptor& d) { return d.serial == serials[i]; });
            if (entry == descriptors.end()) continue;
            // A descriptor in error would report itself forever; it gets one last call.
            if ((polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) entry->polled = false;
            // POLLNVAL means the number is not an open descriptor, so the handler has nothing to
            // read and is not called.
            if ((polled[i].revents & POLLNVAL) != 0) continue;
            // Copied out because onFDIsSet may unregister its own handler, which destroys `entry`
            // and drops the list's reference.
            IPtr<IEventHandler> handler = entry->handler;
            const int fd = entry->fd;
            guarded([&] { handler->onFDIsSet(fd); });
        }
    }
    // Read after the descriptor callbacks, so the time they took counts towards the timers.
    const Clock::time_point now = Clock::now();
    // The due serials are collected first: a timer registered by a callback waits for a later
    // turn, and one removed by a callback is no longer found.
    std::vector<std::uint64_t> due;
    for (const Timer& timer : timers) {
        if (timer.due <= now) due.push_back(timer.serial);
    }
    for (const std::uint64_t serial : due) {
        // An example of the rescheduling: a 10 ms timer due at 100 and served at 105 is next due
        // at 110 and keeps its rhythm; served at 135 it is next due at 135, so it ticks once more
        // on the next turn instead of three times.
        const auto entry = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.serial == serial; });
        if (entry == timers.end()) continue;
        // Missed ticks are not made up for, as with any GUI timer.
        entry->due = std::max(entry->due + entry->interval, now);
        // The new due time is already stored, because after onTimer `entry` may be invalid. The
        // local reference keeps a handler that unregisters itself alive until it returns.
        IPtr<ITimerHandler> handler = entry->handler;
        guarded([&] { handler->onTimer(); });
    }
}

EditorHost::EditorHost(const std::string& displayName, int width, int height) : impl_(std::make_unique<Impl>()) {
    installHostErrorHandler();
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    impl_->display = XOpenDisplay(name);
    // ~EditorHost does not run after this throw, but only impl_ exists so far, and it frees
    // itself.
    if (impl_->display == nullptr)
        throw HostError(std::string("cannot open the X display ") + (name != nullptr ? name : "(DISPLAY is not set)"));
    // Taken from the open connection rather than the argument, so it is filled in even when the
    // display came from the environment.
    impl_->displayName = DisplayString(impl_->display);
    // Changes the environment of the whole process: with several hosts, the one constructed last
    // decides what DISPLAY says.
    setenv("DISPLAY", impl_->displayName.c_str(), 1);

    const int screen = DefaultScreen(impl_->display);
    impl_->width = std::clamp(width, 1, static_cast<int>(kMaxWindowSide));
    impl_->height = std::clamp(height, 1, static_cast<int>(kMaxWindowSide));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(impl_->display, screen);
    // Needed for the MapNotify that the loop below waits for.
    attributes.event_mask = StructureNotifyMask;
    impl_->parent = XCreateWindow(impl_->display, RootWindow(impl_->display, screen), 0, 0,
                                  static_cast<unsigned>(impl_->width), static_cast<unsigned>(impl_->height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(impl_->display, impl_->parent, "Kelvora editor host");
    XMapWindow(impl_->display, impl_->parent);
    // A window manager may take a moment to map it; without one the map is immediate.
    XEvent event;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Waits up to two seconds for the window to appear and then carries on either way. When
    // XCheckTypedWindowEvent finds nothing it flushes the output buffer, which is what sends the
    // map request; poll() then sleeps until data arrives or 20 ms pass.
    while (Clock::now() < deadline) {
        if (XCheckTypedWindowEvent(impl_->display, impl_->parent, MapNotify, &event)) break;
        pollfd entry{ConnectionNumber(impl_->display), POLLIN, 0};
        poll(&entry, 1, 20);
    }

    auto* frame = new HostFrame(*impl_);
    // The frame is born with a count of one, and owned() takes that reference over without adding
    // another. A plug-in that holds its own reference can outlive the host with it.
    impl_->frame = owned(static_cast<IPlugFrame*>(frame));
    impl_->plugFrame = frame;
    impl_->runLoop = frame;
}

EditorHost::~EditorHost() {
    // The view goes first, while its window, frame and run loop still work. Detaching next means
    // that a handler which calls back while its last reference is dropped below is refused and
    // cannot alter the lists as they are cleared. The connection closes last because the window
    // needs it.
    remove();
    static_cast<HostFrame*>(impl_->plugFrame)->detach();
    impl_->descriptors.clear();
    impl_->timers.clear();
    if (!impl_->parentDestroyed) XDestroyWindow(impl_->display, impl_->parent);
    XCloseDisplay(impl_->display);
}

const std::string& EditorHost::displayName() const { return impl_->displayName; }
unsigned long EditorHost::parentWindow() const { return impl_->parent; }
int EditorHost::parentWidth() const { return impl_->width; }
int EditorHost::parentHeight() const { return impl_->height; }
IPlugFrame& EditorHost::frame() { return *impl_->plugFrame; }
IRunLoop& EditorHost::runLoop() { return *impl_->runLoop; }
IPlugView* EditorHost::view() const { return impl_->view.get(); }

// A copy of the present state. It includes descriptors that are no longer polled after an error,
// and shows timer intervals as clamped, not as requested.
RunLoopRegistrations EditorHost::registrations() const {
    RunLoopRegistrations result;
    for (const Impl::Descriptor& d : impl_->descriptors) result.fileDescriptors.push_back(d.fd);
    for (const Impl::Timer& t : impl_->timers) result.timerIntervalsMs.push_back(static_cast<std::uint64_t>(t.interval.count()));
    return result;
}

bool EditorHost::attach(IPlugView* view, std::optional<float> contentScale) {
    if (view == nullptr || impl_->view || impl_->parentDestroyed) return false;
    // Holds the view for the whole attempt, also on the paths where impl_->view is not set.
    IPtr<IPlugView> candidate(view);
    if (guarded([&] { return candidate->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID); }) != kResultTrue)
        return false;
    ViewRect size;
    // A view that gives no usable size is still attached; the parent then keeps the size it has.
    if (guarded([&] { return candidate->getSize(&size); }) == kResultOk && size.getWidth() > 0 &&
        size.getHeight() > 0 && size.getWidth() <= kMaxWindowSide && size.getHeight() <= kMaxWindowSide)
        impl_->resizeParent(size.getWidth(), size.getHeight());
    // Before attached(), because the view finds the run loop through this frame and may register
    // with it while attaching.
    guarded([&] { return candidate->setFrame(impl_->plugFrame); });
    // Set before attached: the view may ask for a resize while attaching.
    impl_->view = candidate;
    // This platform type carries the window id itself in the pointer's bits, not the address of a
    // variable.
    void* parent = reinterpret_cast<void*>(impl_->parent);
    if (guarded([&] { return candidate->attached(parent, kPlatformTypeX11EmbedWindowID); }) != kResultOk) {
        // Undone in reverse: once impl_->view is null a resize request is refused, and then the
        // frame is taken back. The parent keeps the size it was given.
        impl_->view = nullptr;
        guarded([&] { return candidate->setFrame(nullptr); });
        return false;
    }
    if (contentScale) {
        // Scaling is an optional interface. A view without it, or one that refuses the factor,
        // still counts as attached.
        FUnknownPtr<IPlugViewContentScaleSupport> scaling(candidate);
        if (scaling) guarded([&] { return scaling->setContentScaleFactor(*contentScale); });
    }
    XSync(impl_->display, False);
    return true;
}

void EditorHost::remove() {
    if (!impl_->view) return;
    IPtr<IPlugView> view = impl_->view;
    guarded([&] { return view->removed(); });
    guarded([&] { return view->setFrame(nullptr); });
    // Cleared last, so an attach() made from inside either call is refused, while the local
    // reference keeps the view alive until both are done.
    impl_->view = nullptr;
}

void EditorHost::runFor(std::chrono::milliseconds duration) {
    // A zero or negative duration makes no turn at all. A callback in progress is not cut short,
    // so the call can last longer than asked.
    const Clock::time_point until = Clock::now() + duration;
    while (Clock::now() < until) impl_->turnOnce(until);
}

bool EditorHost::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point until = Clock::now() + timeout;
    // Short turns, so that a condition changed by another thread is seen soon.
    constexpr auto kTurn = std::chrono::milliseconds(5);
    // `done` is asked before the time is checked, so a condition that already holds gives true
    // even with a zero timeout. With 12 ms and nothing happening, the turns last about 5, 5 and 2
    // ms.
    while (!done()) {
        const Clock::time_point now = Clock::now();
        if (now >= until) return false;
        impl_->turnOnce(std::min(until, now + kTurn));
    }
    return true;
}

Screenshot EditorHost::screenshot() {
    Screenshot shot;
    if (impl_->parentDestroyed) return shot;
    XSync(impl_->display, False);
    // The server refuses an unmapped window with an error; the result is then null and the
    // screenshot stays empty.
    XImage* image = XGetImage(impl_->display, impl_->parent, 0, 0, static_cast<unsigned>(impl_->width),
                              static_cast<unsigned>(impl_->height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = image->width;
    shot.height = image->height;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        std::uint32_t* row = shot.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width);
        // With 32-bit pixels in little-endian order a row can be copied whole. Rows are copied one
        // by one because bytes_per_line may include padding; other layouts go through the slower
        // XGetPixel.
        if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
            std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<std::size_t>(shot.width) * 4);
            // Clears the unused top byte, so that 0xFF102030 becomes 0x102030 and equal colours
            // compare equal.
            for (int x = 0; x < shot.width; ++x) row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < shot.width; ++x) row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return shot;
}

void EditorHost::setParentVisible(bool visible) {
    if (impl_->parentDestroyed) return;
    if (visible) XMapWindow(impl_->display, impl_->parent); else XUnmapWindow(impl_->display, impl_->parent);
    XSync(impl_->display, False);
}

void EditorHost::destroyParentWindow() {
    if (impl_->parentDestroyed) return;
    // The server destroys child windows along with the parent, including the ones the plug-in made
    // inside it. impl_->view stays set, so remove() can still take the view through its normal
    // shutdown.
    XDestroyWindow(impl_->display, impl_->parent);
    XSync(impl_->display, False);
    impl_->parentDestroyed = true;
}

void EditorHost::becomeApplicationWindow(const std::string& title) {
    if (impl_->parentDestroyed) return;
    Display* display = impl_->display;
    XStoreName(display, impl_->parent, title.c_str());
    // XStoreName sets the older title property; this one carries the title as UTF-8. The length
    // counts bytes, so an accented letter may count as two.
    XChangeProperty(display, impl_->parent, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // Stored before the calls below because this atom is also the switch that makes
    // fixApplicationWindowSize() and drainOwnEvents() act.
    impl_->deleteWindowProtocol = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, impl_->parent, &impl_->deleteWindowProtocol, 1);
    impl_->fixApplicationWindowSize();
    XSync(display, False);
}

// Changes only while the run loop turns, and stays true once set.
bool EditorHost::closeRequested() const { return impl_->closeRequested; }

// The count only grows, so a test for new errors compares two readings.
unsigned EditorHost::xErrorsReported() { return gXErrors.load(std::memory_order_relaxed); }

} // namespace kv::host
