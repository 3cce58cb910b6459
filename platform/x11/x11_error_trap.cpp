#include "platform/x11/x11_error_trap.h"

#include <array>
#include <atomic>
#include <mutex>

namespace kv::platform {

namespace {

// Enough for every editor a session could hold open at once; the slots are fixed so that the
// handler can read them without a lock from whatever thread Xlib reports an error on.
constexpr int kSlotCount = 64;

struct Slot {
    std::atomic<Display*> display{nullptr};
    std::atomic<unsigned> errors{0};
};

std::array<Slot, kSlotCount> gSlots;
std::atomic<XErrorHandler> gPreviousHandler{nullptr};
std::mutex gEnrolMutex;
int gEnrolled = 0;

int onXError(Display* display, XErrorEvent* error) {
    for (Slot& slot : gSlots) {
        if (slot.display.load(std::memory_order_acquire) == display) {
            slot.errors.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
    }
    // A handler installed after ours that chains back to ours would otherwise loop forever.
    thread_local bool forwarding = false;
    const XErrorHandler previous = gPreviousHandler.load(std::memory_order_acquire);
    if (forwarding || previous == nullptr || previous == onXError) return 0;
    forwarding = true;
    const int result = previous(display, error);
    forwarding = false;
    return result;
}

} // namespace

bool X11ErrorTrap::enrol(Display* display) {
    leave();
    const std::lock_guard lock(gEnrolMutex);
    for (int i = 0; i < kSlotCount; ++i) {
        Display* expected = nullptr;
        if (gSlots[static_cast<std::size_t>(i)].display.compare_exchange_strong(expected, display, std::memory_order_acq_rel)) {
            gSlots[static_cast<std::size_t>(i)].errors.store(0, std::memory_order_relaxed);
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) return false;
    if (gEnrolled++ == 0) gPreviousHandler.store(XSetErrorHandler(onXError), std::memory_order_release);
    return true;
}

void X11ErrorTrap::leave() {
    if (slot_ < 0) return;
    const std::lock_guard lock(gEnrolMutex);
    gSlots[static_cast<std::size_t>(slot_)].display.store(nullptr, std::memory_order_release);
    slot_ = -1;
    if (--gEnrolled > 0) return;
    // A handler someone installed after ours may chain to ours; it stays, and ours keeps
    // forwarding to the previous one.
    const XErrorHandler current = XSetErrorHandler(gPreviousHandler.load(std::memory_order_acquire));
    if (current != onXError) XSetErrorHandler(current);
}

unsigned X11ErrorTrap::errorCount() const {
    return slot_ < 0 ? 0 : gSlots[static_cast<std::size_t>(slot_)].errors.load(std::memory_order_relaxed);
}

} // namespace kv::platform
