// What a Linux host's run loop (Steinberg::Linux::IRunLoop) calls back: a readable file
// descriptor and a timer. The run loop may keep its references after the owner has gone, so the
// owner detaches its callbacks before it goes; a detached callback does nothing. No exception
// leaves a callback into the host: one is dropped there.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <functional>

namespace kv::platform {

class DescriptorCallback final : public Steinberg::Linux::IEventHandler {
public:
    explicit DescriptorCallback(std::function<void()> onReadable);
    virtual ~DescriptorCallback();
    void detach() { onReadable_ = nullptr; }
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override;
    DECLARE_FUNKNOWN_METHODS

private:
    std::function<void()> onReadable_;
};

class TimerCallback final : public Steinberg::Linux::ITimerHandler {
public:
    explicit TimerCallback(std::function<void()> onTick);
    virtual ~TimerCallback();
    void detach() { onTick_ = nullptr; }
    void PLUGIN_API onTimer() override;
    DECLARE_FUNKNOWN_METHODS

private:
    std::function<void()> onTick_;
};

} // namespace kv::platform
