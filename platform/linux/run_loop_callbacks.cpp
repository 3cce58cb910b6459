/*
 * Forwards the run loop's descriptor and timer events to stored functions, both through one guard
 * that stops exceptions.
 */
#include "platform/linux/run_loop_callbacks.h"

#include <utility>

namespace kv::platform {
namespace {

// An empty function is what detach leaves behind; calling it would throw std::bad_function_call.
void callGuarded(const std::function<void()>& callback) noexcept {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
    }
}

} // namespace

using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::ITimerHandler;

DescriptorCallback::DescriptorCallback(std::function<void()> onReadable) : onReadable_(std::move(onReadable)) {
    // Starts the reference count at one, which belongs to the creator; the release that brings it
    // to zero deletes the object.
    FUNKNOWN_CTOR
}
DescriptorCallback::~DescriptorCallback() { FUNKNOWN_DTOR }
void PLUGIN_API DescriptorCallback::onFDIsSet(Steinberg::Linux::FileDescriptor) { callGuarded(onReadable_); }
IMPLEMENT_FUNKNOWN_METHODS(DescriptorCallback, IEventHandler, IEventHandler::iid)

TimerCallback::TimerCallback(std::function<void()> onTick) : onTick_(std::move(onTick)) { FUNKNOWN_CTOR }
TimerCallback::~TimerCallback() { FUNKNOWN_DTOR }
void PLUGIN_API TimerCallback::onTimer() { callGuarded(onTick_); }
IMPLEMENT_FUNKNOWN_METHODS(TimerCallback, ITimerHandler, ITimerHandler::iid)

} // namespace kv::platform
